#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "core/FileImage.h"
#include "core/Text.h"
#include "pe/FileVersion.h"
#include "pe/PeInfo.h"
#include "pe/ResourceDirectory.h"
#include "pe/RvaMap.h"
#include "pe/Undecorate.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;
using Rows = std::vector<std::vector<std::string>>;

// One analysis session over a built image.
struct Session : test::LoadedSession {
    explicit Session(const Bytes& bytes) : LoadedSession(bytes, "test.exe") {}
    Session(const test::TempDir& dir, const Bytes& bytes) {
        EXPECT_TRUE(LoadData(ctx, dir.Write("test.exe", bytes), false));
    }
    const clsPE_Info& pe() const { return *ctx.pe; }

    Rows View(const std::string& key) {
        const auto result = Click(key);
        Rows rows;
        if (result.list)
            for (size_t i = 0; i < result.list->Count(); ++i)
                rows.push_back(result.list->Row(i));
        return rows;
    }
    std::string Value(const std::string& key, const std::string& label) {
        for (const auto& row : View(key))
            if (row.size() >= 2 && row[0] == label) return row[1];
        return "<no row " + label + ">";
    }
    std::vector<std::string> Labels(const std::string& key) {
        std::vector<std::string> labels;
        for (const auto& row : View(key))
            labels.push_back(row.at(0));
        return labels;
    }
    std::vector<std::string> Captions(const std::string& key) const {
        std::vector<std::string> out;
        for (int h : ctx.tree.Children(ctx.tree.GetKeyNode(key)))
            out.push_back(ctx.tree.Node(h).caption);
        return out;
    }
    std::string Caption(const std::string& key) const {
        const int h = ctx.tree.GetKeyNode(key);
        return h ? ctx.tree.Node(h).caption : "<no node " + key + ">";
    }
    int Messages(const std::string& text) const {
        int n = 0;
        for (const auto& m : host.messages)
            n += m.text == text;
        return n;
    }
};

std::vector<std::string> Column(const Rows& rows, size_t column) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(column < r.size() ? r[column] : "");
    return out;
}

// ---- Texts ---------------------------------------------------------------------------

