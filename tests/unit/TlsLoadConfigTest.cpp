// The TLS and load-configuration directories: their views, the callback array
// and the tables the load configuration points to, and the machine names of the
// field views.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "core/Text.h"
#include "pe/LoadConfig.h"
#include "pe/MachineNames.h"
#include "pe/PeInfo.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;
using test::Put16;
using test::Put32;

struct Session : test::LoadedSession {
    explicit Session(const Bytes& bytes) : LoadedSession(bytes, "dirs.exe") {}

    // The rows of the node's list (or field view) by their first column.
    struct Row {
        std::vector<std::string> fields;
        std::vector<ByteRange> ranges;
    };
    std::map<std::string, Row> Rows(const std::string& key, bool field_view = false) {
        std::map<std::string, Row> out;
        const int handle = ctx.tree.GetKeyNode(key);
        if (handle == 0) return out;
        const NodeViewResult view = ViewOfNode(ctx, handle);
        const std::optional<DetailList>& list = field_view ? view.fields : view.list;
        if (!list) return out;
        for (size_t r = 0; r < list->Count(); ++r)
            out[list->Row(r).at(0)] = {list->Row(r), list->Ranges(r)};
        return out;
    }
};

TEST(Tls, CallbacksAsVaRvaAndFileOffsetInPe32AndPe32Plus) {
    for (const bool pe64 : {false, true}) {
        SCOPED_TRACE(pe64 ? "PE32+" : "PE32");
        PeBuilder b;
        b.pe64 = pe64;
        b.image_base = pe64 ? 0x140000000ull : 0x400000;
        const uint32_t array = b.AddTls({b.image_base + 0x1000, b.image_base + 0x1010});
        Session s(b.Build());
        const int64_t w = b.Width();
        const int64_t dir = PeBuilder::DataOffset(b.dirs[9].first);

        auto rows = s.Rows("tls");
        ASSERT_EQ(s.ctx.tree.Node(s.ctx.tree.GetKeyNode("tls")).caption, "TLS");
        const std::string digits(pe64 ? 16 : 8, '0');
        auto hex = [&](uint64_t v) {
            std::string h = Hex(v);
            return "0x" + digits.substr(h.size()) + h;
        };
        EXPECT_EQ(rows["Callback 1"].fields,
                  (std::vector<std::string>{"Callback 1", hex(b.image_base + 0x1000), "0x1000",
                                            "0x400"}));
        EXPECT_EQ(rows["Callback 2"].fields[3], "0x410");
        EXPECT_EQ(rows["Callback 2"].ranges,
                  (std::vector<ByteRange>{{PeBuilder::DataOffset(array) + w, w}}));
        EXPECT_EQ(rows.count("Callback 3"), 0u);  // the zero entry ends the array
        EXPECT_EQ(rows["AddressOfCallBacks"].fields[2], "0x" + Hex(array));
        EXPECT_EQ(rows["AddressOfCallBacks"].ranges, (std::vector<ByteRange>{{dir + 3 * w, w}}));
        EXPECT_EQ(rows["SizeOfZeroFill"].fields[1], "16");

        auto fields = s.Rows("tls", true);
        EXPECT_EQ(fields["Characteristics"].fields[4], "ALIGN_4BYTES");
        EXPECT_EQ(fields["Callback 1"].fields[4], "RVA 0x1000, file offset 0x400");
        EXPECT_EQ(fields["StartAddressOfRawData"].fields[2], std::to_string(w));
    }
}

