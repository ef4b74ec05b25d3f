// The .NET metadata reader: CLI header, metadata root, streams, string heap and
// the table stream, through small assemblies built here.
#include <gtest/gtest.h>
#include <algorithm>

#include <map>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "core/Helpers.h"
#include "core/Text.h"
#include "pe/DotNet.h"
#include "pe/PeInfo.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;
using test::Put16;
using test::Put32;
using Rows = std::vector<std::vector<std::string>>;

// ---- Builders --------------------------------------------------------------------

void Append(Bytes& b, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A "#Strings" heap: starts with the empty string; Add returns a string's index.
struct StringsHeap {
    Bytes bytes{0};
    uint32_t Add(std::string_view s) {
        const auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return at;
    }
};

// Widths the rows are written with; each test states them rather than derive them.
struct Widths {
    int str = 2, guid = 2, scope = 2, extends = 2, field = 2, method = 2;
};

struct TypeRef {
    uint32_t scope, name, ns;
};
struct TypeDef {
    uint32_t flags, name, ns;
};

// A table stream: header, row counts of the present tables, then the rows of the
// Module, TypeRef and TypeDef tables (the only ones written).
struct TableStream {
    uint8_t heap_sizes = 0;
    std::map<int, uint32_t> declared;  // tables present beyond the written ones
    std::vector<uint32_t> modules;     // Name indexes
    std::vector<TypeRef> type_refs;
    std::vector<TypeDef> type_defs;
    Widths w;

    Bytes Build() const {
        std::map<int, uint32_t> rows = declared;
        if (!modules.empty()) rows[0] = static_cast<uint32_t>(modules.size());
        if (!type_refs.empty()) rows[1] = static_cast<uint32_t>(type_refs.size());
        if (!type_defs.empty()) rows[2] = static_cast<uint32_t>(type_defs.size());
        uint64_t valid = 0;
        for (const auto& [table, count] : rows)
            valid |= uint64_t{1} << table;
        Bytes b(24, 0);
        b[4] = 2;
        b[6] = heap_sizes;
        b[7] = 1;
        Put32(b, 8, static_cast<uint32_t>(valid));
        Put32(b, 12, static_cast<uint32_t>(valid >> 32));
        for (const auto& [table, count] : rows)
            Append(b, count, 4);
        if (heap_sizes & 0x40) Append(b, 0xDEADBEEF, 4);
        for (uint32_t name : modules) {
            Append(b, 0, 2);
            Append(b, name, w.str);
            Append(b, 1, w.guid);  // Mvid, EncId, EncBaseId
            Append(b, 0, w.guid);
            Append(b, 0, w.guid);
        }
        for (const TypeRef& r : type_refs) {
            Append(b, r.scope, w.scope);
            Append(b, r.name, w.str);
            Append(b, r.ns, w.str);
        }
        for (const TypeDef& d : type_defs) {
            Append(b, d.flags, 4);
            Append(b, d.name, w.str);
            Append(b, d.ns, w.str);
            Append(b, 0x5, w.extends);
            Append(b, 1, w.field);
            Append(b, 1, w.method);
        }
        return b;
    }
};

// The metadata root with its stream headers, followed by the streams' data.
struct MetadataRoot {
    std::string version = "v4.0.30319";
    uint32_t version_field = 12;  // Length: the version string padded with NULs
    std::vector<std::pair<std::string, Bytes>> streams;

    static size_t NameField(const std::string& name) { return (name.size() + 4) / 4 * 4; }

    Bytes Build() const {
        Bytes b(16 + std::max<size_t>(version.size(), version_field), 0);
        Put32(b, 0, 0x424A5342);
        Put16(b, 4, 1);
        Put16(b, 6, 1);
        Put32(b, 12, version_field);
        test::PutText(b, 16, version);
        b.resize(16 + version_field, 0);
        Append(b, 0, 2);
        Append(b, static_cast<uint32_t>(streams.size()), 2);
        size_t data = b.size();
        for (const auto& [name, bytes] : streams)
            data += 8 + NameField(name);
        for (const auto& [name, bytes] : streams) {
            Append(b, static_cast<uint32_t>(data), 4);
            Append(b, static_cast<uint32_t>(bytes.size()), 4);
            test::PutText(b, b.size(), name);
            b.resize(b.size() + NameField(name) - name.size(), 0);
            data += (bytes.size() + 3) / 4 * 4;
        }
        for (const auto& [name, bytes] : streams) {
            b.insert(b.end(), bytes.begin(), bytes.end());
            b.resize((b.size() + 3) / 4 * 4, 0);
        }
        return b;
    }
};

// A PE32 file whose CLI header (directory 14) is followed by `metadata`; the
// header's MetaData RVA is `root_rva` when given.
constexpr size_t kMetadataAt = PeBuilder::kDataRaw + 72;  // file offset of the root

Bytes Assembly(const Bytes& metadata, uint32_t root_rva = 0) {
    PeBuilder pe;
    Bytes cli(72, 0);
    Put32(cli, 0, 72);
    Put16(cli, 4, 2);
    Put16(cli, 6, 5);
    Put32(cli, 8, root_rva ? root_rva : PeBuilder::kDataRva + 72);
    Put32(cli, 12, static_cast<uint32_t>(metadata.size()));
    Put32(cli, 16, 0x9);
    pe.SetDir(14, pe.Add(cli), 72);
    pe.Add(metadata);
    return pe.Build();
}

struct Session : test::LoadedSession {
    explicit Session(const Bytes& bytes) : LoadedSession(bytes, "test.exe") {}
    const clsPE_Info& pe() const { return *ctx.pe; }

    Rows View(const std::string& key) {
        const int handle = ctx.tree.GetKeyNode(key);
        EXPECT_NE(handle, 0) << "no node " << key;
        const NodeViewResult result = ViewOfNode(ctx, handle);
        Rows rows;
        if (result.list)
            for (size_t i = 0; i < result.list->Count(); ++i)
                rows.push_back(result.list->Row(i));
        return rows;
    }
    std::vector<std::string> Columns(const std::string& key) {
        const NodeViewResult result = ViewOfNode(ctx, ctx.tree.GetKeyNode(key));
        std::vector<std::string> out;
        if (result.list)
            for (const auto& c : result.list->Columns())
                out.push_back(c.caption + "/" + std::to_string(c.width));
        return out;
    }
    bool Expanded(const std::string& key) const {
        return ctx.tree.Node(ctx.tree.GetKeyNode(key)).expanded;
    }
};

// A small assembly: one module, three type references, two type definitions; the
// name "List" shares the tail of "IconList"; a stream named "#Strings" (a
// multiple of four) is followed by more headers.
struct SmallAssembly {
    StringsHeap heap;
    TableStream tables;
    MetadataRoot root;

    SmallAssembly() {
        const uint32_t module = heap.Add("IconLib.dll");
        const uint32_t object = heap.Add("Object");
        const uint32_t system = heap.Add("System");
        const uint32_t icon_list = heap.Add("IconList");
        const uint32_t generic = heap.Add("System.Collections.Generic");
        tables.modules = {module};
        tables.type_refs = {{0x6, object, system}, {0xA, icon_list + 4, generic}, {0x1, 0, 0}};
        tables.type_defs = {{0, heap.Add("<Module>"), 0}, {0x100001, icon_list, heap.Add("Ns")}};
    }
    Bytes Build(const std::string& table_stream = "#~") {
        root.streams = {{table_stream, tables.Build()},
                        {"#Strings", heap.bytes},
                        {"#US", Bytes{0, 0, 0, 0}},
                        {"#GUID", Bytes(16, 0x11)}};
        return Assembly(root.Build());
    }
};

// ---- Tree and views ------------------------------------------------------------------

TEST(DotNet, TreeOrderAndExpansion) {
    SmallAssembly a;
    // A typical assembly's mask 0x0000000900001547: tables 0, 1, 2, 6, 8, 10, 12, 32, 35.
    a.tables.declared = {{6, 3}, {8, 2}, {10, 7}, {12, 1}, {32, 1}, {35, 2}};
    Session s(a.Build());
    EXPECT_EQ(s.pe().DotNet().tables.ValidMask(), 0x0000000900001547u);
    EXPECT_EQ(s.pe().MagicNumber(), "PE32 .Net Assembly");

    const auto top = s.TopKeys();
    auto pe = std::find(top.begin(), top.end(), "pe");
    ASSERT_LT(pe + 2, top.end());
    EXPECT_EQ(*(pe + 1), "dotnet");
    EXPECT_EQ(*(pe + 2), "sections");

    EXPECT_EQ(s.Children("dotnet"),
              (std::vector<std::string>{
                  "metadataheader=MetaData Header", "metadatatables=Metadata Tables (9)",
                  "usheap=User Strings (#US)", "guidheap=GUIDs (#GUID)", "assembly=Assembly",
                  "assemblyrefs=Assembly References (2)"}));
    EXPECT_EQ(s.Children("metadataheader"),
              (std::vector<std::string>{"metadatastreams=MetaData Streams"}));
    EXPECT_EQ(s.Children("metadatastreams"),
              (std::vector<std::string>{"str1=#~", "str2=#Strings", "str3=#US", "str4=#GUID"}));
    EXPECT_EQ(s.Children("str1"), (std::vector<std::string>{"mdtables=Tables"}));
    EXPECT_EQ(s.Children("mdtables"),
              (std::vector<std::string>{"tab0=Module (1)", "tab1=TypeRef (3)", "tab2=TypeDef (2)",
                                        "tab6=MethodDef (3)", "tab8=Param (2)",
                                        "tab10=MemberRef (7)", "tab12=CustomAttribute (1)",
                                        "tab32=Assembly (1)", "tab35=AssemblyRef (2)"}));
    for (const char* key : {"dotnet", "metadataheader", "metadatastreams", "str1"})
        EXPECT_TRUE(s.Expanded(key)) << key;
    EXPECT_FALSE(s.Expanded("mdtables"));
    const auto& node = s.ctx.tree.Node(s.ctx.tree.GetKeyNode("str2"));
    EXPECT_EQ(node.image, 3);
    EXPECT_EQ(node.selected_image, 7);
}

TEST(DotNet, HeaderAndStreamViews) {
    SmallAssembly a;
    a.root.version = "v2.0";  // padded with NULs to 12 bytes
    Session s(a.Build());
    EXPECT_EQ(s.View("dotnet"),
              (Rows{{"needed .NET Version", "2.5"}, {"Flags", "IL ONLY / STRONGNAMESIGNED"}}));
    EXPECT_EQ(s.View("metadataheader"), (Rows{{"Signature", "424A5342"},
                                              {"Version", "1.1"},
                                              {"Version String", "v2.0"},
                                              {"Streams", "4"}}));
    EXPECT_EQ(s.Columns("metadataheader"), (std::vector<std::string>{"Info/200", "Value/400"}));
    // "#Strings" fills its 12-byte name field: the next header is read right.
    const size_t table_bytes = a.tables.Build().size();
    const size_t headers = 16 + 12 + 4 + (8 + 4) + (8 + 12) + (8 + 4) + (8 + 8);
    EXPECT_EQ(s.View("str1"), (Rows{{"Offset", "0x" + Hex(headers)},
                                    {"Size", std::to_string(table_bytes) + ".0 Bytes"}}));
    EXPECT_EQ(s.View("str4"), (Rows{{"Offset", "0x" + Hex(headers + (table_bytes + 3) / 4 * 4 +
                                                          (a.heap.bytes.size() + 3) / 4 * 4 + 4)},
                                    {"Size", "16.0 Bytes"}}));
    EXPECT_TRUE(s.View("metadatastreams").empty());
    EXPECT_TRUE(s.View("mdtables").empty());
    for (const char* key : {"dotnet", "metadataheader", "metadatastreams", "str1", "mdtables"})
        EXPECT_NE(ViewOf(s.ctx, s.ctx.tree.GetKeyNode(key)).hex, HexMode::Shown) << key;
}

TEST(DotNet, FieldViewsOfTheCliHeaderAndMetadataRoot) {
    SmallAssembly a;
    a.root.version = "v2.0";
    Session s(a.Build());
    // The CLI header at 0x600, the metadata root at 0x648, its stream headers from
    // 0x668 ("#~" takes 12 bytes, "#Strings" 20).
    const struct {
        const char *key, *field, *offset, *size, *value, *meaning;
    } cases[] = {
        {"dotnet", "cb", "0x00000600", "4", "0x00000048", "72"},
        {"dotnet", "MetaData RVA", "0x00000608", "4", "0x00002048", "file offset 0x648"},
        {"dotnet", "Flags", "0x00000610", "4", "0x00000009", "ILONLY | STRONGNAMESIGNED"},
        {"metadataheader", "Signature", "0x00000648", "4", "0x424A5342", "BSJB"},
        {"metadataheader", "Version", "0x00000658", "12", "v2.0", ""},
        {"metadataheader", "[2] Name", "0x0000067C", "12", "#Strings", ""},
        {"str2", "Offset", "0x00000674", "4", "", ""},
        {"str2", "Name", "0x0000067C", "12", "#Strings", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.field);
        const auto view = ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode(c.key));
        ASSERT_TRUE(view.fields);
        std::vector<std::string> row;
        for (size_t r = 0; r < view.fields->Count(); ++r)
            if (view.fields->Row(r).at(0) == c.field) row = view.fields->Row(r);
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[1], c.offset);
        EXPECT_EQ(row[2], c.size);
        if (*c.value) {
            EXPECT_EQ(row[3], c.value);
            EXPECT_EQ(row[4], c.meaning);
        }
    }
}