TEST(PeTexts, HeaderAndTableTexts) {
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {MachineText(0x14C), "x86"},
        {MachineText(0x8664), "AMD64"},
        {MachineText(0xAA64), "Unknown (43620)"},
        {SubSystemText(10), "EFI App"},
        {SubSystemText(4), "Unknown (4)"},
        {OSVersionText(4, 10, kMagicPe32), "Windows 98"},
        {OSVersionText(4, 7, kMagicPe32), "Windows 4.7"},
        {OSVersionText(3, 51, kMagicPe32), "Windows NT 3.51"},
        {OSVersionText(5, 2, kMagicPe32), "Windows Server 2003"},
        {OSVersionText(5, 2, kMagicPe32Plus), "Windows XP Prof. x64"},
        {OSVersionText(10, 0, kMagicPe32Plus), "10.0"},
        {OSVersionText(65535, 65535, kMagicPe32), "65535.65535"},
        {FileCharacteristicsText(0x0102), "File is valid / 32 Bit File"},
        {FileCharacteristicsText(0), ""},
        {DllCharacteristicsText(0), "N/A"},
        {DllCharacteristicsText(0x0020), ""},
        {DllCharacteristicsText(0x8140), "Dynamic Base / NX Compat (DEP) / Terminal Server Aware"},
        {PreferredBaseText(0x400000, kMagicPe32), "0x400000"},
        {PreferredBaseText(0x140000000, kMagicPe32Plus), "1073741824:1"},
        {PreferredBaseText(0x180000000, kMagicPe32Plus), "2147483648:1"},
        {SectionFlagsText(0x60000020), "Contains executable code / Can execute / Can be read"},
        {SectionFlagsText(0x00500000), "Align 16 bytes"},
        {SectionFlagsText(0x00300000), "Align 4 bytes"},
        {SectionFlagsText(0x00800000), ""},
        {SectionFlagsText(0), ""},
        {DirectoryNameText(14), ".NET Metadata"},
        {DirectoryNameText(15), "<unknown 15>"},
        {DebugTypeText(2), "CodeView"},
        {DebugTypeText(16), "Unknown (16)"},
        {CertificateTypeText(2), "PKCS SignedData"},
        {CertificateTypeText(7), "Unknown Certificate Type (0x7)"},
        {CertificateRevisionText(0x0200), "Revision 2"},
        {CertificateRevisionText(0), "Unknown Revision (0x0)"},
        // The tests run with TZ=UTC and the C locale; midnight shows the date only.
        {CompileTimeText(0), "01/01/1970"},
        {CompileTimeText(0x5A5A5A5A), "01/13/2018 19:13:30"},
        {CompileTimeText(0x80000000), "01/19/2038 03:14:08"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(PeTexts, UndecorationReadsLikeThePlatforms) {
    const std::pair<std::string, std::string> cases[] = {
        {"?foo@@YAHH@Z", "int __cdecl foo(int)"},
        {"?func@@YAXHD@Z", "void __cdecl func(int,char)"},
        {"?f@@YAXV?$basic_string@DU?$char_traits@D@std@@V?$allocator@D@2@@std@@@Z",
         "void __cdecl f(class std::basic_string<char,struct std::char_traits<char>,"
         "class std::allocator<char> >)"},
        {"?f@@YAXV?$A@V?$B@H@@@@@Z", "void __cdecl f(class A<class B<int> >)"},
        {"??_Gfoo@@UAEPAXI@Z",
         "public: virtual void * __thiscall foo::`scalar deleting destructor'(unsigned int)"},
        {"?f@@YAXP6AXH@Z@Z", "void __cdecl f(void (__cdecl*)(int))"},
        {"??5@YAAAVistream@@AAV0@AAH@Z",
         "class istream & __cdecl operator>>(class istream &,int &)"},
        {"??0Foo@@QAE@XZ", "public: __thiscall Foo::Foo(void)"},
        // Names that are not decorated in this scheme stay as they are.
        {"ExitProcess", "ExitProcess"},
        {"_Z3fooi", "_Z3fooi"},
        {"_foo@8", "_foo@8"},
        {"?", "?"},
        {"?not a name", "?not a name"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(UndecorateName(in), want) << in;
    // Deep nesting is left alone rather than recursed over.
    std::string deep = "?f@@YAX";
    for (int i = 0; i < 3000; ++i)
        deep += "PA";
    deep += "H@Z";
    EXPECT_EQ(UndecorateName(deep), deep);
}

// A decorated name whose back references nest: `levels` function pointer types, each
// taking 40 of the one before. Five levels stand for about 2.4 GB of text.
std::string NestedBackReferences(int levels) {
    std::string name = "?f@@YAXP6AXH@Z";
    for (int i = 0; i < levels; ++i)
        name += "P6AX" + std::string(40, static_cast<char>('0' + i)) + "@Z";
    return name + "@Z";
}

TEST(PeTexts, UndecorationCostIsBounded) {
    // A real name whose bound is far over the limit (its digits could all be back
    // references to the whole name) is undecorated all the same, apart.
    const std::string v8 =
        "?New@FunctionTemplate@v8@@SA?AV?$Local@VFunctionTemplate@v8@@@2@PEAVIsolate@2@P6AXAEBV?"
        "$FunctionCallbackInfo@VValue@v8@@@2@@ZV?$Local@VValue@v8@@@2@V?$Local@VSignature@v8@@@2@"
        "HW4ConstructorBehavior@2@W4SideEffectType@2@PEBVCFunction@2@GGG@Z";
    ASSERT_GT(UndecoratedLengthBound(v8), kMaxUndecoratedLength);
    EXPECT_EQ(UndecorateName(v8),
              "public: static class v8::Local<class v8::FunctionTemplate> __cdecl "
              "v8::FunctionTemplate::New(class v8::Isolate *,void (__cdecl*)(class "
              "v8::FunctionCallbackInfo<class v8::Value> const &),class v8::Local<class "
              "v8::Value>,class v8::Local<class v8::Signature>,int,enum "
              "v8::ConstructorBehavior,enum v8::SideEffectType,class v8::CFunction const "
              "*,unsigned short,unsigned short,unsigned short)");
    // Undecorations too long to show (1.5 MB), or that would not end in reasonable time
    // and space (2.4 GB), leave the name as it is.
    for (const int levels : {3, 5})
        EXPECT_EQ(UndecorateName(NestedBackReferences(levels)), NestedBackReferences(levels));

    // The budget is counted in order: the names past the point where it runs out stay
    // decorated, whether they would be undecorated here or apart.
    const std::string foo = "?foo@@YAHH@Z", foo_text = "int __cdecl foo(int)";
    std::vector<std::string> names{foo, "plain", foo, foo, v8};
    UndecorateNames(names, 2 * foo_text.size() + 1);
    EXPECT_EQ(names, (std::vector<std::string>{foo_text, "plain", foo_text, foo, v8}));
    // A name that takes too long ends the names after it too.
    names = {v8, NestedBackReferences(5), v8};
    UndecorateNames(names, SIZE_MAX);
    EXPECT_NE(names[0], v8);
    EXPECT_EQ(names[1], NestedBackReferences(5));
    EXPECT_EQ(names[2], v8);
}

// ---- Headers, load stages and the "pe" view -----------------------------------------

TEST(PeReader, HeaderViewStagesAndTreeOrder) {
    PeBuilder b;
    b.time_date_stamp = 0x5A5A5A5A;
    b.AddVersion(1, 0, 0x09, 0x00010002, 0x00030004, 0x01);
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    b.AddExports(1, {0x1000}, {{"Run", 0}});
    b.AddDebug({b.DebugEntry(2, Bytes(24, 'R'))});
    b.certificate = Bytes(16, 0);
    test::Put32(b.certificate, 0, 16);
    Session s(b.Build());

    // The version resource gives the file a resource tree, behind the other groups;
    // the nodes of facts about the whole file follow, then the detection node, the
    // file's layout and the indicators last (the debug entry's data is no CodeView
    // record, so there is no decoded debug data). The section table follows the
    // sections.
    EXPECT_EQ(s.TopKeys(), (std::vector<std::string>{
                               "file", "dos", "pe", "sections", "sectiontable", "directories",
                               "debug", "cert", "exp_imp", "res", "hashes", "entropy",
                               "authenticode", "detection", "layout", "indicators"}));
    EXPECT_EQ(s.Captions("exp_imp"), (std::vector<std::string>{"Exports (1)", "Imports (1)"}));
    // Each stage is announced in the load-status label, in order.
    std::vector<std::string> stages;
    for (const auto& t : s.host.load_info)
        if (t != "Load...") stages.push_back(t);
    EXPECT_EQ(stages,
              (std::vector<std::string>{"Load...Header", "Load...Sections", "Load...DotNet-Infos",
                                        "Load...Exports", "Load...Imports", "Load...DebugSections",
                                        "Load...Certificates", "Load...Resources"}));

    EXPECT_EQ(s.Labels("pe"),
              (std::vector<std::string>{
                  "Magic Number", "Compile Time", "Machine", "OS Version", "Linker Version",
                  "SubSystem Version", "SubSystem", "Image Version", "Image Size", "Preferred Base",
                  "Checksum", "Entrypoint", "File Characteristics", "File Flags", "File OS",
                  "File Type", "DLL Characteristics", "Compiler"}));
    EXPECT_EQ(s.Value("pe", "Magic Number"), "PE32 - Portable Executable 32bit");
    EXPECT_EQ(s.Value("pe", "Compile Time"), "2018-01-13 19:13:30");
    EXPECT_EQ(s.Value("pe", "Linker Version"), "6.0");
    EXPECT_EQ(s.Value("pe", "Image Size"), "16.0 kB");
    EXPECT_EQ(s.Value("pe", "Entrypoint"), "0x400");
    // The flags mask does not hide flags.
    EXPECT_EQ(s.Value("pe", "File Flags"), "Debug / Private Build");
    EXPECT_EQ(s.Value("pe", "File OS"), "NT_Win 32");
    EXPECT_EQ(s.Value("pe", "File Type"), "Application");
    std::string entry_text;
    for (int i = 0; i < 255; ++i)
        entry_text += "90";
    EXPECT_EQ(s.pe().EntryPointText(), entry_text);
    EXPECT_TRUE(s.host.messages.empty());
}

TEST(PeReader, DriverShowsSubtypeAndFileVersionIsReadByPath) {
    PeBuilder b;
    b.AddVersion(3, 7);
    Session s(b.Build());
    EXPECT_EQ(s.Value("pe", "File Type"), "Device Driver");
    EXPECT_EQ(s.Value("pe", "File Subtype"), "System Driver");

    test::TempDir dir;
    EXPECT_EQ(GetFileVersionInformation(dir.Write("v.dll", b.Build())), "1.2.3.4");
    EXPECT_EQ(GetFileVersionInformation(dir.Write("plain.dll", PeBuilder().Build())), "0.0.0.0");
    EXPECT_EQ(GetFileVersionInformation((dir.Path() / "missing.dll").string()), "0.0.0.0");
    Session plain(PeBuilder().Build());
    EXPECT_EQ(plain.Value("pe", "File Type"), "Unknown (0x0)");
    EXPECT_EQ(plain.Labels("pe").size(), 18u) << "no File Subtype row";
}

TEST(PeReader, Pe32PlusHeaderAndEightByteThunks) {
    PeBuilder b;
    b.pe64 = true;
    b.machine = 0x8664;
    b.image_base = 0x140000000;
    b.os_major = 5;
    b.os_minor = 2;
    b.AddImports({{"KERNEL32.dll",
                   {std::string("ExitProcess"), uint16_t{0x10}, std::string("GetTickCount")}},
                  {"USER32.dll", {std::string("MessageBoxA")}}});
    Session s(b.Build());
    EXPECT_EQ(s.Value("pe", "Magic Number"), "PE32+(PE64) - Portable Executable 64bit");
    EXPECT_EQ(s.Value("pe", "Machine"), "AMD64");
    EXPECT_EQ(s.Value("pe", "Preferred Base"), "1073741824:1");
    EXPECT_EQ(s.Value("pe", "OS Version"), "Windows XP Prof. x64");
    EXPECT_EQ(s.Captions("imp"), (std::vector<std::string>{"KERNEL32.dll (3)", "USER32.dll (1)"}));
    EXPECT_EQ(Column(s.View("imp1"), 0),
              (std::vector<std::string>{"ExitProcess", "GetTickCount", "Ordinal: 0x10"}));
}

TEST(PeReader, TruncatedOptionalHeaderAndOtherMagics) {
    PeBuilder b;
    Bytes rom = b.Build();
    test::Put16(rom, b.lfanew + 24, kMagicRom);
    Session s(rom);
    EXPECT_EQ(s.TopKeys(), (std::vector<std::string>{"file", "dos", "pe"}));
    EXPECT_EQ(s.Value("pe", "Magic Number"), "ROM");
    EXPECT_EQ(s.Value("pe", "DLL Characteristics"), "N/A");
    EXPECT_EQ(s.Value("pe", "Linker Version"), "0.0");

    // A PE32 header cut short by the end of the file reads as zeros.
    Bytes cut = PeBuilder().Build();
    cut.resize(PeBuilder().lfanew + 24 + 60);
    Session t(cut);
    EXPECT_EQ(t.Value("pe", "Preferred Base"), "0x0");
    EXPECT_EQ(t.Value("pe", "Machine"), "x86");
}

// ---- Entry point ------------------------------------------------------------------------

TEST(PeReader, EntryPointFollowsTheSectionThatHoldsIt) {
    PeBuilder b;
    b.extra.push_back({".text2", 0x3000, 0x200, Bytes(0x200, 0xCC), 0x60000020});
    b.entry = 0x3010;
    Session s(b.Build());
    // .text2 is the second section in the file, behind .text: file offset 0x600.
    EXPECT_EQ(s.pe().EntryPoint(), 0x610);
    EXPECT_EQ(s.Value("pe", "Entrypoint"), "0x610");

    // An entry point of 0 lies in the headers: file offset 0, no compiler named.
    // One that nothing maps has no offset at all.
    PeBuilder dll;
    dll.entry = 0;
    Session d(dll.Build());
    EXPECT_EQ(d.pe().EntryPoint(), 0);
    EXPECT_EQ(d.Value("pe", "Compiler"), "n/a");

    PeBuilder nowhere;
    nowhere.entry = 0xC00;  // above the headers (0x400), below the first section
    Session z(nowhere.Build());
    EXPECT_EQ(z.Value("pe", "Entrypoint"), "0xFFFFFFFF");
    EXPECT_EQ(z.Value("pe", "Compiler"), "n/a");
}

TEST(PeReader, FileWithoutSectionsSaysSoOncePerReadingAndView) {
    PeBuilder b;
    b.code_section = false;
    b.SetDir(0, 0x2000, 40);
    b.SetDir(1, 0x2100, 40);
    b.SetDir(6, 0x2200, 28);
    b.SetDir(10, 0x2300, 64);
    Session s(b.Build());
    EXPECT_EQ(s.Messages("No Sections Loaded"), 1);
    EXPECT_EQ(s.Value("pe", "Entrypoint"), "0xFFFFFFFF");
    EXPECT_EQ(s.Value("pe", "Compiler"), "n/a");
    const std::vector<std::string> keys = s.TopKeys();
    ASSERT_GE(keys.size(), 5u);
    // The damage the reading found comes last.
    EXPECT_EQ(
        std::vector<std::string>(keys.end() - 5, keys.end()),
        (std::vector<std::string>{"hashes", "entropy", "layout", "indicators", "diagnostics"}));
    EXPECT_EQ(s.Value("dir10", "Directory File Offset"), "0x0 (invalid)");
    EXPECT_EQ(s.Messages("No Sections Loaded"), 2);
}

// ---- Sections and data directories ----------------------------------------------------

TEST(PeReader, SectionsDirectoriesAndTheirHexRanges) {
    PeBuilder b;
    b.extra.push_back({".textbss", 0x3000, 0x100, Bytes(0x20, 1), 0x00500000});
    b.AddImports({{"A.dll", {std::string("F")}}});
    Session s(b.Build());
    EXPECT_EQ(s.Captions("sections"), (std::vector<std::string>{".text", ".rdata", ".textbss"}));
    EXPECT_EQ(s.View("sec1"),
              (Rows{{"Section Flags", "Contains executable code / Can execute / Can be read"},
                    {"Section Name", ".text"},
                    {"Section Offset", "0x400"},
                    {"Section Size", "512.0 Bytes"}}));
    const auto sec3 = s.Click("sec3");
    ASSERT_TRUE(sec3.hex);
    EXPECT_EQ(sec3.hex_content.offset, 0x800);
    EXPECT_EQ(sec3.hex_content.size, 0x200);
    EXPECT_EQ(s.Value("sec3", "Section Flags"), "Align 16 bytes");

    EXPECT_EQ(s.Caption("directories"), "Directories (15)");
    EXPECT_EQ(s.Captions("directories"), (std::vector<std::string>{"Imports"}));
    EXPECT_EQ(s.View("dir1"), (Rows{{"Directory File Offset", "0x620"},
                                    {"Directory Name", "Imports"},
                                    {"Directory Size", "40.0 Bytes"},
                                    {"Directory Virtual Address", "0x2020"}}));
    EXPECT_EQ(s.Click("dir1").hex_content.offset, 0x620);
    EXPECT_EQ(s.Click("dir1").hex_content.size, 40);
}

TEST(PeReader, SectionTableFollowsTheOptionalHeaderSize) {
    PeBuilder ten;
    ten.rva_count = 10;
    ten.SetDir(9, 0x2000, 8);   // TLS
    ten.SetDir(14, 0x2000, 8);  // not in the table: no .NET
    Session s(ten.Build());
    EXPECT_EQ(s.pe().SectionTableOffset(), s.pe().OptionalHeaderOffset() + 96 + 80);
    EXPECT_EQ(s.Caption("directories"), "Directories (9)");
    EXPECT_EQ(s.Captions("sections"), (std::vector<std::string>{".text"}));
    EXPECT_FALSE(s.pe().IsDotNet());

    // The loader takes SizeOfOptionalHeader, not the directory count: a header of
    // 224 bytes that counts 10 directories still has its sections behind the 224.
    PeBuilder full;
    full.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    Bytes fewer = full.Build();
    test::Put32(fewer, full.lfanew + 24 + 92, 10);
    Session f(fewer);
    EXPECT_EQ(f.pe().SectionTableOffset(), f.pe().OptionalHeaderOffset() + 224);
    EXPECT_EQ(f.Caption("directories"), "Directories (9)");
    EXPECT_EQ(f.Captions("sections"), (std::vector<std::string>{".text", ".rdata"}));
    EXPECT_EQ(f.Captions("imp"), (std::vector<std::string>{"KERNEL32.dll (1)"}));
    // A size of 0 lays the table over the optional header itself, as the loader reads it.
    Bytes none = full.Build();
    test::Put16(none, full.lfanew + 20, 0);
    Session z(none);
    EXPECT_EQ(z.pe().SectionTableOffset(), z.pe().OptionalHeaderOffset());
    EXPECT_EQ(z.Captions("sections").size(), 2u);

    PeBuilder one;
    one.rva_count = 1;
    Session o(one.Build());
    EXPECT_EQ(o.ctx.tree.GetKeyNode("directories"), 0);

    PeBuilder seventeen;
    seventeen.rva_count = 17;
    seventeen.SetDir(16, 0x1000, 4);
    Session x(seventeen.Build());
    EXPECT_EQ(x.Captions("directories"), (std::vector<std::string>{"<unknown 16>"}));

    // A count of 0xFFFFFFFF keeps only what the file holds.
    Bytes huge = PeBuilder().Build();
    test::Put32(huge, PeBuilder().lfanew + 24 + 92, 0xFFFFFFFF);
    Session h(huge);
    EXPECT_EQ(h.Caption("directories"), "Directories (4294967294)");
    EXPECT_LE(h.pe().Directories().size(), huge.size() / 8);
    EXPECT_EQ(h.Captions("sections"), (std::vector<std::string>{".text"}));
}

TEST(PeReader, SectionHeadersBeyondTheFileReadAsZero) {
    // 65,535 sections counted in a file of 1 KB: every header is there, those past
    // the end of the file all zero, as the loader sees them; the real first one
    // still maps the entry point.
    Bytes b = PeBuilder().Build();
    test::Put16(b, PeBuilder().lfanew + 6, 0xFFFF);
    Session s(b);
    EXPECT_EQ(s.Caption("sections"), "Sections (65535)");
    const auto captions = s.Captions("sections");
    ASSERT_EQ(captions.size(), 65535u);
    EXPECT_EQ(captions.front(), ".text");
    EXPECT_EQ(captions.back(), "");
    EXPECT_EQ(s.Value("sec65535", "Section Offset"), "0x0");
    EXPECT_EQ(s.Value("sec65535", "Section Size"), "0.0 Bytes");
    EXPECT_EQ(s.Value("pe", "Entrypoint"), "0x400");
    EXPECT_EQ(s.Messages("No Sections Loaded"), 0);
}

TEST(PeReader, RvaMapFollowsTheLoader) {
    // a and b overlap; the third has VirtualSize 0; the last stores an unaligned
    // raw pointer.
    const std::vector<MappedSection> sections = {
        {0x1000, 0x100, 0x200, 0x400},
        {0x1080, 0x100, 0x200, 0x600},
        {0x3000, 0, 0x200, 0x800},
        {0x4000, 0x100, 0x200, 0xA05},
    };
    const RvaMap map(sections, 0x400, 0x1000, 0x200);
    const std::pair<uint64_t, int64_t> cases[] = {
        {0x1000, 0x400}, {0x10FF, 0x4FF},                   // in both: the earlier section wins
        {0x1100, 0x680},                                    // the end of the first is not inside it
        {0x1180, -1},                                       // past the second, above the headers
        {0x3000, 0x800},                                    // VirtualSize 0 spans SizeOfRawData
        {0x31FF, 0x9FF}, {0x3200, -1},    {0x4010, 0xA10},  // 0xA05 counts as 0xA00
        {0x0, 0x0},                                         // the headers map one to one
        {0x3FF, 0x3FF},  {0x400, -1},     {0x100000000, -1},
    };
    for (const auto& [rva, offset] : cases)
        EXPECT_EQ(map.Map(rva), offset) << std::hex << "RVA 0x" << rva;

    // Below a file alignment of 0x200 the raw pointer is taken as stored.
    EXPECT_EQ(RvaMap({{0x1000, 0x100, 0x100, 0x205}}, 0x200, 0x1000, 0x80).Map(0x1000), 0x205);

    // Below the page size the file maps as it lies; sections keep their own
    // offsets (firmware images place theirs apart from their RVAs).
    const RvaMap flat({{0x1000, 0x100, 0x100, 0x2C0}}, 0x2C0, 0x20, 0x20);
    EXPECT_EQ(flat.Map(0x1010), 0x2D0);
    EXPECT_EQ(flat.Map(0x5000), 0x5000);
    EXPECT_EQ(flat.Map(0x100), 0x100);
}

TEST(PeReader, RawPointersAreRoundedAsTheLoaderDoes) {
    // The stored pointer shows in the section view; conversions round it down.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x401, "0x400"}, {0x5FF, "0x400"}, {0x3FF, "0x200"}};
    for (const auto& [stored, mapped] : cases) {
        PeBuilder b;
        Bytes image = b.Build();
        const size_t text_header = b.lfanew + 24 + 0xE0;
        ASSERT_EQ(image[text_header], '.');
        test::Put32(image, text_header + 20, stored);
        Session s(image);
        EXPECT_EQ(s.Value("sec1", "Section Offset"), "0x" + Hex(stored));
        EXPECT_EQ(s.Value("pe", "Entrypoint"), mapped) << std::hex << stored;
    }
}

TEST(PeReader, RawSizesAreRoundedAsTheLoaderDoes) {
    // One section of SizeOfRawData 1 and VirtualSize 0: the loader reads its raw data
    // rounded up to FileAlignment and spans as many addresses, so the code at RVA
    // 0x10A0 lies at file offset 0x2A0.
    PeBuilder b;
    b.entry = 0x10A0;
    Bytes image = b.Build();
    const size_t opt = b.lfanew + 24, text_header = opt + 0xE0;
    test::Put32(image, opt + 60, 0x200);  // SizeOfHeaders
    test::Put32(image, text_header + 8, 0);
    test::Put32(image, text_header + 16, 1);
    test::Put32(image, text_header + 20, 0x200);
    Session s(image);
    EXPECT_EQ(s.Value("pe", "Entrypoint"), "0x2A0");

    // Every conversion takes the rounding: a section spanning VirtualSize bytes
    // holds its rounded raw data; a larger FileAlignment rounds further; below
    // 0x200 the stored size holds.
    const RvaMap one({{0x1000, 0, 1, 0x200}}, 0x200, 0x1000, 0x200);
    EXPECT_EQ(one.Map(0x11FF), 0x3FF);
    EXPECT_EQ(one.Map(0x1200), -1);
    EXPECT_EQ(one.MapToFile(0x10A0), 0x2A0);
    EXPECT_EQ(one.OffsetToRva(0x3FF), 0x11FF);
    const RvaMap tail({{0x1000, 0x300, 0x101, 0x400}}, 0x400, 0x1000, 0x200);
    EXPECT_EQ(tail.MapToFile(0x11FF), 0x5FF);
    EXPECT_EQ(tail.MapToFile(0x1200), -1) << "past the rounded raw data: zeros";
    EXPECT_EQ(tail.OffsetToRva(0x5FF), 0x11FF);
    const RvaMap wide({{0x10000, 0, 0x201, 0x1000}}, 0x1000, 0x10000, 0x1000);
    EXPECT_EQ(wide.MapToFile(0x10FFF), 0x1FFF);
    const RvaMap low({{0x1000, 0, 1, 0x200}}, 0x200, 0x1000, 0x80);
    EXPECT_EQ(low.MapToFile(0x1000), 0x200);
    EXPECT_EQ(low.MapToFile(0x1001), -1);
}

// A PE32 file whose tables lie in its headers: one import of msvcrt.dll!printf and
// the entry point at 0x1C0; the section headers given follow the optional header.
Bytes HeaderTablesPe(uint32_t section_alignment, uint32_t size_of_headers,
                     const std::vector<MappedSection>& sections = {}) {
    Bytes b(0x200, 0);
    test::PutText(b, 0, "MZ");
    test::Put32(b, 0x3C, 0x40);
    test::PutText(b, 0x40, "PE");
    test::Put16(b, 0x44, 0x14C);
    test::Put16(b, 0x46, static_cast<uint16_t>(sections.size()));
    test::Put16(b, 0x54, 0xE0);
    test::Put16(b, 0x56, 0x102);
    const size_t opt = 0x58;
    test::Put16(b, opt, 0x10B);
    test::Put32(b, opt + 16, 0x1C0);
    test::Put32(b, opt + 28, 0x400000);
    test::Put32(b, opt + 32, section_alignment);
    test::Put32(b, opt + 36, section_alignment < 0x1000 ? section_alignment : 0x200);
    test::Put32(b, opt + 56, 0x2000);
    test::Put32(b, opt + 60, size_of_headers);
    test::Put16(b, opt + 68, 3);
    test::Put32(b, opt + 92, 16);
    test::Put32(b, opt + 96 + 8, 0x160);  // imports
    test::Put32(b, opt + 96 + 12, 40);
    for (size_t i = 0; i < sections.size(); ++i) {
        const size_t at = opt + 0xE0 + 40 * i;
        test::Put32(b, at + 8, sections[i].virtual_size);
        test::Put32(b, at + 12, sections[i].virtual_address);
        test::Put32(b, at + 16, sections[i].size_of_raw_data);
        test::Put32(b, at + 20, sections[i].pointer_to_raw_data);
    }
    test::Put32(b, 0x160, 0x1B8);  // lookup table
    test::Put32(b, 0x16C, 0x190);  // name
    test::Put32(b, 0x170, 0x1B0);  // address table
    test::PutText(b, 0x190, "msvcrt.dll");
    test::PutText(b, 0x1A2, "printf");
    test::Put32(b, 0x1B0, 0x1A0);
    test::Put32(b, 0x1B8, 0x1A0);
    b[0x1C0] = 0xC3;
    return b;
}

TEST(PeReader, TablesInTheHeadersAreReadWhereTheLoaderFindsThem) {
    const struct {
        const char* what;
        Bytes image;
    } cases[] = {
        {"no sections", HeaderTablesPe(0x1000, 0x200)},
        {"only section of VirtualSize 0", HeaderTablesPe(0x1000, 0x200, {{0x1000, 0, 0, 0}})},
        {"SectionAlignment below the page, headers cut short", HeaderTablesPe(0x200, 0x100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(c.image);
        EXPECT_EQ(s.Captions("imp"), (std::vector<std::string>{"msvcrt.dll (1)"}));
        EXPECT_EQ(Column(s.View("imp1"), 0), (std::vector<std::string>{"printf"}));
        EXPECT_EQ(s.Value("pe", "Entrypoint"), "0x1C0");
        EXPECT_EQ(s.Value("dir1", "Directory File Offset"), "0x160");
        EXPECT_EQ(s.Messages("No Sections Loaded"), 0);
    }
}

TEST(PeReader, AddressesNothingMapsAreNeverReadAtOffsetZero) {
    PeBuilder b;
    b.SetDir(0, 0x9000, 40);  // far above the last section and the headers
    b.SetDir(1, 0x9100, 40);
    b.SetDir(6, 0x9200, 28);
    Session s(b.Build());
    EXPECT_EQ(s.ctx.tree.GetKeyNode("exp_imp"), 0);
    EXPECT_EQ(s.ctx.tree.GetKeyNode("debug"), 0);
    EXPECT_EQ(s.Value("dir1", "Directory File Offset"), "0x0 (invalid)");
    EXPECT_FALSE(s.Click("dir1").hex) << "no bytes to show";
    std::vector<uint8_t> copy{1};
    EXPECT_EQ(s.pe().DirectoryArrayCopy(1, copy), 40);
    EXPECT_TRUE(copy.empty());
}

// ---- Imports -------------------------------------------------------------------------------

TEST(PeReader, ImportModulesAndTheirViews) {
    test::TempDir dir;
    PeBuilder b;
    b.AddImports({{"found.dll", {std::string("Foo"), uint16_t{0x10}}},
                  {"B.dll", {std::string("Bar")}, false},
                  {"C.dll", {}},
                  {"found.dll", {std::string("Again")}}});
    dir.Write("found.dll", Bytes{1});
    Session s(dir, b.Build());
    EXPECT_EQ(s.Captions("imp"), (std::vector<std::string>{"found.dll (2)", "B.dll (1)",
                                                           "C.dll (0)", "found.dll (1)"}));
    EXPECT_EQ(s.ctx.tree.Node(s.ctx.tree.GetKeyNode("imp1")).image, 0);
    EXPECT_EQ(s.ctx.tree.Node(s.ctx.tree.GetKeyNode("imp2")).image, -1);
    EXPECT_EQ(Column(s.View("imp2"), 0), (std::vector<std::string>{"Bar"}))
        << "no lookup table: names from the address table";
    EXPECT_TRUE(s.View("imp3").empty());

    const auto modules = s.Click("imp");
    ASSERT_TRUE(modules.list);
    EXPECT_EQ(modules.list->Tag(), "imp_modules");
    EXPECT_FALSE(modules.hex);
    const std::string found = (dir.Path() / "found.dll").string();
    EXPECT_EQ(s.View("imp"), (Rows{{"B.dll", "File not found!"},
                                   {"C.dll", "File not found!"},
                                   {"found.dll", found},
                                   {"found.dll", found}}));
    EXPECT_EQ(s.pe().ImportedFunctionCount(9), 0);
    EXPECT_EQ(s.Messages("Error 9 (Subscript out of range) in procedure ImportedFunctionCount of "
                         "Klassenmodul clsPE_Info"),
              1);
}

TEST(PeReader, LookupTableLongerThanAddressTableLosesNoModule) {
    PeBuilder b;
    const uint32_t foo = b.Add(Bytes{0, 0, 'F', 'o', 'o', 0}, 2);
    const uint32_t bar = b.Add(Bytes{0, 0, 'B', 'a', 'r', 0}, 2);
    const uint32_t lookup = b.Add(b.Thunks({foo, bar, bar}));
    const uint32_t address = b.Add(b.Thunks({foo}));
    const uint32_t second = b.Add(b.Thunks({bar}));
    const uint32_t a_name = b.AddString("A.dll"), b_name = b.AddString("B.dll");
    Bytes d(60, 0);
    test::Put32(d, 0, lookup);
    test::Put32(d, 12, a_name);
    test::Put32(d, 16, address);
    test::Put32(d, 32, b_name);
    test::Put32(d, 36, second);
    b.SetDir(1, b.Add(d), 60);
    Session s(b.Build());
    EXPECT_EQ(s.Captions("imp"), (std::vector<std::string>{"A.dll (3)", "B.dll (1)"}));
    EXPECT_EQ(Column(s.View("imp1"), 0), (std::vector<std::string>{"Bar", "Bar", "Foo"}))
        << "the functions are those of the lookup table";
    EXPECT_EQ(Column(s.View("imp2"), 0), (std::vector<std::string>{"Bar"}));
}

TEST(PeReader, ImportListsFollowTheLookupTableAndEndWhereTheLoaderStops) {
    // A's address table runs into B's without a zero between them: A still
    // imports Foo alone. C's FirstThunk is 0, which ends the table before D.
    PeBuilder b;
    const uint32_t foo = b.Add(Bytes{0, 0, 'F', 'o', 'o', 0}, 2);
    const uint32_t bar = b.Add(Bytes{0, 0, 'B', 'a', 'r', 0}, 2);
    const uint32_t a_lookup = b.Add(b.Thunks({foo}));
    const uint32_t b_lookup = b.Add(b.Thunks({bar}));
    const uint32_t addresses = b.Add(b.Thunks({foo, bar}));
    const std::pair<uint32_t, uint32_t> thunks[] = {
        {a_lookup, addresses}, {b_lookup, addresses + 4}, {a_lookup, 0}, {a_lookup, addresses}};
    const char* names[] = {"A.dll", "B.dll", "C.dll", "D.dll"};
    Bytes d(100, 0);
    for (size_t i = 0; i < 4; ++i) {
        test::Put32(d, 20 * i, thunks[i].first);
        test::Put32(d, 20 * i + 12, b.AddString(names[i]));
        test::Put32(d, 20 * i + 16, thunks[i].second);
    }
    b.SetDir(1, b.Add(d), 100);
    Session s(b.Build());
    EXPECT_EQ(s.Captions("imp"), (std::vector<std::string>{"A.dll (1)", "B.dll (1)"}));
    EXPECT_EQ(Column(s.View("imp1"), 0), (std::vector<std::string>{"Foo"}));
    EXPECT_EQ(Column(s.View("imp2"), 0), (std::vector<std::string>{"Bar"}));
}

TEST(PeReader, SharedThunkTablesCostNoMoreThanTheFile) {
    // Thousands of descriptors naming one long thunk table: what is read stays in
    // proportion to the file.
    PeBuilder b;
    const uint32_t name = b.Add(Bytes{0, 0, 'x', 0}, 2);
    const uint32_t thunks = b.Add(b.Thunks(std::vector<uint64_t>(20000, name)));
    const uint32_t module = b.AddString("M.dll");
    Bytes d;
    for (int i = 0; i < 5000; ++i) {
        test::Put32(d, d.size(), 0);
        test::Put32(d, d.size(), 0);
        test::Put32(d, d.size(), 0);
        test::Put32(d, d.size(), module);
        test::Put32(d, d.size(), thunks);
    }
    d.resize(d.size() + 20, 0);
    b.SetDir(1, b.Add(d), static_cast<uint32_t>(d.size()));
    const Bytes image = b.Build();
    const auto start = std::chrono::steady_clock::now();
    Session s(image);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(s.pe().ImportModulesCount(), 5000);
    size_t total = 0;
    for (const auto& m : s.pe().ImportModules())
        total += m.function_names.size();
    EXPECT_LE(total, image.size() / 4 + 4096);
    EXPECT_GE(total, 20000u) << "the first modules are read in full";
}

// ---- Exports -------------------------------------------------------------------------------

TEST(PeReader, ExportsSlotsNamesAndUndecoration) {
    PeBuilder b;
    b.AddExports(1, {0x1010, 0, 0x1030, 0x1040, 0x1050},
                 {{"Third", 2}, {"?foo@@YAHH@Z", 0}, {"Early", 3}, {"Late", 3}});
    Session s(b.Build());
    EXPECT_EQ(s.Caption("exp"), "Exports (5)");
    EXPECT_EQ(s.View("exp"), (Rows{{"int __cdecl foo(int)", "1 (0x1)", "0x1010"},
                                   {"Late", "4 (0x4)", "0x1040"},
                                   {"n/a", "5 (0x5)", "0x1050"},
                                   {"Third", "3 (0x3)", "0x1030"}}));

    // A name index beyond the table ends the names; those given before stay.
    PeBuilder bad;
    bad.AddExports(7, {0x1000, 0x1004}, {{"One", 1}, {"Bad", 0xFFFF}, {"Zero", 0}});
    Session t(bad.Build());
    EXPECT_EQ(t.View("exp"), (Rows{{"n/a", "7 (0x7)", "0x1000"}, {"One", "8 (0x8)", "0x1004"}}));
}

// The bytes of `ranges` in `image`, one after the other.
Bytes BytesAt(const Bytes& image, const std::vector<ByteRange>& ranges) {
    Bytes out;
    for (const ByteRange& r : ranges)
        out.insert(out.end(), image.begin() + r.offset, image.begin() + r.offset + r.length);
    return out;
}

Bytes Text(std::string_view text, bool nul = true) {
    Bytes out(text.begin(), text.end());
    if (nul) out.push_back(0);
    return out;
}

uint64_t LittleEndian(const Bytes& bytes) {
    uint64_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

TEST(PeReader, ImportRowsNameTheirThunkHintAndName) {
    for (const bool pe64 : {false, true}) {
        SCOPED_TRACE(pe64 ? "PE32+" : "PE32");
        PeBuilder b;
        b.pe64 = pe64;
        b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess"), uint16_t{0x10}}},
                      {"B.dll", {std::string("Bar")}, false}});
        const Bytes image = b.Build();
        Session s(image);
        const uint64_t ordinal_flag = pe64 ? uint64_t{1} << 63 : uint64_t{1} << 31;

        // Module rows: the 20-byte descriptor, then the name with its NUL.
        const auto modules = s.Click("imp");
        ASSERT_TRUE(modules.list);
        ASSERT_EQ(modules.list->ItemText(1), "KERNEL32.dll");
        const auto& module = modules.list->Ranges(1);
        ASSERT_EQ(module.size(), 2u);
        EXPECT_EQ(module[0].length, 20);
        EXPECT_EQ(LittleEndian(BytesAt(image, {{module[0].offset + 12, 4}})),
                  PeBuilder::kDataRva + (module[1].offset - PeBuilder::kDataRaw));
        EXPECT_EQ(BytesAt(image, {module[1]}), Text("KERNEL32.dll"));

        // Function rows: the thunk of the pointer's width, then hint and name together.
        // Without a lookup table the thunk is the address table's.
        for (const char* key : {"imp1", "imp2"}) {
            const auto functions = s.Click(key);
            ASSERT_TRUE(functions.list);
            for (size_t r = 0; r < functions.list->Count(); ++r) {
                const std::string& name = functions.list->ItemText(r);
                SCOPED_TRACE(name);
                const auto& ranges = functions.list->Ranges(r);
                ASSERT_FALSE(ranges.empty());
                EXPECT_EQ(ranges[0].length, pe64 ? 8 : 4);
                const uint64_t thunk = LittleEndian(BytesAt(image, {ranges[0]}));
                if (name == "Ordinal: 0x10") {
                    EXPECT_EQ(ranges.size(), 1u);
                    EXPECT_EQ(thunk, ordinal_flag | 0x10);
                    continue;
                }
                ASSERT_EQ(ranges.size(), 2u);
                EXPECT_EQ(ranges[1].offset, PeBuilder::DataOffset(static_cast<uint32_t>(thunk)));
                Bytes hint_name{0x01, 0x00};
                const Bytes text = Text(name);
                hint_name.insert(hint_name.end(), text.begin(), text.end());
                EXPECT_EQ(BytesAt(image, {ranges[1]}), hint_name);
            }
        }
    }
}

TEST(PeReader, ExportRowsNameTheSlotsOfTheNameThatWins) {
    PeBuilder b;
    b.AddExports(1, {0x1010, 0, 0x1030, 0x1040, 0x1050},
                 {{"Third", 2}, {"?foo@@YAHH@Z", 0}, {"Early", 3}, {"Late", 3}});
    const Bytes image = b.Build();
    Session s(image);
    const auto exports = s.Click("exp");
    ASSERT_TRUE(exports.list);
    // Rows by name: the decorated name shows undecorated, its range holds it as
    // stored; slot 3 is named twice and its row names the later entry's slots. The
    // last range of each is the directory's Base.
    const struct {
        const char* shown;
        uint32_t rva;
        std::string_view stored;  // empty: no name
        uint16_t slot;
    } rows[] = {{"int __cdecl foo(int)", 0x1010, "?foo@@YAHH@Z", 0},
                {"Late", 0x1040, "Late", 3},
                {"n/a", 0x1050, "", 4},
                {"Third", 0x1030, "Third", 2}};
    ASSERT_EQ(exports.list->Count(), std::size(rows));
    for (size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(rows[r].shown);
        EXPECT_EQ(exports.list->ItemText(r), rows[r].shown);
        const auto& ranges = exports.list->Ranges(r);
        ASSERT_EQ(ranges.size(), rows[r].stored.empty() ? 2u : 5u);
        EXPECT_EQ(LittleEndian(BytesAt(image, {ranges[0]})), rows[r].rva);
        EXPECT_EQ(ranges.back().length, 4);
        EXPECT_EQ(LittleEndian(BytesAt(image, {ranges.back()})), 1u);
        if (rows[r].stored.empty()) continue;
        EXPECT_EQ(ranges[1].length, 4);
        EXPECT_EQ(
            PeBuilder::DataOffset(static_cast<uint32_t>(LittleEndian(BytesAt(image, {ranges[1]})))),
            ranges[3].offset)
            << "the name pointer points at the name";
        EXPECT_EQ(LittleEndian(BytesAt(image, {ranges[2]})), rows[r].slot);
        EXPECT_EQ(BytesAt(image, {ranges[3]}), Text(rows[r].stored));
    }
}

TEST(PeReader, LargeExportTablesKeepNameOrderAcrossCores) {
    // Big tables are undecorated on several threads: every name must land on its
    // own slot, and a later name for a slot still wins.
    constexpr uint32_t kCount = 6000;
    std::vector<uint32_t> slots;
    std::vector<std::pair<std::string, uint16_t>> names;
    for (uint32_t i = 0; i < kCount; ++i) {
        slots.push_back(0x1000 + i);
        names.emplace_back("?f" + std::to_string(i) + "@@YAHH@Z", static_cast<uint16_t>(i));
    }
    names.emplace_back("Renamed", 0);
    PeBuilder b;
    b.AddExports(1, slots, names);
    Session s(b.Build());
    const Rows rows = s.View("exp");
    ASSERT_EQ(rows.size(), kCount);
    std::map<std::string, std::string> by_ordinal;
    for (const auto& row : rows)
        by_ordinal[row[1]] = row[0];
    EXPECT_EQ(by_ordinal["1 (0x1)"], "Renamed");
    EXPECT_EQ(by_ordinal["2 (0x2)"], "int __cdecl f1(int)");
    EXPECT_EQ(by_ordinal["3001 (0xBB9)"], "int __cdecl f3000(int)");
    EXPECT_EQ(by_ordinal["6000 (0x1770)"], "int __cdecl f5999(int)");
}

TEST(PeReader, ExportTablesOutsideTheFileAllocateNothing) {
    PeBuilder b;
    b.AddExports(1, {0x1000}, {{"A", 0}});
    Bytes image = b.Build();
    // NumberOfFunctions and NumberOfNames of 0xFFFFFFFF: the tables cannot fit.
    const uint32_t dir = PeBuilder::DataOffset(b.dirs[0].first);
    test::Put32(image, dir + 20, 0xFFFFFFFF);
    test::Put32(image, dir + 24, 0xFFFFFFFF);
    const auto start = std::chrono::steady_clock::now();
    Session s(image);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(s.Caption("exp"), "Exports (4294967295)");
    EXPECT_TRUE(s.View("exp").empty());
}

TEST(PeReader, ExportNamesNothingMapsAreAbsent) {
    // The first name's RVA maps nowhere: its slot has no name (it is not the DOS
    // header's "MZ"); the second one is read as usual.
    PeBuilder b;
    b.AddExports(1, {0x1000, 0x1010}, {{"A", 0}, {"B", 1}});
    Bytes image = b.Build();
    const uint32_t dir = PeBuilder::DataOffset(b.dirs[0].first);
    const uint32_t names = PeBuilder::DataOffset(image[dir + 32] | image[dir + 33] << 8 |
                                                 image[dir + 34] << 16 | image[dir + 35] << 24);
    test::Put32(image, names, 0x9000);
    Session s(image);
    EXPECT_EQ(s.View("exp"), (Rows{{"B", "2 (0x2)", "0x1010"}, {"n/a", "1 (0x1)", "0x1000"}}));

    // A name table that maps nowhere names no slot at all.
    test::Put32(image, dir + 32, 0x9000);
    Session t(image);
    EXPECT_EQ(Column(t.View("exp"), 0), (std::vector<std::string>{"n/a", "n/a"}));
}

// ---- Debug directories and certificates ------------------------------------------------------

TEST(PeReader, DebugDirectoriesAndTheCertificate) {
    PeBuilder b;
    std::vector<Bytes> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back(b.DebugEntry(i == 0 ? 2 : 16, Bytes(8, 'D')));
    b.AddDebug(entries);
    b.certificate = Bytes(0x1A08, 0x30);
    test::Put32(b.certificate, 0, 0x1A08);
    test::Put16(b.certificate, 4, 0x0200);
    test::Put16(b.certificate, 6, 2);
    const Bytes image = b.Build();
    Session s(image);
    EXPECT_EQ(s.Caption("debug"), "Debug Directories (10)") << "at most ten";
    EXPECT_EQ(s.Captions("debug")[0], "CodeView");
    EXPECT_EQ(s.Captions("debug")[1], "Unknown (16)");
    EXPECT_EQ(s.View("deb1"), (Rows{{"Directory Offset to RawData", std::to_string(0x600)},
                                    {"Directory Size", "8.0 Bytes"},
                                    {"Directory Type", "CodeView"}}));
    EXPECT_EQ(s.Click("deb1").hex_content.offset, 0x600);
    EXPECT_EQ(s.Click("deb1").hex_content.size, 8);

    EXPECT_EQ(s.Captions("cert"), (std::vector<std::string>{"PKCS SignedData"}));
    EXPECT_EQ(s.View("cer1"), (Rows{{"Certificate Revision", "Revision 2"},
                                    {"Certificate Size", "6.5 kB"},
                                    {"Certificate Type", "PKCS SignedData"}}));
    EXPECT_EQ(s.Click("cer1").hex_content.offset, static_cast<int64_t>(image.size()) - 0x1A08)
        << "the Security address is a file offset";
    EXPECT_EQ(s.Click("cer1").hex_content.size, 0x1A08);

    // The directory's Size bounds the entries (Size / 28), though valid-looking
    // ones follow in the file.
    const std::pair<uint32_t, const char*> bounded[] = {{56, "Debug Directories (2)"},
                                                        {83, "Debug Directories (2)"},
                                                        {28, "Debug Directories (1)"}};
    for (const auto& [size, caption] : bounded) {
        PeBuilder d;
        d.AddDebug({d.DebugEntry(2, Bytes(8, 'D')), d.DebugEntry(16, Bytes(8, 'D')),
                    d.DebugEntry(0, Bytes(8, 'D'))},
                   size);
        EXPECT_EQ(Session(d.Build()).Caption("debug"), caption) << size;
    }
    PeBuilder small;
    small.AddDebug({small.DebugEntry(2, Bytes(8, 'D'))}, 27);
    EXPECT_EQ(Session(small.Build()).Caption("debug"), "<no node debug>")
        << "a Size below one entry holds none";

    // A Security address beyond the end of the file: one record of zeros.
    PeBuilder far;
    far.SetDir(4, 0x7FFFFFF0, 8);
    Session f(far.Build());
    EXPECT_EQ(f.Captions("cert"), (std::vector<std::string>{"Unknown Certificate Type (0x0)"}));
    EXPECT_EQ(f.Value("cer1", "Certificate Revision"), "Unknown Revision (0x0)");
}

// ---- Version resource ------------------------------------------------------------------------

TEST(PeReader, ResourceLoopsAndDamagedVersionBlocks) {
    // The root's only type entry points back at the root.
    PeBuilder loop;
    Bytes r(24, 0);
    test::Put16(r, 14, 1);
    test::Put32(r, 16, 16);
    test::Put32(r, 20, 0x80000000u);
    loop.SetDir(2, loop.Add(r), 24);
    Session s(loop.Build());
    EXPECT_FALSE(s.pe().HasVersionInformation());
    EXPECT_EQ(s.Value("pe", "File OS"), "Unknown (0x0)");

    clsFile file;
    ASSERT_TRUE(file.MapBytes("loop.exe", loop.Build()));
    ResourceDirectory dir(file, PeBuilder::kDataRaw);
    EXPECT_EQ(dir.Walk([](const ResourceLeaf&) { return true; }), 0u);

    // A version block whose signature is wrong gives no fixed information.
    PeBuilder wrong;
    wrong.AddVersion(1);
    Bytes image = wrong.Build();
    test::Put32(image, PeBuilder::kDataRaw + 128, 0x12345678);
    FixedFileInfo info;
    ASSERT_TRUE(file.MapBytes("wrong.exe", image));
    EXPECT_FALSE(ReadFixedFileInfo(file, info));
    EXPECT_EQ(info.file_type, 0u);
}

// ---- Damaged files ------------------------------------------------------------------------------

TEST(PeReader, EveryTruncationLoadsAndEveryNodeShows) {
    PeBuilder b;
    b.AddVersion(1);
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess"), uint16_t{3}}}});
    b.AddExports(1, {0x1000, 0x1010}, {{"?foo@@YAHH@Z", 0}});
    b.AddDebug({b.DebugEntry(2, Bytes(40, 1))});
    b.certificate = Bytes(24, 0);
    test::Put32(b.certificate, 0, 24);
    const Bytes full = b.Build();
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    for (size_t n = 2; n <= full.size(); n += (n < 0x700 ? 1 : 61)) {
        LoadBytes(ctx, "cut.exe", Bytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(n)));
        std::vector<int> handles;
        ctx.tree.Walk([&](int h, int) { handles.push_back(h); });
        for (int h : handles)
            ViewOfNode(ctx, h);
    }
    LoadBytes(ctx, "full.exe", full);
    EXPECT_EQ(ctx.tree.Node(ctx.tree.GetKeyNode("imp1")).caption, "KERNEL32.dll (2)");
}

}  // namespace
}  // namespace ostrel
