// Two files compared by their structures: a file with itself, built pairs that
// differ in one header field, one section or one resource, structures matched by
// name when their places change, and bytes that no structure holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "PeBuilder.h"
#include "ResourceBuilder.h"
#include "TestSupport.h"
#include "app/Compare.h"
#include "app/Context.h"
#include "app/LoadFlow.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;

struct Session {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx{host, settings};
    explicit Session(const Bytes& bytes) { EXPECT_TRUE(LoadBytes(ctx, "compare.exe", bytes)); }
    explicit Session(const std::string& path) { EXPECT_TRUE(LoadData(ctx, path, false)); }
};

FileDiff Compare(const Bytes& a, const Bytes& b) {
    Session x(a), y(b);
    return CompareAnalyses(x.ctx, y.ctx);
}

// A file with imports, exports and a resource directory of two resources.
PeBuilder Sample(const std::vector<test::PeResource>& resources = {
                     {uint32_t{10}, uint32_t{1}, 0x409, Bytes{1, 2, 3, 4}},
                     {uint32_t{10}, std::u16string(u"CONFIG"), 0x407, Bytes(32, 7)}}) {
    PeBuilder pe;
    pe.AddImports({{"kernel32.dll", {std::string("ExitProcess"), std::string("GetTickCount")}},
                   {"user32.dll", {std::string("MessageBoxA"), uint16_t{12}}}});
    pe.AddExports(1, {0x1000, 0x1010}, {{"First", 0}, {"Second", 1}});
    const uint32_t base = pe.NextRva();
    const Bytes directory = test::BuildResourceDirectory(resources, base);
    pe.SetDir(2, pe.Add(directory), static_cast<uint32_t>(directory.size()));
    return pe;
}

// The entries whose structure path starts with `path`.
std::vector<DiffEntry> Under(const FileDiff& diff, const std::string& path) {
    std::vector<DiffEntry> out;
    for (const DiffEntry& e : diff.entries)
        if (e.path.rfind(path, 0) == 0) out.push_back(e);
    return out;
}

// The structures (paths) the differences lie in, leaving out the facts of the whole
// file (its digests and entropy), which every change of a byte moves.
std::set<std::string> Structures(const FileDiff& diff) {
    std::set<std::string> out;
    for (const DiffEntry& e : diff.entries)
        if (e.path != "Hashes" && e.path != "Entropy") out.insert(e.path);
    return out;
}

TEST(Compare, AFileWithItselfHasNoDifference) {
    const Bytes sample = Sample().Build();
    EXPECT_TRUE(Compare(sample, sample).Same());
    // Real files of each format, where the corpus is at hand.
    const auto corpus = test::CorpusDir();
    for (const char* name : {"pe/wine32_notepad.exe", "ne/anim8.exe", "lx/hellolx.dll",
                             "lnk/ez_winxp_notepad.lnk", "dotnet/IconLib.dll"}) {
        const auto path = corpus / name;
        if (!std::filesystem::exists(path)) continue;
        Session x(path.string()), y(path.string());
        const FileDiff diff = CompareAnalyses(x.ctx, y.ctx);
        EXPECT_TRUE(diff.Same()) << name << ": " << diff.entries.front().path;
        EXPECT_FALSE(diff.partial) << name;
    }
}

TEST(Compare, OneHeaderFieldIsOneChangedFieldWithBothValuesAndRanges) {
    PeBuilder a = Sample(), b = Sample();
    b.checksum = 0x1234;
    const FileDiff diff = Compare(a.Build(), b.Build());
    // The header, and the indicator that recomputes the checksum.
    EXPECT_EQ(Structures(diff), (std::set<std::string>{"PE Header", "Indicators"}));
    const auto fields = Under(diff, "PE Header");
    const auto field = std::find_if(fields.begin(), fields.end(), [](const DiffEntry& e) {
        return e.row == "Fields › CheckSum";
    });
    ASSERT_NE(field, fields.end());
    EXPECT_EQ(field->change, DiffChange::Changed);
    EXPECT_EQ(field->column, "Value");
    EXPECT_EQ(field->a.value, "0x00000000");
    EXPECT_EQ(field->b.value, "0x00001234");
    const ByteRange checksum{0x80 + 24 + 64, 4};
    EXPECT_EQ(field->a.ranges, std::vector<ByteRange>{checksum});
    EXPECT_EQ(field->b.ranges, std::vector<ByteRange>{checksum});
    EXPECT_EQ(field->a.key, "pe");
    // No byte of it is reported again as bytes outside the structures.
    EXPECT_TRUE(Under(diff, kOutsideStructures).empty());
}

TEST(Compare, AnAddedSectionIsOneAddedStructureWithItsBytes) {
    PeBuilder a = Sample(), b = Sample();
    b.extra.push_back({".extra", 0x5000, 0x100, Bytes(0x100, 0xCC)});
    const FileDiff diff = Compare(a.Build(), b.Build());
    const auto sections = Under(diff, "Sections › ");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].change, DiffChange::Added);
    EXPECT_EQ(sections[0].path, "Sections › .extra");
    EXPECT_EQ(sections[0].b.key, "sec3");
    EXPECT_TRUE(sections[0].a.key.empty());
    ASSERT_EQ(sections[0].b.ranges.size(), 1u);
    EXPECT_EQ(sections[0].b.ranges[0].length, 0x200);  // its raw data
    // The section table's field view has the new record's fields, named by the
    // section's name, and the header counts one section more.
    bool table_row = false, count = false;
    for (const DiffEntry& e : Under(diff, "Sections")) {
        if (e.path == "Sections" && e.row == "Fields › [.extra] Name") {
            table_row = true;
            EXPECT_EQ(e.change, DiffChange::Added);
        }
    }
    for (const DiffEntry& e : Under(diff, "PE Header"))
        count = count || e.row == "Fields › NumberOfSections";
    EXPECT_TRUE(table_row);
    EXPECT_TRUE(count);
}

