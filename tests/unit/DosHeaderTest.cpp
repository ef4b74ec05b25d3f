#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/DetailList.h"
#include "core/DosHeader.h"
#include "core/FileImage.h"
#include "formats/FormatViews.h"

namespace ostrel {
namespace {

TEST(DosHeader, FieldTextsAndTheHeaderView) {
    test::Bytes b = test::Mz(0x80, "PE\0\0");
    test::Put16(b, 0x02, 0x90);
    test::Put16(b, 0x12, 0xFFFF);
    test::Put16(b, 0x0C, 0x8000);
    b[0x1C] = 0x0A;
    b[0x3B] = 0x01;
    clsDOS dos;
    clsFile file;
    ASSERT_TRUE(file.MapBytes("a.exe", b));
    dos.Refresh(file);
    EXPECT_EQ(dos.NewHeaderOffset(), 0x80);
    EXPECT_EQ(dos.e_cblp(), "0x90");
    EXPECT_EQ(dos.Checksum(), "0xFFFF");
    EXPECT_EQ(dos.e_maxalloc(), "0x8000");
    EXPECT_EQ(dos.e_cp(), "0x0");
    EXPECT_EQ(dos.e_res(), "0xA0000000");
    EXPECT_EQ(dos.e_res2(), "0x00000000000000000001");

    DetailList list;
    FillDosHeaderView(list, dos, file.GetFileType(), file.FileSize());
    ASSERT_EQ(list.Count(), 19u);
    EXPECT_EQ(list.RowText(0), "Checksum\t0xFFFF");
    EXPECT_EQ(list.RowText(1), "Magic\tPE - Portable Executable");
    EXPECT_EQ(list.RowText(2), "Offset To Next Header\t0x80");
    EXPECT_EQ(list.RowText(18), "e_res2\t0x00000000000000000001");
    EXPECT_EQ(list.Columns()[0].caption, "Info");
    EXPECT_EQ(list.Columns()[1].width, 400);

    // Every row names the header bytes it shows, and sorting keeps them with it.
    list.Sort(0, false);
    const struct {
        const char* info;
        ByteRange range;
    } fields[] = {
        {"Checksum", {0x12, 2}},  {"Magic", {0, 2}},      {"Offset To Next Header", {0x3C, 4}},
        {"e_cblp", {0x02, 2}},    {"e_res", {0x1C, 8}},   {"e_res2", {0x28, 20}},
        {"e_oeminfo", {0x26, 2}}, {"e_lfarlc", {0x18, 2}}};
    for (const auto& field : fields) {
        bool found = false;
        for (size_t r = 0; r < list.Count(); ++r) {
            if (list.ItemText(r) != field.info) continue;
            found = true;
            EXPECT_EQ(list.Ranges(r), std::vector<ByteRange>{field.range}) << field.info;
        }
        EXPECT_TRUE(found) << field.info;
    }
}

TEST(DosHeader, FieldsPastTheEndOfTheFileNameNoBytes) {
    // A file that ends inside e_lfanew: the field reads as zero and names nothing,
    // the fields before it keep their bytes.
    test::Bytes b = test::Mz(0x40);
    b.resize(0x3D);
    clsDOS dos;
    clsFile file;
    ASSERT_TRUE(file.MapBytes("a.exe", b));
    dos.Refresh(file);
    DetailList list;
    FillDosHeaderView(list, dos, file.GetFileType(), file.FileSize());
    ASSERT_EQ(list.ItemText(2), "Offset To Next Header");
    EXPECT_TRUE(list.Ranges(2).empty());
    ASSERT_EQ(list.ItemText(18), "e_res2");
    EXPECT_EQ(list.Ranges(18), (std::vector<ByteRange>{{0x28, 20}}));
}

TEST(DosHeader, MarkersInTheReservedWords) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view res;
        std::string_view res2;
        const char* expected;
    } cases[] = {
        {"", "", ""},
        {"AB", "CD", "ABCD"},
        {"LZ91", "", "LZ compressed"},
        {"LZ91", "\0\0\0\0\0\0\0\0Inno"sv, "Inno Setup"},
    };
    for (const auto& c : cases) {
        test::Bytes b = test::Mz(0x40);
        test::PutText(b, 0x1C, c.res);
        test::PutText(b, 0x28, c.res2);
        clsDOS dos;
        clsFile file;
        ASSERT_TRUE(file.MapBytes("a.exe", b));
        dos.Refresh(file);
        EXPECT_EQ(dos.MagicSpezDescription(), c.expected) << c.res << c.expected;
    }
}

TEST(DosHeader, AShortOrForeignFileNeverShowsThePreviousHeader) {
    clsDOS dos;
    clsFile file;
    test::Bytes full = test::Mz(0x80, "PE\0\0");
    test::Put16(full, 0x02, 0x1234);
    ASSERT_TRUE(file.MapBytes("a.exe", full));
    dos.Refresh(file);
    EXPECT_EQ(dos.e_cblp(), "0x1234");
    // Thirty bytes of MZ header: what is there is shown, the rest reads as zero.
    test::Bytes shortfile(30, 0);
    test::PutText(shortfile, 0, "MZ");
    test::Put16(shortfile, 0x04, 0x7);
    ASSERT_TRUE(file.MapBytes("b.exe", shortfile));
    dos.Refresh(file);
    EXPECT_EQ(file.GetFileType(), 23117);
    EXPECT_EQ(dos.e_cblp(), "0x0");
    EXPECT_EQ(dos.e_cp(), "0x7");
    ASSERT_TRUE(file.MapBytes("a.exe", full));
    dos.Refresh(file);
    ASSERT_TRUE(file.MapBytes("c.lnk", test::Bytes{0x4C, 0, 0, 0}));
    dos.Refresh(file);
    EXPECT_EQ(dos.e_cblp(), "0x0");
}

}  // namespace
}  // namespace ostrel
