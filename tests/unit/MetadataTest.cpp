// The metadata tables read on demand: rows of every table decoded with their
// names, flags and signatures, the heaps, the assembly identity and the managed
// resources, through small assemblies built here; and the decoder's answers to
// hostile metadata (tags and rows out of range, signatures past their blob,
// self-referencing and deeply nested types).
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "pe/DotNet.h"
#include "pe/ImageDirectories.h"
#include "pe/Metadata.h"
#include "pe/PeInfo.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;
using test::Put16;
using test::Put32;
using Rows = std::vector<std::vector<std::string>>;

void Append(Bytes& b, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A heap of NUL-terminated names.
struct Names {
    Bytes bytes{0};
    uint32_t Add(std::string_view s) {
        const auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return at;
    }
};

// A "#Blob" heap: each blob behind its compressed length.
struct Blobs {
    Bytes bytes{0};
    uint32_t Add(const Bytes& blob) {
        const auto at = static_cast<uint32_t>(bytes.size());
        const auto n = static_cast<uint32_t>(blob.size());
        if (n < 0x80) {
            bytes.push_back(static_cast<uint8_t>(n));
        } else {
            bytes.push_back(static_cast<uint8_t>(0x80 | n >> 8));
            bytes.push_back(static_cast<uint8_t>(n));
        }
        bytes.insert(bytes.end(), blob.begin(), blob.end());
        return at;
    }
};

// The widths of each written table's columns with small heaps and tables (every
// index 2 bytes), as the metadata layout fixes them.
const std::map<int, std::vector<int>> kWidths = {
    {0x00, {2, 2, 2, 2, 2}},              // Module
    {0x01, {2, 2, 2}},                    // TypeRef
    {0x02, {4, 2, 2, 2, 2, 2}},           // TypeDef
    {0x04, {2, 2, 2}},                    // Field
    {0x06, {4, 2, 2, 2, 2, 2}},           // MethodDef
    {0x08, {2, 2, 2}},                    // Param
    {0x0A, {2, 2, 2}},                    // MemberRef
    {0x1B, {2}},                          // TypeSpec
    {0x20, {4, 2, 2, 2, 2, 4, 2, 2, 2}},  // Assembly
    {0x23, {2, 2, 2, 2, 4, 2, 2, 2, 2}},  // AssemblyRef
    {0x28, {4, 4, 2, 2}},                 // ManifestResource
    {0x29, {2, 2}},                       // NestedClass
    {0x2A, {2, 2, 2, 2}},                 // GenericParam
};

// An assembly with any of the tables above: rows as column values.
struct Fixture {
    Names strings;
    Blobs blobs;
    std::map<int, std::vector<std::vector<uint32_t>>> tables;
    Bytes resources;  // the CLI header's Resources directory
    Bytes user_strings{0};

    Bytes TableStream() const {
        uint64_t valid = 0;
        for (const auto& [t, rows] : tables)
            valid |= uint64_t{1} << t;
        Bytes b(24, 0);
        b[4] = 2;
        Put32(b, 8, static_cast<uint32_t>(valid));
        Put32(b, 12, static_cast<uint32_t>(valid >> 32));
        for (const auto& [t, rows] : tables)
            Append(b, static_cast<uint32_t>(rows.size()), 4);
        for (const auto& [t, rows] : tables)
            for (const auto& row : rows)
                for (size_t c = 0; c < row.size(); ++c)
                    Append(b, row[c], kWidths.at(t)[c]);
        return b;
    }

    Bytes Build() const {
        std::vector<std::pair<std::string, Bytes>> streams = {{"#~", TableStream()},
                                                              {"#Strings", strings.bytes},
                                                              {"#US", user_strings},
                                                              {"#GUID", Bytes(16, 0x11)},
                                                              {"#Blob", blobs.bytes}};
        Bytes root(16 + 12, 0);
        Put32(root, 0, 0x424A5342);
        Put16(root, 4, 1);
        Put16(root, 6, 1);
        Put32(root, 12, 12);
        test::PutText(root, 16, "v4.0.30319");
        Append(root, 0, 2);
        Append(root, static_cast<uint32_t>(streams.size()), 2);
        size_t data = root.size();
        for (const auto& [name, bytes] : streams)
            data += 8 + (name.size() + 4) / 4 * 4;
        for (const auto& [name, bytes] : streams) {
            Append(root, static_cast<uint32_t>(data), 4);
            Append(root, static_cast<uint32_t>(bytes.size()), 4);
            test::PutText(root, root.size(), name);
            root.resize(root.size() + (name.size() + 4) / 4 * 4 - name.size(), 0);
            data += (bytes.size() + 3) / 4 * 4;
        }
        for (const auto& [name, bytes] : streams) {
            root.insert(root.end(), bytes.begin(), bytes.end());
            root.resize((root.size() + 3) / 4 * 4, 0);
        }
        PeBuilder pe;
        Bytes cli(72, 0);
        Put32(cli, 0, 72);
        Put16(cli, 4, 2);
        Put16(cli, 6, 5);
        Put32(cli, 8, PeBuilder::kDataRva + 72);
        Put32(cli, 12, static_cast<uint32_t>(root.size()));
        Put32(cli, 16, 0x20009);
        Put32(cli, 32, 0x2000);  // strong-name signature: RVA and size
        Put32(cli, 36, 0x80);
        const uint32_t cli_rva = pe.Add(cli);
        pe.Add(root);
        if (!resources.empty()) {
            const uint32_t rva = pe.Add(resources);
            Bytes& header = pe.data;
            Put32(header, cli_rva - PeBuilder::kDataRva + 24, rva);
            Put32(header, cli_rva - PeBuilder::kDataRva + 28,
                  static_cast<uint32_t>(resources.size()));
        }
        pe.SetDir(14, cli_rva, 72);
        return pe.Build();
    }
};

struct Session : test::LoadedSession {
    explicit Session(const Bytes& bytes) : LoadedSession(bytes, "test.exe") {}
    const MetadataModel& Model() { return CachedMetadataModel(*ctx.pe, ctx.file.View()); }
    NodeViewResult Result(const std::string& key) {
        const int handle = ctx.tree.GetKeyNode(key);
        EXPECT_NE(handle, 0) << "no node " << key;
        return ViewOfNode(ctx, handle);
    }
    Rows View(const std::string& key) {
        const NodeViewResult result = Result(key);
        Rows rows;
        if (result.list)
            for (size_t i = 0; i < result.list->Count(); ++i)
                rows.push_back(result.list->Row(i));
        return rows;
    }
    std::string Value(const std::string& key, const std::string& info) {
        for (const auto& row : View(key))
            if (row.size() > 1 && row[0] == info) return row[1];
        return "<no row " + info + ">";
    }
};

// Type references every fixture has: 1 System.Object, 2 System.Collections.Generic.List`1,
// 3 Outer/Inner (scope: TypeRef 4), 4 Outer.
Fixture WithTypes() {
    Fixture f;
    const uint32_t mscorlib = f.strings.Add("mscorlib");
    f.tables[0x00] = {{0, f.strings.Add("test.dll"), 1, 0, 0}};
    f.tables[0x01] = {{0x6, f.strings.Add("Object"), f.strings.Add("System")},
                      {0x6, f.strings.Add("List`1"), f.strings.Add("System.Collections.Generic")},
                      {(4u << 2) | 3, f.strings.Add("Inner"), 0},
                      {0x6, f.strings.Add("Outer"), 0}};
    f.tables[0x23] = {{4, 0, 0, 0, 0, 0, mscorlib, 0, 0}};
    return f;
}

Bytes Blob(std::initializer_list<uint8_t> bytes) {
    return Bytes(bytes);
}

// ---- Signatures -----------------------------------------------------------------------

TEST(MetadataSignature, TypesAsText) {
    Session s(WithTypes().Build());
    const MetadataModel& md = s.Model();
    struct Case {
        Bytes blob;
        const char* text;
    } cases[] = {
        {Blob({0x08}), "int"},
        {Blob({0x12, 0x05}), "System.Object"},
        {Blob({0x12, 0x0D}), "Outer/Inner"},
        {Blob({0x15, 0x12, 0x09, 0x01, 0x0E}), "System.Collections.Generic.List`1<string>"},
        {Blob({0x15, 0x11, 0x09, 0x02, 0x13, 0x00, 0x1E, 0x01}),
         "System.Collections.Generic.List`1<!0, !!1>"},
        {Blob({0x1D, 0x1D, 0x05}), "byte[][]"},
        {Blob({0x14, 0x08, 0x02, 0x01, 0x03, 0x00}), "int[3,]"},
        {Blob({0x14, 0x08, 0x02, 0x01, 0x04, 0x01, 0x7D}), "int[-2..1,]"},
        {Blob({0x0F, 0x01}), "void*"},
        {Blob({0x10, 0x18}), "ref nint"},
        {Blob({0x1F, 0x05, 0x08}), "int modreq(System.Object)"},
        {Blob({0x20, 0x05, 0x0F, 0x08}), "int* modopt(System.Object)"},
        {Blob({0x1B, 0x00, 0x02, 0x01, 0x08, 0x0E}), "delegate*<int, string, void>"},
        {Blob({0x1B, 0x02, 0x00, 0x08}), "delegate* unmanaged[Stdcall]<int>"},
        {Blob({0x16}), "TypedReference"},
    };
    for (const Case& c : cases) {
        const SignatureText t = md.TypeSignature(c.blob);
        EXPECT_TRUE(t.Ok()) << c.text << ": " << t.error;
        EXPECT_EQ(t.text, c.text);
    }
}

TEST(MetadataSignature, MembersAsText) {
    Session s(WithTypes().Build());
    const MetadataModel& md = s.Model();
    EXPECT_EQ(
        md.MethodSignature(Blob({0x20, 0x02, 0x01, 0x0E, 0x1D, 0x08}), "Run", {"name", ""}).text,
        "void Run(string name, int[])");
    EXPECT_EQ(
        md.MethodSignature(Blob({0x10, 0x01, 0x01, 0x1E, 0x00, 0x1E, 0x00}), "Id", {}, {}, {"T"})
            .text,
        "static T Id<T>(T)");
    EXPECT_EQ(md.MethodSignature(Blob({0x05, 0x02, 0x01, 0x08, 0x41, 0x0E}), "Log").text,
              "static void Log(int, ..., string)");
    EXPECT_EQ(md.FieldSignature(Blob({0x06, 0x12, 0x05})).text, "System.Object");
    EXPECT_EQ(md.MemberSignature(Blob({0x06, 0x08}), "count").text, "int");
    EXPECT_EQ(md.MemberSignature(Blob({0x20, 0x00, 0x01}), ".ctor").text, "void .ctor()");
    EXPECT_EQ(md.PropertySignature(Blob({0x28, 0x01, 0x08, 0x08}), "Item").text, "int Item[int]");
    EXPECT_EQ(md.StandAloneSignature(Blob({0x07, 0x02, 0x45, 0x10, 0x08, 0x1C})).text,
              "locals(pinned ref int, object)");
    EXPECT_EQ(md.MethodSpecSignature(Blob({0x0A, 0x02, 0x0E, 0x12, 0x05})).text,
              "<string, System.Object>");
}

TEST(MetadataSignature, HostileBlobsEndWithAReason) {
    Fixture f = WithTypes();
    // TypeSpec 1 names itself as its generic argument; TypeSpec 2 has 200 arguments
    // that are each TypeSpec 2 again.
    Bytes wide = {0x15, 0x12, 0x05, 0x80, 0xC8};  // 200 arguments
    for (int i = 0; i < 200; ++i)
        wide.insert(wide.end(), {0x12, 0x0A});
    f.tables[0x1B] = {{f.blobs.Add({0x15, 0x12, 0x05, 0x01, 0x12, 0x06})}, {f.blobs.Add(wide)}};
    Session s(f.Build());
    const MetadataModel& md = s.Model();
    struct Case {
        Bytes blob;
        const char* error;
    } cases[] = {
        {Blob({0x06, 0x1D}), "runs past the end of its 2 bytes"},
        {Blob({0x06}), "runs past the end of its 1 bytes"},
        {Blob({0x00}), "starts with 0x00, not a field's 0x06"},
        // A TypeDefOrRef tag of 3 names no table.
        {Blob({0x06, 0x12, 0x07}), "coded index tag 3 names no type table"},
        // More generic arguments than bytes left.
        {Blob({0x06, 0x15, 0x12, 0x05, 0xBF, 0xFF}),
         "declares 16383 elements in its 0 remaining bytes"},
        {Blob({0x06, 0x14, 0x08, 0x00}), "array of rank 0"},
        {Blob({0x06, 0x99}), "element type 0x99 is not a type"},
        {Blob({0x06, 0xFF}), "element type 0xFF is not a type"},
        {Blob({0x06, 0x15, 0x12, 0x05, 0xE0}), "byte 0xE0 starts no compressed integer"},
        // TypeSpec 1 refers to itself.
        {Blob({0x06, 0x12, 0x06}), "nested deeper than 32"},
    };
    for (const Case& c : cases) {
        const SignatureText t = md.FieldSignature(c.blob);
        EXPECT_EQ(t.error, c.error) << t.text;
    }
    // A chain of array types deeper than the cap.
    Bytes deep(100, 0x1D);
    deep.insert(deep.begin(), 0x06);
    deep.push_back(0x08);
    EXPECT_EQ(md.FieldSignature(deep).error, "nested deeper than 32");
    // Each of 200 arguments expands to 200 more: the element count stops it at once.
    const auto start = std::chrono::steady_clock::now();
    const SignatureText wide_text = md.FieldSignature(Blob({0x06, 0x12, 0x0A}));
    EXPECT_FALSE(wide_text.Ok());
    EXPECT_LE(wide_text.text.size(), MetadataModel::kMaxText);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(md.MethodSignature(Blob({}), "x").error, "runs past the end of its 0 bytes");
    // Two parameters declared, one present.
    EXPECT_EQ(md.MethodSignature(Blob({0x00, 0x02, 0x01, 0x08}), "x").Display(),
              "invalid signature (runs past the end of its 4 bytes)");
}

// ---- Tables ---------------------------------------------------------------------------

// A type with two methods and a field; the second method has named parameters and
// a generic parameter; a MemberRef whose parent has a tag out of range, one past
// the TypeRef rows, and a blob index past the heap.
Fixture WithMembers() {
    Fixture f = WithTypes();
    const uint32_t run = f.strings.Add("Run");
    f.tables[0x02] = {{0, f.strings.Add("<Module>"), 0, 0, 1, 1},
                      {0x100101, f.strings.Add("Program"), f.strings.Add("App"), 0x5, 1, 1},
                      {0x2, f.strings.Add("Nested"), 0, 0x5, 2, 3}};
    f.tables[0x29] = {{3, 2}};
    f.tables[0x04] = {{0x14, f.strings.Add("count"), f.blobs.Add({0x06, 0x08})},
                      {0x1, f.strings.Add("item"), f.blobs.Add({0x06, 0x13, 0x00})}};
    f.tables[0x06] = {
        {0x2050, 0, 0x96, f.strings.Add("Main"), f.blobs.Add({0x00, 0x00, 0x01}), 1},
        {0x2060, 0x80, 0x86, run, f.blobs.Add({0x30, 0x01, 0x02, 0x01, 0x0E, 0x1E, 0x00}), 1},
        {0, 0, 0x5C6, f.strings.Add("Abstract"), f.blobs.Add({0x20, 0x00, 0x08}), 4}};
    // Return value (sequence 0), then the parameters, the second one "out".
    f.tables[0x08] = {{0, 0, 0}, {0, 1, f.strings.Add("text")}, {2, 2, f.strings.Add("value")}};
    f.tables[0x2A] = {{0, 0, (2u << 1) | 1, f.strings.Add("T")},
                      {0, 0, 3u << 1, f.strings.Add("U")}};
    f.tables[0x0A] = {{(1u << 3) | 5, f.strings.Add("Bad"), f.blobs.Add({0x20, 0x00, 0x01})},
                      {(99u << 3) | 1, f.strings.Add("Far"), f.blobs.Add({0x06, 0x08})},
                      {(1u << 3) | 1, f.strings.Add("ToString"), 0xFFF0}};
    return f;
}

TEST(MetadataTables, RowsDecodedWithNamesFlagsAndSignatures) {
    Session s(WithMembers().Build());
    EXPECT_EQ(
        s.View("mdtable6"),
        (Rows{{"1", "0x00002050", "0x0000 (IL | Managed)", "0x0096 (Public | Static | HideBySig)",
               "Main", "static void Main()", "Param #1", "App.Program"},
              {"2", "0x00002060", "0x0080 (IL | Managed | PreserveSig)",
               "0x0086 (Public | HideBySig)", "Run", "void Run<T>(string text, T value)",
               "Param #1", "App.Program"},
              {"3", "0x00000000", "0x0000 (IL | Managed)",
               "0x05C6 (Public | NewSlot | Virtual | HideBySig | Abstract)", "Abstract",
               "int Abstract()", "Param #4", "App.Program/Nested"}}));
    EXPECT_EQ(s.View("mdtable4"),
              (Rows{{"1", "0x0014 (Family | Static)", "count", "int", "App.Program"},
                    {"2", "0x0001 (Private)", "item", "U", "App.Program/Nested"}}));
    EXPECT_EQ(s.View("mdtable8")[2], (std::vector<std::string>{"3", "0x0002 (Out)", "2", "value"}));
    EXPECT_EQ(
        s.View("mdtable2")[1],
        (std::vector<std::string>{"2", "0x00100101 (Public | Sealed | BeforeFieldInit)", "Program",
                                  "App", "TypeRef System.Object", "Field #1", "MethodDef #1"}));
    EXPECT_EQ(s.View("mdtable2")[2][2], "Nested");
    EXPECT_EQ(s.View("mdtable1")[2], (std::vector<std::string>{"3", "TypeRef Outer", "Inner", ""}));
    // A tag out of range, a row past the table, a blob index outside the heap.
    EXPECT_EQ(s.View("mdtable10"),
              (Rows{{"1", "bad tag 5 (row 1)", "Bad", "void Bad()"},
                    {"2", "TypeRef #99 (past its 4 rows)", "Far", "int"},
                    {"3", "TypeRef System.Object", "ToString",
                     "invalid signature (blob index 0xFFF0 is outside the heap)"}}));
    EXPECT_EQ(s.Model().IndexText(mdtable::kMethodDef, 2), "MethodDef App.Program::Run");
    EXPECT_EQ(s.Model().IndexText(mdtable::kMemberRef, 3), "MemberRef System.Object::ToString");
}

TEST(MetadataTables, TreeReadsCountsOnlyAndListsEveryTable) {
    Session s(WithMembers().Build());
    const auto children = s.Children("dotnet");
    ASSERT_GE(children.size(), 6u);
    EXPECT_EQ(children[0], "metadataheader=MetaData Header");
    EXPECT_EQ(children[1], "metadatatables=Metadata Tables (10)");
    EXPECT_EQ(s.Children("metadatatables")[4], "mdtable6=MethodDef (3)");
    EXPECT_FALSE(s.ctx.pe->DirectoryCache().metadata) << "the tree was built without reading rows";
    const Rows overview = s.View("metadatatables");
    ASSERT_EQ(overview.size(), 10u);
    EXPECT_EQ(overview[4][1], "MethodDef");
    EXPECT_EQ(overview[4][4], "14");
    EXPECT_EQ(overview[4][6],
              "RVA: u4 (4), ImplFlags: u2 (2), Flags: u2 (2), Name: string (2), Signature: "
              "blob (2), ParamList: Param (2)");
}

TEST(MetadataTables, RowsBeyondTheStreamAreNotRead) {
    Fixture f = WithTypes();
    Bytes b = f.Build();
    // Declare 1000 TypeRef rows: the stream holds 4.
    Session probe(b);
    const int64_t counts = probe.ctx.pe->DotNet().tables.RowsOffset() - 4 * 3;
    Put32(b, static_cast<size_t>(counts + 4), 1000);
    Session s(b);
    EXPECT_EQ(s.Model().Table(mdtable::kTypeRef).declared_rows, 1000u);
    EXPECT_LT(s.Model().Rows(mdtable::kTypeRef), 1000u);
    EXPECT_EQ(s.View("mdtable1").size(), s.Model().Rows(mdtable::kTypeRef));
    bool noted = false;
    for (const Diagnostic& d : s.ctx.diagnostics.Entries())
        noted |= d.text.starts_with("Metadata table TypeRef: 1000 rows declared, " +
                                    std::to_string(s.Model().Rows(mdtable::kTypeRef)) + " lie");
    EXPECT_TRUE(noted) << "the load records the rows it cannot read";
}

// ---- Assembly, references, resources, heaps ------------------------------------------

TEST(MetadataAssembly, IdentityReferencesAndResources) {
    Fixture f = WithTypes();
    // The standard public key, whose token is well known.
    const Bytes ecma_key = {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    f.tables[0x20] = {{0x8004, 1, 2, 3, 4, 1, f.blobs.Add(ecma_key), f.strings.Add("Test"), 0}};
    f.tables[0x23] = {
        {4, 0, 0, 0, 0, f.blobs.Add({0xB7, 0x7A, 0x5C, 0x56, 0x19, 0x34, 0xE0, 0x89}),
         f.strings.Add("mscorlib"), 0, 0},
        {1, 0, 0, 0, 1, f.blobs.Add(ecma_key), f.strings.Add("Keyed"), f.strings.Add("de"), 0}};
    f.resources = {3, 0, 0, 0, 'a', 'b', 'c', 0, 9, 0, 0, 0, 'x'};
    f.tables[0x28] = {{0, 1, f.strings.Add("one.txt"), 0},
                      {8, 2, f.strings.Add("cut.bin"), 0},
                      {0, 1, f.strings.Add("elsewhere"), (1u << 2) | 1},
                      {0x1000, 1, f.strings.Add("far"), 0}};
    Session s(f.Build());
    EXPECT_EQ(s.Value("assembly", "Name"), "Test");
    EXPECT_EQ(s.Value("assembly", "Version"), "1.2.3.4");
    EXPECT_EQ(s.Value("assembly", "Culture"), "neutral");
    EXPECT_EQ(s.Value("assembly", "Hash Algorithm"), "0x00008004 (SHA1)");
    EXPECT_EQ(s.Value("assembly", "Public Key Token"), "b77a5c561934e089");
    EXPECT_EQ(s.Value("assembly", "Metadata Version"), "v4.0.30319");
    EXPECT_EQ(s.Value("assembly", "CLI Flags"),
              "0x00020009 (ILONLY | STRONGNAMESIGNED | 32BITPREFERRED)");
    EXPECT_EQ(s.Value("assembly", "Strong-Name Signature RVA"), "0x2000");
    EXPECT_EQ(s.Value("assembly", "Strong-Name Signature Size"), "128");
    EXPECT_EQ(s.Value("assembly", "Strong-Name Signature File Offset"), "0x600");

    const Rows refs = s.View("assemblyrefs");
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0][1], "mscorlib");
    EXPECT_EQ(refs[0][2], "4.0.0.0");
    EXPECT_EQ(refs[0][4], "b77a5c561934e089");
    EXPECT_EQ(refs[1][3], "de");
    EXPECT_EQ(refs[1][4], "b77a5c561934e089") << "the token of a full key is computed";

    EXPECT_EQ(s.Children("manifestresources"),
              (std::vector<std::string>{"mres1=one.txt", "mres2=cut.bin", "mres3=elsewhere",
                                        "mres4=far"}));
    const Rows list = s.View("manifestresources");
    EXPECT_EQ(list[0][3], "3");
    EXPECT_EQ(list[1][3], "9 (1 present)");
    EXPECT_EQ(list[2][3], "in another file");
    EXPECT_EQ(list[2][5], "AssemblyRef mscorlib");
    EXPECT_EQ(list[3][3], "n/a");
    // Each resource's bytes in the hex pane: cut to the directory.
    auto hex = [&s](const std::string& key) {
        const NodeViewResult result = s.Result(key);
        return result.hex ? std::string(result.hex->begin(), result.hex->end()) : "<none>";
    };
    EXPECT_EQ(hex("mres1"), "abc");
    EXPECT_EQ(hex("mres2"), "x");
    EXPECT_EQ(hex("mres3"), "<none>");
}

TEST(MetadataHeaps, UserStringsGuidsAndBlobs) {
    Fixture f = WithTypes();
    f.user_strings = {0, 11, 'H', 0, 'i', 0, '!', 0, 0xE9, 0, 0x3C, 0xD8, 1, 0x05};
    f.blobs.Add({1, 2, 3});
    Session s(f.Build());
    const Rows us = s.View("usheap");
    ASSERT_EQ(us.size(), 2u);
    EXPECT_EQ(us[0], (std::vector<std::string>{"0x1", "11", "Hi!\xC3\xA9\xEF\xBF\xBD"}));
    EXPECT_EQ(us[1][2], "… (cut short)");
    EXPECT_EQ(s.View("guidheap"), (Rows{{"1", "0x0", "{11111111-1111-1111-1111-111111111111}"}}));
    const Rows blobs = s.View("blobheap");
    ASSERT_FALSE(blobs.empty());
    EXPECT_EQ(blobs.back(), (std::vector<std::string>{"0x1", "3", "01 02 03"}));
}

}  // namespace
}  // namespace ostrel
