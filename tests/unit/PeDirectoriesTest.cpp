// The delay-load imports, bound imports, base relocations, exception table, COFF
// symbols, export forwarders and imports by ordinal of PE files: their nodes and
// rows, and what damaged tables of each yield.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "core/Text.h"
#include "pe/ImageDirectories.h"
#include "pe/PeInfo.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;
using test::Put16;
using test::Put32;

struct Session : test::LoadedSession {
    explicit Session(const Bytes& bytes) : LoadedSession(bytes, "dirs.exe") {}

    std::string Caption(const std::string& key) {
        const int handle = ctx.tree.GetKeyNode(key);
        return handle ? ctx.tree.Node(handle).caption : "<no node " + key + ">";
    }
    // The rows of the node's list, each as TAB-separated text.
    std::vector<std::string> Rows(const std::string& key) {
        std::vector<std::string> rows;
        const NodeViewResult view = ViewOfNode(ctx, ctx.tree.GetKeyNode(key));
        if (!view.list) return {"<no list>"};
        for (size_t r = 0; r < view.list->Count(); ++r)
            rows.push_back(view.list->RowText(r));
        return rows;
    }
    std::vector<ByteRange> Ranges(const std::string& key, size_t row) {
        const NodeViewResult view = ViewOfNode(ctx, ctx.tree.GetKeyNode(key));
        return view.list && row < view.list->Count() ? view.list->Ranges(row)
                                                     : std::vector<ByteRange>{};
    }
};

// ---- Delay-load imports ------------------------------------------------------------

TEST(DelayImports, BothFormsNameModulesAndFunctions) {
    struct Case {
        const char* name;
        bool pe64;
        bool va_form;
    };
    const Case cases[] = {
        {"PE32, RVAs", false, false},
        {"PE32, old form with VAs", false, true},
        {"PE32+, RVAs", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeBuilder b;
        b.pe64 = c.pe64;
        b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
        b.AddDelayImports({{"USER32.dll", {std::string("MessageBoxA"), uint16_t{0x1F}}},
                           {"SHELL32.dll", {std::string("ShellExecuteW")}}},
                          c.va_form);
        Session s(b.Build());
        EXPECT_EQ(s.Caption("delayimp"), "Delay-Load Imports (2)");
        EXPECT_EQ(s.Caption("delayimp1"), "USER32.dll (2)");
        EXPECT_EQ(s.Caption("delayimp2"), "SHELL32.dll (1)");
        // Name, undecorated, hint, ordinal, then the address table's slot and its value
        // (the name table's entry, as the builder stores both tables alike).
        const std::vector<std::string> functions = s.Rows("delayimp1");
        ASSERT_EQ(functions.size(), 2u);
        EXPECT_EQ(functions[0].substr(0, functions[0].find("\t0x")), "MessageBoxA\t\t2\t");
        EXPECT_EQ(functions[1].substr(0, functions[1].find("\t0x")), "Ordinal: 0x1F\t\t\t31");
        const uint64_t flag = c.pe64 ? uint64_t{1} << 63 : uint64_t{1} << 31;
        EXPECT_EQ(functions[1].substr(functions[1].rfind('\t') + 1), "0x" + Hex(flag | 0x1F));
        const std::vector<std::string> modules = s.Rows("delayimp");
        ASSERT_EQ(modules.size(), 2u);
        EXPECT_EQ(modules[0].substr(0, modules[0].find('\t', 11)),
                  std::string("USER32.dll\t") + (c.va_form ? "VA" : "RVA"));
        // The function's row names its thunk, hint and name.
        const std::vector<ByteRange> ranges = s.Ranges("delayimp1", 0);
        ASSERT_EQ(ranges.size(), 3u);
        EXPECT_EQ(ranges[0].length, c.pe64 ? 8 : 4);
        EXPECT_EQ(ranges[1].length, 2);
        EXPECT_EQ(ranges[2], (ByteRange{ranges[1].offset + 2, 12}));  // "MessageBoxA\0"
    }
}

TEST(DelayImports, DescriptorsRunningOffTheFileKeepWhatWasRead) {
    // The directory's one descriptor fills the last 32 bytes of the file: its name
    // lies nowhere, and the file ends before a terminator.
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    b.data.resize((b.data.size() / 0x200 + 1) * 0x200 - 32, 0);
    Bytes descriptor(32, 0);
    Put32(descriptor, 0, 1);
    Put32(descriptor, 4, 0x7FFFFFF0);  // DllNameRVA outside every section
    b.SetDir(13, b.Add(descriptor), 64);
    const Bytes file = b.Build();
    ASSERT_EQ(file.size(), PeBuilder::DataOffset(b.dirs[13].first) + 32);
    Session s(file);
    EXPECT_EQ(s.Caption("delayimp"), "Delay-Load Imports (1)");
    EXPECT_EQ(s.Caption("delayimp1"), " (0)");
    EXPECT_TRUE(s.Noted("descriptors run past the end of the file"));
}

// ---- Bound imports ---------------------------------------------------------------------

// A bound-import directory from records (time stamp, name offset, count) and names.
uint32_t AddBound(PeBuilder& b, const std::vector<std::array<uint32_t, 3>>& records,
                  const std::string& names, uint32_t size = 0) {
    Bytes dir;
    for (const auto& r : records) {
        const size_t at = dir.size();
        dir.resize(at + 8);
        Put32(dir, at, r[0]);
        Put16(dir, at + 4, static_cast<uint16_t>(r[1]));
        Put16(dir, at + 6, static_cast<uint16_t>(r[2]));
    }
    const uint32_t names_at = static_cast<uint32_t>(dir.size());
    dir.insert(dir.end(), names.begin(), names.end());
    const uint32_t rva = b.Add(dir);
    b.SetDir(11, rva, size ? size : static_cast<uint32_t>(dir.size()));
    return names_at;
}

TEST(BoundImports, ModulesTimeStampsAndForwarders) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    // KERNEL32 forwards to NTDLL; USER32 has no forwarders; then the terminator.
    const uint32_t n = 4 * 8;
    AddBound(b, {{1551962096, n, 1}, {1000, n + 13, 0}, {1551962096, n + 19, 0}, {0, 0, 0}},
             std::string("KERNEL32.dll\0NTDLL\0USER32.dll\0", 30));
    Session s(b.Build());
    EXPECT_EQ(s.Caption("boundimp"), "Bound Imports (2)");
    EXPECT_EQ(s.Rows("boundimp"), (std::vector<std::string>{
                                      "KERNEL32.dll\t2019-03-07T12:34:56Z\t1\t",
                                      "NTDLL\t1970-01-01T00:16:40Z\t\tKERNEL32.dll",
                                      "USER32.dll\t2019-03-07T12:34:56Z\t0\t",
                                  }));
    EXPECT_FALSE(s.Noted("Bound import"));
}

