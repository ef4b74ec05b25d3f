#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/AnsiText.h"
#include "core/Helpers.h"
#include "core/LittleEndian.h"
#include "core/NameTables.h"
#include "core/SizeText.h"

namespace ostrel {
namespace {

TEST(Helpers, FormatNames) {
    EXPECT_EQ(FormatName(17744), "PE - Portable Executable");
    EXPECT_EQ(FormatName(267), "PE32 - Portable Executable 32bit");
    EXPECT_EQ(FormatName(267, true), "PE32 .Net Assembly");
    EXPECT_EQ(FormatName(523), "PE32+(PE64) - Portable Executable 64bit");
    EXPECT_EQ(FormatName(17791), "Linux ELF");
    EXPECT_EQ(FormatName(1179403647), "Linux ELF");
    EXPECT_EQ(FormatName(23117), "DOS executable");
    for (int64_t code : {0, 76, 13143, 90001, 90002, -1})
        EXPECT_EQ(FormatName(code), "<unknown>");
}

TEST(Helpers, TextHelpers) {
    EXPECT_EQ(PadZeros("1A2", 2), "A2");
    EXPECT_EQ(PadZeros("F", 4), "000F");
    EXPECT_EQ(CutAtNull(std::string_view("ab\0cd", 5)), "ab");
    EXPECT_EQ(FindLast("C:\\a\\b", "\\"), 5u);
    EXPECT_EQ(FindLast("C:\\a\\b", "\\", 4), 3u);
    EXPECT_EQ(FindLast("abc", "x"), 0u);
    EXPECT_EQ(FindLast("a.b.c", ".", 3), 2u);
    EXPECT_EQ(ReplaceAllText("aXbxc", "x", "xx", true), "axxbxxc");
    EXPECT_EQ(ReplaceAllText("aXbxc", "x", "-", false), "aXb-c");
    EXPECT_EQ(ReplaceAllText("", "x", "-"), "");
    EXPECT_EQ(ReplaceAllText("aaaa", "aa", "a", false), "aa");  // never inside a replacement
    // Many matches in one long text (a string table line of newlines): one pass.
    const std::string lines(200000, '\n');
    EXPECT_EQ(ReplaceAllText(lines, "\n", "\r\n\t").size(), 3 * lines.size());
}

TEST(Helpers, EightBitAndUtf16Texts) {
    const test::Bytes bytes = {'a', 'b', 0xE4, 0, 'z'};
    int n = 0;
    EXPECT_EQ(AnsiTextAt(bytes, 0, n), "ab\xC3\xA4");
    EXPECT_EQ(n, 3);
    n = 5;
    EXPECT_EQ(AnsiTextAt(bytes, 0, n), std::string("ab\xC3\xA4\0\0", 6));
    n = 2;
    EXPECT_EQ(AnsiTextAt(bytes, 0, n), "ab");
    n = 0;
    EXPECT_EQ(AnsiTextAt(bytes, 99, n), "") << "an offset past the end reads nothing";

    EXPECT_EQ(TextFromAnsiBytes(test::Bytes{' ', 'h', 'i', ' ', 0, 'x'}), "hi");
    EXPECT_EQ(TextFromAnsiBytes(test::Bytes{0x80, 'x'}),
              "\xE2\x82\xAC"
              "x")
        << "Windows-1252 euro sign";
    EXPECT_EQ(TextFromAnsiBytes(test::Bytes{'x'}), "");

    const test::Bytes utf16 = {'A', 0, 'B', 0, 'C', 0, ' ', 0};
    EXPECT_EQ(TextFromUnicodeBytes(utf16, 6), "ABC");
    EXPECT_EQ(TextFromUnicodeBytes(utf16, 5), "AB");
    EXPECT_EQ(TextFromUnicodeBytes(test::Bytes{0x3A, 0x04, 'x', 0}, 4),
              "\xD0\xBA"
              "x");
    EXPECT_EQ(TextFromUnicodeBytes(test::Bytes{0, 0, 'A', 0}, 4), "");
    EXPECT_EQ(TextFromUnicodeBytes(utf16, 0), "");
    EXPECT_EQ(TextFromUnicodeBytes(utf16, 100), "ABC") << "never reads past the buffer";

    AnsiCodec cyrillic("1251");
    EXPECT_EQ(cyrillic.Decode(test::Bytes{0xC0}), "\xD0\x90");
    AnsiCodec japanese("932");
    EXPECT_EQ(japanese.Decode(test::Bytes{0x82, 0xA0}), "\xE3\x81\x82");
    AnsiCodec fallback("no-such-code-page");
    EXPECT_EQ(fallback.Name(), "windows-1252");
}

TEST(Helpers, FlagsAndBinaryDigits) {
    uint32_t value = 0x0B;
    EXPECT_TRUE(TestFlag(value, 0x02));
    EXPECT_EQ(value, 0x09u);
    EXPECT_FALSE(TestFlag(value, 0x04));
    EXPECT_EQ(value, 0x09u);
    EXPECT_EQ(BinaryText(5, 8), "00000101");
    EXPECT_EQ(BinaryText(0, 8), "00000000");
    EXPECT_EQ(BinaryText(0x1FF, 8), "111111111");
    EXPECT_EQ(ReverseEight("00000101"), "10100000");
    EXPECT_EQ(ReverseEight("101"), "101");
}

TEST(NameTables, VersionBlockNames) {
    EXPECT_EQ(FileFlagsText(0), "");
    EXPECT_EQ(FileFlagsText(0x09), "Debug / Private Build");
    EXPECT_EQ(FileFlagsText(0x3F),
              "Debug / Prerelease / Patched / Private Build / Infoinferred / Special Build");
    EXPECT_EQ(FileFlagsText(0x40), "");
    EXPECT_EQ(FileTypeText(2), "Dynamic Link Library (DLL)");
    EXPECT_EQ(FileTypeText(0), "Unknown (0x0)");
    EXPECT_EQ(FileTypeText(6), "Unknown (0x6)");
    EXPECT_EQ(FileOSText(0x40004), "NT_Win 32");
    EXPECT_EQ(FileOSText(0x40000), "NT");
    EXPECT_EQ(FileOSText(0x12345), "Unknown (0x12345)");
    EXPECT_EQ(FileSubtypeText(5, 42), "Device ID: 42");
    EXPECT_EQ(FileSubtypeText(4, 3), "TrueType Font");
    EXPECT_EQ(FileSubtypeText(4, 9), "Unknown Font Type");
    EXPECT_EQ(FileSubtypeText(3, 12), "Versioned Printer Driver");
    EXPECT_EQ(FileSubtypeText(3, 13), "Unknown (0xD)");
}

TEST(NameTables, CodePagesAndLanguages) {
    EXPECT_EQ(CodePageText(1252), "Windows 3.1 ANSI Latin 1; Western European (Windows)");
    EXPECT_EQ(CodePageText(1201), "Unicode (UTF-16)");
    EXPECT_EQ(CodePageText(1234), "<unknown> 0x4D2");
    EXPECT_EQ(LanguageText(1031), "German (Germany)");
    EXPECT_EQ(LanguageText(1033), "English (United States)");
    EXPECT_EQ(LanguageText(0), "Language Neutral");
    EXPECT_EQ(LanguageText(1049), "Russian (Russia)");
    EXPECT_EQ(LanguageText(0x0804), "Chinese (Simplified, China)");
    EXPECT_EQ(LanguageText(0xFFFF), "");
    EXPECT_EQ(LanguageText(0x10409), "");
}

TEST(SizeText, LimitsAndLocales) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0.0 Bytes"},          {512, "512.0 Bytes"},  {1023, "1,023.0 Bytes"},
        {1024, "1.0 kB"},          {1536, "1.5 kB"},      {1048575, "1,024.0 kB"},
        {3145728, "3.0 MB"},       {40000000, "38.1 MB"}, {1LL << 30, "1.0 GB"},
        {5LL << 40, "5,120.0 GB"}, {-5, "-5.0 Bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeText(c.value), c.text) << c.value;
    NumberFormat german{",", ".", 3};
    EXPECT_EQ(SizeText(1023, german), "1.023,0 Bytes");
    NumberFormat plain{".", "", 0};
    EXPECT_EQ(SizeText(1048575, plain), "1024.0 kB");
}

}  // namespace
}  // namespace ostrel