TEST(DotNet, TableRowsWithSharedSuffix) {
    SmallAssembly a;
    Session s(a.Build());
    EXPECT_EQ(s.View("tab0"), (Rows{{"1", "IconLib.dll"}}));
    EXPECT_EQ(s.Columns("tab0"), (std::vector<std::string>{"Index/75", "Name/600"}));
    EXPECT_EQ(s.View("tab1"), (Rows{{"1", "Object", "System", "Module Index 1"},
                                    {"2", "List", "System.Collections.Generic", "Module Index 2"},
                                    {"3", "", "", "Module Index 0"}}));
    EXPECT_EQ(s.Columns("tab1"), (std::vector<std::string>{"Index/75", "Name/300", "Namespace/300",
                                                           "ResolutionScope/300"}));
    EXPECT_EQ(s.View("tab2"),
              (Rows{{"1", "<Module>", "", "0"}, {"2", "IconList", "Ns", "1048577"}}));
    EXPECT_EQ(s.Columns("tab2"),
              (std::vector<std::string>{"Index/75", "Name/300", "Namespace/300", "Flags/300"}));
}

// Heap, table and coded index widths follow HeapSizes and the row counts; the
// rows after the first must still read right.
TEST(DotNet, IndexWidthsFromHeapSizesAndRowCounts) {
    struct Case {
        const char* what;
        uint8_t heap_sizes;
        std::map<int, uint32_t> declared;
        Widths w;
    };
    const Case cases[] = {
        {"all narrow", 0, {{4, 65535}, {6, 65535}, {35, 16383}, {27, 16383}}, {}},
        {"HeapSizes 0x01: wide strings, narrow GUIDs", 0x01, {}, {4, 2, 2, 2, 2, 2}},
        {"HeapSizes 0x02: wide GUIDs", 0x02, {}, {2, 4, 2, 2, 2, 2}},
        {"HeapSizes 0x04: blobs are not in these rows", 0x04, {}, {}},
        {"65,536 fields", 0, {{4, 65536}}, {2, 2, 2, 2, 4, 2}},
        {"65,536 methods", 0, {{6, 65536}}, {2, 2, 2, 2, 2, 4}},
        {"16,384 assembly references", 0, {{35, 16384}}, {2, 2, 4, 2, 2, 2}},
        {"16,384 module references", 0, {{26, 16384}}, {2, 2, 4, 2, 2, 2}},
        {"16,384 type specs", 0, {{27, 16384}}, {2, 2, 2, 4, 2, 2}},
        {"everything wide",
         0x07,
         {{4, 70000}, {6, 70000}, {27, 20000}, {35, 20000}},
         {4, 4, 4, 4, 4, 4}},
        {"extra data behind the row counts", 0x41, {}, {4, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallAssembly a;
        a.tables.heap_sizes = c.heap_sizes;
        a.tables.declared = c.declared;
        a.tables.w = c.w;
        Session s(a.Build());
        EXPECT_EQ(s.View("tab0"), (Rows{{"1", "IconLib.dll"}}));
        const Rows refs = s.View("tab1");
        ASSERT_EQ(refs.size(), 3u);
        EXPECT_EQ(refs[1], (std::vector<std::string>{"2", "List", "System.Collections.Generic",
                                                     "Module Index 2"}));
        const Rows defs = s.View("tab2");
        ASSERT_EQ(defs.size(), 2u);
        EXPECT_EQ(defs[1], (std::vector<std::string>{"2", "IconList", "Ns", "1048577"}));
        const auto& t = s.pe().DotNet().tables;
        EXPECT_EQ(t.StringIndexWidth(), c.w.str);
        EXPECT_EQ(t.GuidIndexWidth(), c.w.guid);
    }
}

TEST(DotNet, CodedIndexWidthsAtTheirLimits) {
    struct Case {
        CodedIndex kind;
        int table;
        uint32_t rows;
        int width;
    };
    // 2^(16 - tag bits) rows in the largest target table make the index wide.
    const Case cases[] = {
        {CodedIndex::TypeDefOrRef, 1, 16383, 2},
        {CodedIndex::TypeDefOrRef, 1, 16384, 4},
        {CodedIndex::HasConstant, 23, 16384, 4},
        {CodedIndex::HasCustomAttribute, 43, 2047, 2},
        {CodedIndex::HasCustomAttribute, 43, 2048, 4},
        {CodedIndex::HasCustomAttribute, 14, 2048, 4},
        {CodedIndex::HasCustomAttribute, 15, 100000, 2},  // ClassLayout is no target
        {CodedIndex::HasFieldMarshal, 8, 32767, 2},
        {CodedIndex::HasFieldMarshal, 8, 32768, 4},
        {CodedIndex::HasDeclSecurity, 32, 16384, 4},
        {CodedIndex::MemberRefParent, 27, 8191, 2},
        {CodedIndex::MemberRefParent, 27, 8192, 4},
        {CodedIndex::HasSemantics, 20, 32768, 4},
        {CodedIndex::MethodDefOrRef, 10, 32768, 4},
        {CodedIndex::MemberForwarded, 4, 32768, 4},
        {CodedIndex::Implementation, 39, 16384, 4},
        {CodedIndex::CustomAttributeType, 10, 8192, 4},
        {CodedIndex::CustomAttributeType, 2, 100000, 2},  // tag 0 names no table
        {CodedIndex::ResolutionScope, 0, 16384, 4},
        {CodedIndex::ResolutionScope, 1, 16383, 2},
        {CodedIndex::TypeOrMethodDef, 6, 32768, 4},
    };
    for (const Case& c : cases) {
        RowCounts rows{};
        rows[static_cast<size_t>(c.table)] = c.rows;
        EXPECT_EQ(CodedIndexWidth(rows, c.kind), c.width)
            << "kind " << static_cast<int>(c.kind) << " table " << c.table << " rows " << c.rows;
    }
    RowCounts rows{};
    rows[4] = 65535;
    EXPECT_EQ(TableIndexWidth(rows, 4), 2);
    rows[4] = 65536;
    EXPECT_EQ(TableIndexWidth(rows, 4), 4);
}

// "#-" holds the same header and rows as "#~".
TEST(DotNet, UncompressedTableStream) {
    SmallAssembly a;
    a.tables.declared = {{3, 5}, {5, 4}};  // FieldPtr and MethodPtr tables
    Session s(a.Build("#-"));
    EXPECT_EQ(s.Children("str1"), (std::vector<std::string>{"mdtables=Tables"}));
    EXPECT_EQ(s.Children("mdtables"),
              (std::vector<std::string>{"tab0=Module (1)", "tab1=TypeRef (3)", "tab2=TypeDef (2)",
                                        "tab3=unknown 3 (5)", "tab5=unknown 5 (4)"}));
    EXPECT_EQ(s.View("tab2")[1], (std::vector<std::string>{"2", "IconList", "Ns", "1048577"}));
}

TEST(DotNet, Texts) {
    EXPECT_EQ(DotNetFlagsText(0x9), "IL ONLY / STRONGNAMESIGNED");
    EXPECT_EQ(DotNetFlagsText(0), "");
    EXPECT_EQ(DotNetFlagsText(0xFFFFFFFF),
              "IL ONLY / 32 BIT REQUIRED / STRONGNAMESIGNED / TRACKDEBUGDATA");
    // Names are UTF-8; bytes that are not show as the characters of their codes.
    const Bytes utf8{'G', 'r', 0xC3, 0xB6, 0xC3, 0x9F, 'e'};
    EXPECT_EQ(MetadataNameText(utf8), "Größe");
    const Bytes latin{'G', 'r', 0xF6, 0xDF, 'e', 0xC3};
    EXPECT_EQ(MetadataNameText(latin), "Größe\xC3\x83");

    SmallAssembly a;
    Session s(a.Build());
    EXPECT_EQ(s.pe().DotNet_Table_Name(2), "TypeDef (2)");
    EXPECT_EQ(s.pe().DotNet_Table_Name(3), "unknown 3 (0)");
    EXPECT_EQ(s.pe().DotNet_Table_Name(63), "unknown 63 (0)");
    EXPECT_EQ(s.pe().DotNet_Table_Name(64), "unknown 64");
    EXPECT_EQ(s.pe().DotNet_Stream_Name(9), "n/a");
    EXPECT_EQ(s.pe().DotNet_Stream_Size(0), 0u);
}

// ---- Damaged metadata ------------------------------------------------------------

TEST(DotNet, HeapWithoutLeadingNulStillShowsTheTree) {
    SmallAssembly a;
    a.heap.bytes[0] = 'X';
    Session s(a.Build());
    EXPECT_NE(s.ctx.tree.GetKeyNode("sections"), 0);
    EXPECT_EQ(s.View("tab0"), (Rows{{"1", "IconLib.dll"}}));
}

TEST(DotNet, CountsBeyondTheFileAreCut) {
    SmallAssembly a;
    a.root.streams.clear();
    Bytes tables = a.tables.Build();
    Put32(tables, 24 + 8, 0xFFFFFFFF);  // TypeDef rows
    a.root.streams = {{"#~", tables}, {"#Strings", a.heap.bytes}};
    Bytes md = a.root.Build();
    Put32(md, 16 + 12 + 4 + 12 + 4, 0x7FFFFFF0);  // "#Strings" size: beyond the file
    Session s(Assembly(md));
    EXPECT_EQ(s.Children("mdtables")[2], "tab2=TypeDef (4294967295)");
    const Rows defs = s.View("tab2");
    EXPECT_GT(defs.size(), 2u);
    EXPECT_LT(defs.size(), 1000u);  // as many as the file holds
    EXPECT_EQ(defs[0][1], "<Module>");
    EXPECT_EQ(s.View("tab1")[1][1], "List");
}

TEST(DotNet, MetadataOutsideEverySection) {
    SmallAssembly a;
    a.root.streams = {{"#~", a.tables.Build()}, {"#Strings", a.heap.bytes}};
    // The root then reads as zeros, not as the DOS header at file offset 0.
    Session s(Assembly(a.root.Build(), 0x90000));
    EXPECT_EQ(
        s.View("metadataheader"),
        (Rows{{"Signature", "0"}, {"Version", "0.0"}, {"Version String", ""}, {"Streams", "0"}}));
    EXPECT_TRUE(s.Children("metadataheader").empty());
    EXPECT_EQ(s.View("dotnet")[0][1], "2.5");
}

TEST(DotNet, UnterminatedStreamNameEndsAtTheEndOfTheFile) {
    MetadataRoot root;
    Bytes md = root.Build();
    Put16(md, 16 + 12 + 2, 3);  // three streams declared; one header, its name unending
    md.resize(md.size() + 8, 0);
    md.resize(md.size() + 64, 'A');
    Bytes file = Assembly(md);
    file.resize(kMetadataAt + md.size());
    Session s(file);
    EXPECT_EQ(s.pe().MetaDataHeader_StreamsCount(), 3);
    ASSERT_EQ(s.pe().DotNet().streams.size(), 1u);
    EXPECT_EQ(s.pe().DotNet_Stream_Name(1), std::string(64, 'A'));
}

}  // namespace
}  // namespace ostrel