TEST(BoundImports, ForwarderCountsPastTheDirectoryEndTheWalk) {
    struct Case {
        const char* name;
        uint32_t count;
    };
    // Counts that claim more records than the directory holds, up to the most a
    // descriptor can store.
    const Case cases[] = {{"one too many", 2}, {"the largest count", 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeBuilder b;
        b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
        AddBound(b, {{7, 16, c.count}, {7, 16, c.count}}, std::string("A.dll\0", 6), 16);
        Session s(b.Build());
        EXPECT_EQ(s.Caption("boundimp"), "Bound Imports (1)");
        EXPECT_EQ(s.Rows("boundimp").size(), 2u);  // the module and the one reference stored
        EXPECT_TRUE(s.Noted("forwarder references of A.dll run past its end"));
    }
}

// ---- Base relocations ------------------------------------------------------------------

// Relocation blocks from (page RVA, SizeOfBlock, entries).
constexpr uint32_t kFitted = 0xFFFFFFFF;  // SizeOfBlock: the header and the entries
struct Block {
    uint32_t page;
    uint32_t size;
    std::vector<uint16_t> entries;
};
void AddRelocations(PeBuilder& b, const std::vector<Block>& blocks, uint32_t dir_size = 0) {
    Bytes dir;
    for (const Block& block : blocks) {
        const size_t at = dir.size();
        dir.resize(at + 8 + 2 * block.entries.size());
        Put32(dir, at, block.page);
        Put32(dir, at + 4,
              block.size != kFitted ? block.size
                                    : static_cast<uint32_t>(8 + 2 * block.entries.size()));
        for (size_t i = 0; i < block.entries.size(); ++i)
            Put16(dir, at + 8 + 2 * i, block.entries[i]);
    }
    b.SetDir(5, b.Add(dir), dir_size ? dir_size : static_cast<uint32_t>(dir.size()));
}

TEST(Relocations, BlocksAndTheirEntries) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    AddRelocations(b, {{0x1000, kFitted, {0x3010, 0x3FFC}}, {0x2000, kFitted, {0xA008, 0x0000}}});
    Session s(b.Build());
    EXPECT_EQ(s.Caption("relocs"), "Base Relocations (2)");
    EXPECT_EQ(s.Caption("reloc1"), "0x1000 (2)");
    EXPECT_EQ(s.Rows("relocs"), (std::vector<std::string>{"0x1000\t12\t2", "0x2000\t12\t2"}));
    // RVAs in ".text" (file 0x400) and ".rdata" (file 0x600).
    EXPECT_EQ(s.Rows("reloc1"),
              (std::vector<std::string>{"HIGHLOW\t0x1010\t0x410", "HIGHLOW\t0x1FFC\tn/a"}));
    EXPECT_EQ(s.Rows("reloc2"),
              (std::vector<std::string>{"DIR64\t0x2008\t0x608", "ABSOLUTE\t0x2000\t0x600"}));
    const std::vector<ByteRange> ranges = s.Ranges("reloc1", 1);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].length, 2);
}