TEST(Compare, OneResourceDiffersInItsDataOrItsLanguage) {
    const std::vector<test::PeResource> base = {
        {uint32_t{10}, uint32_t{1}, 0x409, Bytes{1, 2, 3, 4}},
        {uint32_t{10}, std::u16string(u"CONFIG"), 0x407, Bytes(32, 7)}};
    auto changed = base;
    changed[1].data[5] = 8;
    const FileDiff data = Compare(Sample(base).Build(), Sample(changed).Build());
    const auto resources = Under(data, "Resources");
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].change, DiffChange::Changed);
    EXPECT_EQ(resources[0].column, "data");
    EXPECT_EQ(resources[0].path.rfind("Resources › ", 0), 0u);
    EXPECT_NE(resources[0].path.find("CONFIG"), std::string::npos);
    ASSERT_EQ(resources[0].a.ranges.size(), 1u);
    EXPECT_EQ(resources[0].a.ranges[0].length, 32);

    auto relanguaged = base;
    relanguaged[0].language = 0x40C;
    const FileDiff language = Compare(Sample(base).Build(), Sample(relanguaged).Build());
    std::set<DiffChange> changes;
    for (const DiffEntry& e : Under(language, "Resources"))
        if (e.column == "data") changes.insert(e.change);
    EXPECT_EQ(changes, (std::set<DiffChange>{DiffChange::Added, DiffChange::Removed}));
}

TEST(Compare, StructuresMatchByWhatTheyAreNotByTheirPlace) {
    // The modules in the other order (one named in other case) and an export
    // renamed: every place moves, but only the export is removed and added.
    PeBuilder a, b;
    a.AddImports({{"kernel32.dll", {std::string("ExitProcess")}},
                  {"user32.dll", {std::string("MessageBoxA")}}});
    b.AddImports({{"USER32.dll", {std::string("MessageBoxA")}},
                  {"kernel32.dll", {std::string("ExitProcess")}}});
    a.AddExports(1, {0x1000, 0x1010}, {{"First", 0}, {"Second", 1}});
    b.AddExports(1, {0x1000, 0x1010}, {{"First", 0}, {"Renamed", 1}});
    const FileDiff diff = Compare(a.Build(), b.Build());
    std::set<std::string> structures, rows;
    for (const DiffEntry& e : diff.entries) {
        if (e.change == DiffChange::Changed) continue;
        if (e.row.empty()) structures.insert(e.path);
        if (e.path == "Exports/Imports › Exports") rows.insert(e.row);
    }
    EXPECT_TRUE(structures.empty()) << *structures.begin();
    EXPECT_EQ(rows, (std::set<std::string>{"Second 2 (0x2)", "Renamed 2 (0x2)"}));
    // The functions of each module compare with those of the same module.
    for (const DiffEntry& e : Under(diff, "Exports/Imports › Imports › "))
        EXPECT_EQ(e.change, DiffChange::Changed) << e.path << " " << e.row;
}

TEST(Compare, EveryChangedByteIsNamed) {
    // Bytes in the padding between the section table and the first section, which
    // no row's value shows: named by the part of the file that holds them. Bytes
    // past the end of the shorter file are the overlay, a structure of the second
    // file only.
    Bytes a = Sample().Build();
    Bytes b = a;
    b[0x3F0] ^= 0xFF;
    b[0x3F1] ^= 0xFF;
    b.insert(b.end(), {0xAA, 0xBB});
    const FileDiff diff = Compare(a, b);
    const auto padding =
        std::find_if(diff.entries.begin(), diff.entries.end(), [](const DiffEntry& e) {
            return e.column == "bytes" &&
                   std::count(e.a.ranges.begin(), e.a.ranges.end(), ByteRange{0x3F0, 2}) == 1;
        });
    ASSERT_NE(padding, diff.entries.end());
    EXPECT_EQ(padding->change, DiffChange::Changed);
    EXPECT_EQ(std::count(padding->b.ranges.begin(), padding->b.ranges.end(), ByteRange{0x3F0, 2}),
              1)
        << padding->path;
    const auto overlay = Under(diff, "Overlay");
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(overlay[0].change, DiffChange::Added);
    EXPECT_EQ(overlay[0].b.ranges, (std::vector<ByteRange>{{static_cast<int64_t>(a.size()), 2}}));
}

TEST(Compare, FilesThatAreNotExecutablesCompareByTheirBytes) {
    // Past the 64 bytes read as a DOS header.
    Bytes a(300, 0x41), b = a;
    b[100] = 0x42;
    b.resize(320, 0x43);
    const FileDiff diff = Compare(a, b);
    const auto outside = Under(diff, kOutsideStructures);
    ASSERT_EQ(outside.size(), 2u);
    EXPECT_EQ(outside[0].change, DiffChange::Changed);
    EXPECT_EQ(outside[0].a.ranges, (std::vector<ByteRange>{{100, 1}}));
    EXPECT_EQ(outside[1].change, DiffChange::Added);
    EXPECT_TRUE(outside[1].a.ranges.empty());
    EXPECT_EQ(outside[1].b.ranges, (std::vector<ByteRange>{{300, 20}}));
}

}  // namespace
}  // namespace ostrel