TEST(Tls, CallbackArrayRunningOutOfTheFile) {
    struct Case {
        const char* name;
        bool cut_file;     // the file ends inside the array, before its zero entry
        uint64_t array;    // AddressOfCallBacks; 0 keeps the array the builder made
        size_t callbacks;  // read before the array ends
    };
    const Case cases[] = {
        {"file ends inside the array", true, 0, 2},
        {"array below the image base", false, 0x1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeBuilder b;
        const uint32_t array = b.AddTls({0x401000, 0x401004, 0x401008});
        Bytes file = b.Build();
        if (c.cut_file) file.resize(PeBuilder::DataOffset(array) + 2 * 4 + 3);
        if (c.array != 0) Put32(file, PeBuilder::DataOffset(b.dirs[9].first) + 12, c.array);
        Session s(file);
        auto rows = s.Rows("tls");
        EXPECT_EQ(rows.count("Callback " + std::to_string(c.callbacks)), c.callbacks ? 1u : 0u);
        EXPECT_EQ(rows.count("Callback " + std::to_string(c.callbacks + 1)), 0u);
        if (c.cut_file) {
            EXPECT_EQ(rows["Callbacks"].fields.at(1),
                      "the array runs outside the file after 2 entries");
            EXPECT_TRUE(s.Noted("TLS callback array runs outside the file"));
        } else {
            EXPECT_EQ(rows["AddressOfCallBacks"].fields.at(2), "outside the image");
            EXPECT_TRUE(s.Noted("lies outside the image"));
        }
    }
}

// A load-configuration directory of `stored` bytes whose byte i is i (so every
// field's value tells where it was read), with the given Size and directory Size.
PeBuilder LoadConfigPe(bool pe64, uint32_t declared, uint32_t directory, size_t stored = 0x140) {
    PeBuilder b;
    b.pe64 = pe64;
    Bytes lc(stored);
    for (size_t i = 0; i < lc.size(); ++i)
        lc[i] = static_cast<uint8_t>(i);
    Put32(lc, 0, declared);
    b.SetDir(10, b.Add(lc, 8), directory);
    return b;
}

TEST(LoadConfig, FieldsEndWhereSizeDirectoryOrFileEnd) {
    struct Case {
        const char* name;
        bool pe64;
        uint32_t declared, directory;
        const char* last;  // the last field read
        const char* first_missing;
    };
    const Case cases[] = {
        {"PE32, Size 0x40", false, 0x40, 0xC0, "SecurityCookie", "SEHandlerTable"},
        {"PE32, directory size 0x40 below Size", false, 0xC0, 0x40, "GuardMemcpyFunctionPointer",
         ""},
        {"PE32, all of it", false, 0xC0, 0xC0, "GuardMemcpyFunctionPointer", ""},
        {"PE32+, Size 0x94", true, 0x94, 0x140, "GuardFlags", "CodeIntegrityFlags"},
        {"PE32+, all of it", true, 0x140, 0x140, "GuardMemcpyFunctionPointer", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(LoadConfigPe(c.pe64, c.declared, c.directory).Build());
        auto rows = s.Rows("loadconfig");
        ASSERT_EQ(rows.count(c.last), 1u);
        EXPECT_EQ(rows.count(c.first_missing), 0u);
        EXPECT_EQ(rows["Size"].fields[2], std::to_string(c.declared));
        // Byte i of the directory is i: a field's value names its offset.
        const ByteRange cookie = rows["SecurityCookie"].ranges.at(0);
        const int64_t base = PeBuilder::DataOffset(PeBuilder::kDataRva);
        EXPECT_EQ(cookie, (ByteRange{base + (c.pe64 ? 0x58 : 0x3C), c.pe64 ? 8 : 4}));
        EXPECT_EQ(rows["SecurityCookie"].fields[1], c.pe64 ? "0x5F5E5D5C5B5A5958" : "0x3F3E3D3C");
        EXPECT_EQ(rows["ProcessHeapFlags"].ranges.at(0).offset - base, c.pe64 ? 0x48 : 0x2C);
        // The file holds every declared byte: nothing is cut.
        EXPECT_EQ(rows.count("Bytes Read"), 0u);
    }
}

TEST(LoadConfig, GuardFlagsText) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, ""},
        {0x00000500, "CF_INSTRUMENTED | CF_FUNCTION_TABLE_PRESENT"},
        {0x10010500,
         "CF_INSTRUMENTED | CF_FUNCTION_TABLE_PRESENT | CF_LONGJUMP_TABLE_PRESENT | "
         "STRIDE_1"},
        {0x00400000 | 0x00020000, "RF_INSTRUMENTED | EH_CONTINUATION_TABLE_PRESENT"},
        {0x20000001, "0x1 | STRIDE_2"},
    };
    for (const auto& [flags, text] : cases)
        EXPECT_EQ(GuardFlagsText(flags), text) << std::hex << flags;
}