TEST(Relocations, MachineNamesAndUnknownTypes) {
    struct Case {
        uint8_t type;
        uint16_t machine;
        const char* text;
    };
    const Case cases[] = {
        {5, 0x1C4, "ARM_MOV32"},     {7, 0x1C2, "THUMB_MOV32"},   {5, 0x5064, "RISCV_HIGH20"},
        {7, 0x5032, "RISCV_LOW12I"}, {8, 0x5064, "RISCV_LOW12S"}, {5, 0x166, "MIPS_JMPADDR"},
        {9, 0x200, "IA64_IMM64"},    {5, 0x14C, "type 5"},        {11, 0x8664, "type 11"},
        {4, 0x14C, "HIGHADJ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelocationTypeText(c.type, c.machine), c.text) << int{c.type} << " " << c.machine;
}

TEST(Relocations, DamagedBlocksEndTheWalk) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        uint32_t dir_size;
        std::string caption;
        const char* told;
    };
    const Case cases[] = {
        {"SizeOfBlock 0",
         {{0x1000, kFitted, {0x3010}}, {0x2000, 0, {}}},
         0,
         "Base Relocations (1)",
         "has SizeOfBlock 0"},
        {"SizeOfBlock 4",
         {{0x1000, 4, {0x3010, 0x3020}}},
         0,
         "Base Relocations (0)",
         "has SizeOfBlock 4"},
        // A block claiming far more than the directory: its entries stop at the end.
        {"SizeOfBlock past the directory",
         {{0x1000, 0x7FFFFFF0, {0x3010, 0x3020}}},
         0,
         "Base Relocations (1)",
         "is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeBuilder b;
        b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
        AddRelocations(b, c.blocks, c.dir_size);
        const Bytes file = b.Build();
        Session s(file);
        EXPECT_EQ(s.Caption("relocs"), c.caption);
        EXPECT_TRUE(s.Noted(c.told));
    }
}

// ---- Exception table -------------------------------------------------------------------

TEST(Exceptions, EntriesByMachine) {
    struct Case {
        const char* name;
        uint16_t machine;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"x64", 0x8664, {"0x1000\t0x1011\t0x2100", "0x1010\t0x1020\t0x2108"}},
        // ARM64: three 8-byte entries in the same 24 bytes, packed or not.
        {"ARM64",
         0xAA64,
         {"0x1000\t0x1011\tpacked", "0x2100\t0x1010\tunwind data RVA",
          "0x1020\t0x2108\tunwind data RVA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeBuilder b;
        b.pe64 = true;
        b.machine = c.machine;
        b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
        Bytes table(24 + 4, 0);  // the directory's size leaves out the last 4 bytes
        const uint32_t values[] = {0x1000, 0x1011, 0x2100, 0x1010, 0x1020, 0x2108};
        for (size_t i = 0; i < 6; ++i)
            Put32(table, 4 * i, values[i]);
        b.SetDir(3, b.Add(table), 24);
        Session s(b.Build());
        EXPECT_EQ(s.Rows("exceptions"), c.rows);
        EXPECT_EQ(s.Caption("exceptions"),
                  "Exception Directory (" + std::to_string(c.rows.size()) + ")");
    }
    // An x86 file's table has another layout and no node.
    PeBuilder x86;
    x86.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    x86.SetDir(3, x86.Add(Bytes(24, 1)), 24);
    Session s(x86.Build());
    EXPECT_EQ(s.ctx.tree.GetKeyNode("exceptions"), 0);
}

// ---- COFF symbols ----------------------------------------------------------------------

// Appends a symbol table (short name, long name, a file symbol with an aux record)
// and its string table to the file; `count` is the NumberOfSymbols stored.
void AddSymbols(Bytes& file, uint32_t lfanew, uint32_t count) {
    const uint32_t table = static_cast<uint32_t>(file.size());
    Bytes symbols(4 * 18, 0);
    test::PutText(symbols, 0, "main");
    Put32(symbols, 8, 0x1000);
    Put16(symbols, 12, 1);
    Put16(symbols, 14, 0x20);
    symbols[16] = 2;            // EXTERNAL
    Put32(symbols, 18 + 4, 4);  // a long name at offset 4 of the string table
    Put16(symbols, 18 + 12, 0xFFFF);
    symbols[18 + 16] = 3;  // STATIC
    test::PutText(symbols, 36, ".file");
    Put16(symbols, 36 + 12, 0xFFFE);
    symbols[36 + 16] = 103;  // FILE
    symbols[36 + 17] = 1;
    test::PutText(symbols, 54, "crt1.c");  // the aux record: the file name
    file.insert(file.end(), symbols.begin(), symbols.end());
    const std::string strings("\x18\0\0\0__long_symbol_name_\0", 24);
    file.insert(file.end(), strings.begin(), strings.end());
    Put32(file, lfanew + 4 + 8, table);
    Put32(file, lfanew + 4 + 12, count);
}

TEST(CoffSymbols, ShortAndLongNamesAndAuxRecords) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    Bytes file = b.Build();
    AddSymbols(file, b.lfanew, 4);
    Session s(file);
    EXPECT_EQ(s.Caption("coffsymbols"), "COFF Symbols (3)");
    EXPECT_EQ(s.Rows("coffsymbols"),
              (std::vector<std::string>{"0\tmain\t0x1000\t1\t0x20\tEXTERNAL\t0",
                                        "1\t__long_symbol_name_\t0x0\tABSOLUTE\t0x0\tSTATIC\t0",
                                        "2\t.file\t0x0\tDEBUG\t0x0\tFILE\t1",
                                        "3\t(auxiliary record)\t\t\t\t\t"}));
    // The long name's row names the record and the string.
    EXPECT_EQ(s.Ranges("coffsymbols", 1).size(), 2u);
}

TEST(CoffSymbols, CountsBeyondTheFileAreCut) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    Bytes file = b.Build();
    AddSymbols(file, b.lfanew, 0xFFFFFFFF);
    Session s(file);
    // The four records and the string table read as records: 96 bytes, 5 of them.
    EXPECT_EQ(s.Rows("coffsymbols").size(), 5u);
    EXPECT_TRUE(s.Noted("4294967295 symbols, 5 of them in the file"));
}

