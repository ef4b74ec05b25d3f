#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "TestSupport.h"
#include "app/ModuleSearch.h"
#include "core/FileImage.h"
#include "core/ReadProgress.h"

namespace ostrel {
namespace {

using test::Bytes;

struct FormatCase {
    const char* what;
    Bytes bytes;
    const char* name;
    int32_t code;
};

TEST(FormatDetection, CodesOfEveryFormat) {
    Bytes res(32, 0);
    test::Put32(res, 4, 32);
    test::Put32(res, 8, 0xFFFF);
    test::Put32(res, 12, 0xFFFF);
    Bytes res_bad = res;
    res_bad[20] = 1;
    const FormatCase cases[] = {
        {"PE", test::Mz(0x80, "PE\0\0"), "a.exe", 17744},
        {"NE", test::Mz(0x80, "NE"), "a.exe", 17742},
        {"LE", test::Mz(0x80, "LE"), "a.exe", 17740},
        {"LX", test::Mz(0x80, "LX"), "a.exe", 22604},
        {"W3", test::Mz(0x80, "W3"), "a.exe", 13143},
        {"unknown signature", test::Mz(0x80, "PX"), "a.exe", 22608},
        {"FF FF signature", test::Mz(0x80, "\xFF\xFF"), "a.exe", -1},
        {"zero signature", test::Mz(0x80, std::string_view("\0\0", 2)), "a.exe", 0},
        {"lfanew 64 is not followed", test::Mz(64, "NE"), "a.exe", 23117},
        {"lfanew 65 is followed", test::Mz(65, "PE\0\0"), "a.exe", 17744},
        {"negative lfanew", test::Mz(-4), "a.exe", 23117},
        {"lfanew past the end", test::Mz(0x1000), "a.exe", 23117},
        {"signature cut by the end", test::Mz(0x1FF, "P"), "a.exe", 23117},
        {"PE header inside the DOS header", test::Mz(4, std::string_view("PE\0\0", 4), 0x100),
         "a.exe", 17744},
        {"PE header right behind the DOS header", test::Mz(64, std::string_view("PE\0\0", 4)),
         "a.exe", 17744},
        {"NE at 64 stays DOS", test::Mz(64, "NE\0\0"), "a.exe", 23117},
        {"PE without the two zero bytes", test::Mz(64, "PEXX"), "a.exe", 23117},
        {"shell link", Bytes{0x4C, 0, 0, 0}, "a.lnk", 76},
        {"ELF", Bytes{0x7F, 'E', 'X', 'X'}, "a", 1179403647},
        {"res file", res, "a.res", 90001},
        {"res extension in upper case", res, "A.RES", 90001},
        {"res file with a wrong header", res_bad, "a.res", 0},
        {"zero word, other extension", res, "a.bin", 90002},
        {"one byte", Bytes{0x4D}, "a.exe", 90002},
        {"one byte named res", Bytes{0x4D}, "a.res", 0},
        {"dot only in a folder", res, "x.res/file", 90002},
        {"anything else", Bytes{'A', 'B', 'C'}, "a.txt", 0},
    };
    for (const auto& c : cases) {
        clsFile file;
        ASSERT_TRUE(file.MapBytes(c.name, c.bytes)) << c.what;
        EXPECT_EQ(file.GetFileType(), c.code) << c.what;
    }
}

TEST(ByteView, ReadsNothingOutsideItsWindow) {
    const Bytes bytes{1, 2, 3, 4, 5, 6, 7, 8};
    const ByteView view(bytes);
    const struct {
        int64_t offset;
        std::optional<uint32_t> value;
    } reads[] = {
        {0, 0x04030201},   {4, 0x08070605},    {5, std::nullopt},
        {8, std::nullopt}, {-1, std::nullopt}, {INT64_MAX, std::nullopt},
    };
    for (const auto& r : reads)
        EXPECT_EQ(view.Read<uint32_t>(r.offset), r.value) << r.offset;
    EXPECT_EQ(view.Read<uint16_t>(6), 0x0807);
    EXPECT_EQ(view.ReadOrZero<uint16_t>(7), 0);

    // A narrower window is cut at the end and reads from its own start.
    const ByteView sub = view.Sub(6, 100);
    EXPECT_EQ(sub.Size(), 2);
    EXPECT_EQ(sub.Read<uint16_t>(0), 0x0807);
    EXPECT_FALSE(sub.Read<uint16_t>(1));
    EXPECT_TRUE(view.Sub(8, 1).Empty());
    EXPECT_TRUE(view.Sub(-1, 4).Empty());
    EXPECT_TRUE(view.Sub(2, 0).Empty());
    EXPECT_TRUE(view.Contains(0, 8));
    EXPECT_TRUE(view.Contains(8, 0));
    EXPECT_FALSE(view.Contains(1, 8));
    EXPECT_FALSE(view.Contains(4, INT64_MAX)) << "no overflow in the range test";
}

TEST(FileImage, MemoryCopyRefusesRangesOutsideTheImage) {
    clsFile file;
    char dest[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(file.MemoryCopy(dest, 0, 1), 2) << "no image yet";
    ASSERT_TRUE(file.MapBytes("a.bin", Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(file.MemoryCopy(dest, 4, 4), 0);
    EXPECT_EQ(dest[0], 5);
    std::memcpy(dest, "xxxx", 4);
    EXPECT_EQ(file.MemoryCopy(dest, 6, 4), 1);
    EXPECT_EQ(file.MemoryCopy(dest, -1, 2), 2);
    EXPECT_EQ(file.MemoryCopy(dest, 9, 0), 2);
    EXPECT_EQ(file.MemoryCopy(dest, 2, -1), 1);
    EXPECT_EQ(file.MemoryCopy(dest, 8, 0), 0) << "an empty range at the end is accepted";
    EXPECT_EQ(file.MemoryCopy(dest, 0, INT64_MAX), 1) << "no overflow in the range test";
    EXPECT_EQ(file.MemoryCopy(nullptr, 0, 4), 0);
    EXPECT_EQ(std::string(dest, 4), "xxxx") << "refused reads leave the buffer alone";
    EXPECT_EQ(file.U32(6), 0u);
    EXPECT_EQ(file.U16(6), 0x0807);
    file.Clear();
    EXPECT_EQ(file.MemoryCopy(dest, 0, 1), 2);
    EXPECT_EQ(file.FileSize(), 8) << "Clear keeps the size";
}

TEST(FileImage, ProgressFollowsAcceptedReadsOncePerPercent) {
    test::RecordingHost host;
    Progress progress(&host);
    ReadProgress observer(progress);
    clsFile file(&observer);
    ASSERT_TRUE(file.MapBytes("a.bin", Bytes(1000, 1)));
    progress.SetRange(1000);
    host.progress_calls = 0;
    for (int i = 0; i < 1000; ++i)
        file.U8(i);
    EXPECT_EQ(host.progress_calls, 100);
    EXPECT_EQ(host.progress_pos, 990);
}

TEST(FileImage, MapFileFailuresAndLimits) {
    test::TempDir dir;
    clsFile file;

    // A failed load leaves nothing of the file before it, its format neither.
    ASSERT_TRUE(file.MapFile(dir.Write("small.exe", test::Mz(0x40, "PE"))));
    EXPECT_EQ(file.GetFileType(), fmt::kPE);
    EXPECT_EQ(file.LastFailure(), LoadFailure::None);
    const struct {
        std::string path;
        LoadFailure failure;
        const char* what;
    } failures[] = {
        {(dir.Path() / "missing.exe").string(), LoadFailure::NotFound, "a missing file"},
        {dir.Path().string(), LoadFailure::NotFound, "a folder is not a file"},
        {dir.Write("empty.exe", {}), LoadFailure::Empty, "an empty file"},
    };
    for (const auto& c : failures) {
        EXPECT_FALSE(file.MapFile(c.path)) << c.what;
        EXPECT_EQ(file.LastFailure(), c.failure) << c.what;
        EXPECT_EQ(file.GetFileType(), fmt::kUnknown) << c.what;
        EXPECT_EQ(file.FileSize(), 0) << c.what;
    }

    // A sparse file one byte over the limit: the question, then the first 40,000,000 bytes.
    const std::string big = dir.Write("big.bin", {});
    ASSERT_EQ(::truncate(big.c_str(), kMaxImageSize + 1), 0);
    int asked = 0;
    EXPECT_FALSE(file.MapFile(big, [&asked] { return ++asked == 0; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(file.LastFailure(), LoadFailure::Declined);
    EXPECT_EQ(file.FileSize(), kMaxImageSize + 1) << "a declined load keeps the full length";
    EXPECT_FALSE(file.HasImage());
    EXPECT_TRUE(file.MapFile(big, [&asked] { return ++asked == 2; }));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(file.FileSize(), kMaxImageSize);
    EXPECT_EQ(file.MemoryCopy(nullptr, kMaxImageSize - 4, 4), 0);
    EXPECT_EQ(file.MemoryCopy(nullptr, kMaxImageSize - 4, 5), 1);
    file.Clear();
    EXPECT_TRUE(file.MapFile(big)) << "without a question the first part is loaded";
    EXPECT_EQ(file.FileSize(), kMaxImageSize);
}

TEST(FileImage, FactsOfALoadedFile) {
    test::TempDir dir;
    const std::string path = dir.Write(".hidden.exe", test::Mz(0x80, "PE\0\0"));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    clsFile file;
    ASSERT_TRUE(file.MapFile(path));
    EXPECT_EQ(file.Extension(), "exe");
    EXPECT_EQ(file.FilePath(), dir.Path().string() + "/");
    EXPECT_EQ(file.Attributes(), "Hidden | ReadOnly");
    EXPECT_EQ(file.NumberOfLinks(), 1u);
    EXPECT_FALSE(file.Time_LastWrite().empty());
    EXPECT_EQ(LocalTimeText(1078477623), "5.3.2004  9:7:3");  // TZ=UTC under ctest
}

TEST(ModuleSearch, IgnoresCaseBesideTheFileThenInTheSystemFolder) {
    test::TempDir dir, sys;
    const std::string path = dir.Write("app.exe", test::Mz(0x80, "PE\0\0"));
    dir.Write("Helper.DLL", {1});
    sys.Write("KERNEL32.dll", {1});
    sys.Write("noext.drv", {1});
    clsFile file;
    ModuleSearch search(file);
    search.SetSystemFolder(sys.Path().string());
    ASSERT_TRUE(file.MapFile(path));
    EXPECT_EQ(search.File_GetFullname("helper.dll"), dir.Path().string() + "/Helper.DLL");
    EXPECT_EQ(search.File_GetFullname("kernel32.dll"), sys.Path().string() + "/KERNEL32.dll");
    EXPECT_EQ(search.File_GetFullname("NOEXT"), sys.Path().string() + "/noext.drv");
    EXPECT_EQ(search.File_GetFullname("missing.dll"), "missing.dll");
    EXPECT_TRUE(search.File_isValid("Kernel32.DLL"));
    EXPECT_FALSE(search.File_isValid("missing.dll"));
    // Folders are read once per change: a module copied in later is still found.
    dir.Write("Missing.DLL", {1});
    EXPECT_EQ(search.File_GetFullname("missing.dll"), dir.Path().string() + "/Missing.DLL");
}

}  // namespace
}  // namespace ostrel