TEST(LoadConfig, SafeHandlersAndGuardFunctionTable) {
    // PE32: two safe exception handlers.
    {
        PeBuilder b = LoadConfigPe(false, 0x48, 0x48, 0x48);
        const uint32_t lc = b.dirs[10].first;
        Bytes handlers;
        Put32(handlers, 0, 0x1000);
        Put32(handlers, 4, 0x1020);
        const uint32_t table = b.Add(handlers);
        Put32(b.data, lc - PeBuilder::kDataRva + 0x40, 0x400000 + table);
        Put32(b.data, lc - PeBuilder::kDataRva + 0x44, 2);
        Session s(b.Build());
        auto rows = s.Rows("loadconfig");
        EXPECT_EQ(rows["SE Handler 2"].fields,
                  (std::vector<std::string>{"SE Handler 2", "0x00001020", "file offset 0x420"}));
        EXPECT_EQ(rows["SE Handler 2"].ranges,
                  (std::vector<ByteRange>{{PeBuilder::DataOffset(table) + 4, 4}}));
        EXPECT_EQ(s.ctx.tree.GetKeyNode("guardcf"), 0);
    }
    // PE32+: three guard CF functions with one metadata byte each; the table's
    // count claims a fourth that the file does not hold.
    PeBuilder b = LoadConfigPe(true, 0x94, 0x94, 0x94);
    const uint32_t lc = b.dirs[10].first;
    const Bytes entries{0x00, 0x10, 0, 0, 0x00, 0x10, 0x10, 0, 0, 0x01, 0x20, 0x10, 0, 0, 0x02};
    const uint32_t table = b.Add(entries);
    auto put64 = [&](size_t at, uint64_t v) {
        Put32(b.data, lc - PeBuilder::kDataRva + at, static_cast<uint32_t>(v));
        Put32(b.data, lc - PeBuilder::kDataRva + at + 4, static_cast<uint32_t>(v >> 32));
    };
    put64(0x80, b.image_base + table);                           // GuardCFFunctionTable
    put64(0x88, 3);                                              // GuardCFFunctionCount
    Put32(b.data, lc - PeBuilder::kDataRva + 0x90, 0x10000500);  // GuardFlags, stride 1
    put64(0x60, 0);  // SEHandlerTable: not read in PE32+
    Bytes file = b.Build();
    Session s(file);
    const int node = s.ctx.tree.GetKeyNode("guardcf");
    ASSERT_NE(node, 0);
    EXPECT_EQ(s.ctx.tree.Node(node).caption, "Guard CF Functions (3)");
    const NodeViewResult view = ViewOfNode(s.ctx, node);
    ASSERT_TRUE(view.list);
    ASSERT_EQ(view.list->Count(), 3u);
    EXPECT_EQ(view.list->Row(1), (std::vector<std::string>{"0x00001010", "file offset 0x410", "01",
                                                           "FID_SUPPRESSED"}));
    EXPECT_EQ(view.list->Row(2)[3], "EXPORT_SUPPRESSED");
    EXPECT_EQ(view.list->Ranges(2),
              (std::vector<ByteRange>{{PeBuilder::DataOffset(table) + 10, 5}}));
    EXPECT_EQ(s.Rows("loadconfig")["GuardFlags"].fields[2],
              "CF_INSTRUMENTED | CF_FUNCTION_TABLE_PRESENT | STRIDE_1");

    // A count past what the file holds reads the entries that are there.
    put64(0x88, 0x7FFFFFFFFFFFull);
    Session many(b.Build());
    EXPECT_EQ(many.ctx.tree.Node(many.ctx.tree.GetKeyNode("guardcf")).caption.substr(0, 20),
              "Guard CF Functions (");
    EXPECT_TRUE(many.Noted("GuardCFFunctionTable: "));
}

TEST(MachineNames, NewerTypesInTheFieldViewTheHeaderRowUnchanged) {
    const std::pair<uint16_t, const char*> names[] = {
        {0xAA64, "ARM64"},    {0x01C4, "ARM Thumb-2"}, {0xA641, "ARM64EC"},
        {0xA64E, "ARM64X"},   {0x5032, "RISCV32"},     {0x5064, "RISCV64"},
        {0x5128, "RISCV128"}, {0x6232, "LOONGARCH32"}, {0x6264, "LOONGARCH64"},
        {0x014C, "x86"},      {0x8664, "AMD64"},       {0x1234, "Unknown (4660)"},
    };
    for (const auto& [machine, name] : names)
        EXPECT_EQ(MachineNameText(machine), name) << std::hex << machine;

    PeBuilder b;
    b.pe64 = true;
    b.machine = 0xAA64;
    Session s(b.Build());
    EXPECT_EQ(s.Rows("pe", true)["Machine"].fields[4], "ARM64");
    EXPECT_EQ(s.Rows("pe")["Machine"].fields[1], "Unknown (43620)");
}

}  // namespace
}  // namespace ostrel