#include "resources/HexDump.h"

namespace ostrel {
namespace {

TEST(HexDump, RowsOffsetsAndCharacters) {
    const test::Bytes bytes = {0x41, 0, 0x0A, 0xE4, 0x7F, 0x80, 0x20, 0x7E, 1,  2,
                               3,    4, 5,    6,    7,    8,    9,    10,   11, 12};
    EXPECT_EQ(HexRowCount(20), 2);
    EXPECT_EQ(HexRowCount(16), 1);
    EXPECT_EQ(HexRowCount(0), 0);
    EXPECT_EQ(HexRowOffsetText(1), "0000000010");
    EXPECT_EQ(HexRowOffsetText(31999), "000007CFF0");
    EXPECT_EQ(HexRowOffsetText(62500), "00000F4240") << "rows past 32000 stay reachable";
    EXPECT_EQ(HexByteText(0x0A), "0A");
    EXPECT_EQ(HexCharText(0x41), "A");
    EXPECT_EQ(HexCharText(0), ".");
    EXPECT_EQ(HexCharText(0xE4), "\xC3\xA4");
    EXPECT_EQ(HexRowText(bytes, 1),
              "0000000010  09 0A 0B 0C                                      ....");
    EXPECT_EQ(HexRowText(bytes, 2), "");
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

TEST(LittleEndian, ReadsOnlyWhatFits) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF};
    EXPECT_EQ(Le16(bytes), 0x0201);
    EXPECT_EQ(Le32(bytes, 1), 0x05040302u);
    EXPECT_EQ(Le64(bytes), 0x0807060504030201u);
    EXPECT_EQ(Le8(bytes, 8), 0xFF);
    // Reads that run past the end, or start there, give nothing.
    const std::pair<size_t, size_t> misses[] = {{8, 2}, {6, 4}, {2, 8}, {9, 1}, {SIZE_MAX, 1}};
    for (const auto& [at, width] : misses) {
        const bool read = width == 1   ? ReadLe<uint8_t>(bytes, at).has_value()
                          : width == 2 ? ReadLe<uint16_t>(bytes, at).has_value()
                          : width == 4 ? ReadLe<uint32_t>(bytes, at).has_value()
                                       : ReadLe<uint64_t>(bytes, at).has_value();
        EXPECT_FALSE(read) << at << " " << width;
    }
    EXPECT_EQ(Le32(bytes, 6), 0u);
    EXPECT_EQ(ReadLe<uint16_t>(bytes, 7), uint16_t{0xFF08});
}

}  // namespace
}  // namespace ostrel