// ---- Export forwarders and imports by ordinal -------------------------------------------

TEST(ExportForwarders, ForwardedExportsWithTheirText) {
    PeBuilder b;
    b.AddExports(1, {PeBuilder::kCodeRva, 0}, {{"Run", 0}, {"Leave", 1}});
    const uint32_t directory = b.dirs[0].first;
    const std::string text = "NTDLL.RtlExitUserThread";
    const uint32_t forwarder = b.AddString(text);
    // The second slot's address points at the text, inside the widened directory.
    const size_t at = PeBuilder::DataOffset(directory) - PeBuilder::kDataRaw + 28;
    const uint32_t functions = static_cast<uint32_t>(b.data[at] | b.data[at + 1] << 8 |
                                                     b.data[at + 2] << 16 | b.data[at + 3] << 24);
    Put32(b.data, functions - PeBuilder::kDataRva + 4, forwarder);
    b.SetDir(0, directory, forwarder + static_cast<uint32_t>(text.size()) + 1 - directory);
    Session s(b.Build());
    EXPECT_EQ(s.Caption("forwarders"), "Export Forwarders (1)");
    EXPECT_EQ(s.Rows("forwarders"), (std::vector<std::string>{"2\tLeave\t" + text}));
    EXPECT_EQ(s.Ranges("forwarders", 0).back(), (ByteRange{PeBuilder::DataOffset(forwarder), 24}));
}

TEST(OrdinalImports, KnownModulesNameTheirOrdinals) {
    PeBuilder b;
    b.AddImports({{"WS2_32.dll", {uint16_t{23}, std::string("WSAStartup")}},
                  {"wsock32.dll", {uint16_t{3}}},
                  {"OLEAUT32.dll", {uint16_t{2}, uint16_t{0xFFF}}},
                  {"other.dll", {uint16_t{5}}}});
    Session s(b.Build());
    EXPECT_EQ(s.Caption("ordinalimports"), "Ordinal Imports (5)");
    EXPECT_EQ(s.Rows("ordinalimports"),
              (std::vector<std::string>{"WS2_32.dll\t23\tsocket", "wsock32.dll\t3\tclosesocket",
                                        "OLEAUT32.dll\t2\tSysAllocString", "OLEAUT32.dll\t4095\t",
                                        "other.dll\t5\t"}));
}

}  // namespace
}  // namespace ostrel
