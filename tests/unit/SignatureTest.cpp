// The signature database: sigs.dat, matching and the import of signature text files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "TestSupport.h"
#include "signatures/PESignature.h"
#include "signatures/SignatureImport.h"
#include "signatures/SignaturePattern.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::RecordingHost;
using test::TempDir;

// Reads the whole file as raw bytes; binary mode keeps line endings untranslated.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Lists the entries as name and signature pairs in database order, positions 1 to Count.
std::vector<std::pair<std::string, std::string>> Entries(const clsPESignature& db) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 1; i <= db.Count(); ++i) {
        std::string name, sig;
        db.GetInfo(i, name, sig);
        out.emplace_back(name, sig);
    }
    return out;
}

// Sorted file names of a folder, so a check for a leftover temporary file does not depend on
// directory order.
std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// 510 characters: `start`, then a filler of "90" bytes.
std::string EntryTextOf(std::string_view start) {
    // Builds the 510-character text a match is tried against: "558BEC" gets 252 copies of "90"; an
    // odd start such as "558" overshoots to 511 and substr cuts it back to 510, as it does any
    // start longer than 510.
    std::string text(start);
    while (text.size() < 510)
        text += "90";
    return text.substr(0, 510);
}

// ---- sigs.dat

TEST(SignatureFile, StoresTheExampleRecordAndReadsItBack) {
    // sigs.dat holds a 4-byte little-endian count, then per record a 2-byte length with the name
    // bytes and a 2-byte length with the signature bytes: count 1, length 3 for "ABC", length 6
    // for "558BEC", 17 bytes in all.
    TempDir dir;
    const std::string path = (dir.Path() / "sigs.dat").string();
    clsPESignature db;
    db.AddSignature("ABC", "558BEC");
    ASSERT_TRUE(db.Save(path));
    EXPECT_EQ(ReadAll(path), (Bytes{0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x41, 0x42, 0x43, 0x06,
                                    0x00, 0x35, 0x35, 0x38, 0x42, 0x45, 0x43}));
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"sigs.dat"});  // no temporary left

    clsPESignature loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(Entries(loaded), (decltype(Entries(loaded)){{"ABC", "558BEC"}}));
    EXPECT_EQ(loaded.GetCompiler(EntryTextOf("558BEC")), "ABC");
}

// Texts are written in Windows-1252, not UTF-8, and read back unchanged; empty texts, duplicates
// and pattern characters keep their order.
TEST(SignatureFile, RoundTripKeepsOrderTextsAndSize) {
    TempDir dir;
    const std::string path = (dir.Path() / "sigs.dat").string();
    clsPESignature db;
    db.AddSignature("Caf\u00e9 \u2122 \u20ac 1.0 -> [x] / y", "55??EC");
    db.AddSignature("", "");
    db.AddSignature("UPX", "60BE????????8DBE");
    db.AddSignature("UPX", "60BE????????8DBE");  // duplicates are kept
    db.AddSignature("odd", "5*[!0-3]#");
    ASSERT_TRUE(db.Save(path));
    // Windows-1252: e-acute, the trade mark sign and the euro sign are one byte each.
    size_t expected = 4;
    // Each record adds its two 2-byte lengths plus its text bytes to the 4-byte count.
    for (const auto& [name, sig] : Entries(db))
        expected += 4 + name.size() + sig.size();
    expected -= 1 + 2 + 2;  // they take 2, 3 and 3 bytes in UTF-8
    EXPECT_EQ(std::filesystem::file_size(path), expected);

    clsPESignature loaded;
    // Load replaces what the database held, so the "replaced" entry must not survive.
    loaded.AddSignature("replaced", "00");
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(Entries(loaded), Entries(db));
}

// A name holding all 256 byte values, then signature "55": load and save must give back the same
// bytes, so no byte value is lost converting to text and back.
TEST(SignatureFile, EveryAnsiByteSurvivesLoadAndSave) {
    TempDir dir;
    Bytes file;
    // Count 1 at offset 0, then name length 256 at offset 4.
    test::Put32(file, 0, 1);
    test::Put16(file, 4, 256);
    for (int b = 0; b < 256; ++b)
        file.push_back(static_cast<uint8_t>(b));
    file.insert(file.end(), {0x02, 0x00, '5', '5'});
    const std::string in = dir.Write("in.dat", file);
    const std::string out = (dir.Path() / "out.dat").string();
    clsPESignature db;
    ASSERT_TRUE(db.Load(in));
    ASSERT_TRUE(db.Save(out));
    EXPECT_EQ(ReadAll(out), file);
}

TEST(SignatureFile, TextsTheCodePageCannotHoldOrThatAreTooLong) {
    TempDir dir;
    const std::string path = (dir.Path() / "sigs.dat").string();
    clsPESignature db;
    db.AddSignature("\u6587\u4ef6 v4", "55");
    db.AddSignature(std::string(70000, 'n'), "8B");
    ASSERT_TRUE(db.Save(path));
    clsPESignature loaded;
    ASSERT_TRUE(loaded.Load(path));
    std::string name, sig;
    loaded.GetInfo(1, name, sig);
    EXPECT_EQ(name, "?? v4");
    loaded.GetInfo(2, name, sig);
    EXPECT_EQ(name, std::string(65535, 'n'));  // cut at the 16-bit length, not wrapped
    EXPECT_EQ(sig, "8B");
}

// Loading a damaged file still returns true and keeps each record it could read; a record cut
// inside its signature keeps its name with an empty signature, never part of one, while a cut
// inside the name or a length drops the record.
TEST(SignatureFile, DamagedFilesGiveTheRecordsTheyHold) {
    const Bytes rec_a = {0x01, 0x00, 'A', 0x02, 0x00, '5', '5'};
    const Bytes rec_b = {0x01, 0x00, 'B', 0x02, 0x00, '8', 'B'};
    // Builds a file from a count and records, then drops `cut` bytes from the end: rec_b is 7
    // bytes, so 1 cuts inside "8B", 4 ends right after the name, 5 inside the name and 6 inside
    // its length.
    auto file = [](uint32_t count, std::initializer_list<Bytes> parts, size_t cut = 0) {
        Bytes b;
        test::Put32(b, 0, count);
        for (const auto& p : parts)
            b.insert(b.end(), p.begin(), p.end());
        b.resize(b.size() - cut);
        return b;
    };
    using E = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        Bytes bytes;
        E expected;
    } cases[] = {
        {"empty file", {}, {}},
        {"count cut short", {0x02, 0x00}, {}},
        {"count 0 before records", file(0, {rec_a}), {}},
        {"negative count", file(0xFFFFFFFF, {rec_a}), {}},
        {"count far beyond the file", file(0x7FFFFFFF, {rec_a, rec_b}), {{"A", "55"}, {"B", "8B"}}},
        {"count smaller than the records", file(1, {rec_a, rec_b}), {{"A", "55"}}},
        {"cut inside a signature", file(2, {rec_a, rec_b}, 1), {{"A", "55"}, {"B", ""}}},
        {"cut after a name", file(2, {rec_a, rec_b}, 4), {{"A", "55"}, {"B", ""}}},
        {"cut inside a name", file(2, {rec_a, rec_b}, 5), {{"A", "55"}}},
        {"cut inside a length", file(2, {rec_a, rec_b}, 6), {{"A", "55"}}},
        {"length beyond the file", file(1, {{0xFF, 0xFF, 'x'}}), {}},
    };
    // A count of 0xFFFFFFFF reads nothing, while 0x7FFFFFFF reads records until the bytes run out.
    TempDir dir;
    for (const auto& c : cases) {
        clsPESignature db;
        // The entry added before Load must be gone in every case, even when the file yields no
        // record.
        db.AddSignature("before", "00");
        EXPECT_TRUE(db.Load(dir.Write("sigs.dat", c.bytes))) << c.what;
        EXPECT_EQ(Entries(db), c.expected) << c.what;
        // Matching still works after each damaged load; no loaded signature starts an all-"90"
        // text.
        EXPECT_EQ(db.GetCompiler(EntryTextOf("")), "<unknown>") << c.what;
    }
}

// A missing file, or one in a missing folder, is an empty start: Load returns true, keeps the
// current entries and tells the host nothing.
TEST(SignatureFile, MissingFileChangesNothingAndFailuresAreReported) {
    TempDir dir;
    RecordingHost host;
    clsPESignature db;
    db.AddSignature("kept", "55");
    EXPECT_TRUE(db.Load((dir.Path() / "sigs.dat").string(), host));
    EXPECT_TRUE(db.Load((dir.Path() / "no" / "sigs.dat").string(), host));
    EXPECT_EQ(db.Count(), 1);
    EXPECT_TRUE(host.messages.empty());

    // Loading a folder and saving into a missing folder each fail with one host message naming
    // error number, text and procedure; the entries stay as they were.
    EXPECT_FALSE(db.Load(dir.Path().string(), host));
    EXPECT_FALSE(db.Save((dir.Path() / "no" / "sigs.dat").string(), host));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text,
              "Error 75 (Path/File access error) in procedure Load of Klassenmodul clsPESignature");
    EXPECT_EQ(host.messages[1].text,
              "Error 76 (Path not found) in procedure Save of Klassenmodul clsPESignature");
    EXPECT_EQ(db.Count(), 1);
}

// The save fails at the rename, so Save returns false, LastError holds a nonzero number, and
// neither a temporary file nor a change inside the folder remains.
TEST(SignatureFile, FailedSaveLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    // A folder in the way of the rename: the save fails at its last step.
    const auto blocked = dir.Path() / "sigs.dat";
    std::filesystem::create_directory(blocked);
    dir.Write("sigs.dat/inside", {1, 2, 3});
    clsPESignature db;
    db.AddSignature("A", "55");
    EXPECT_FALSE(db.Save(blocked.string()));
    EXPECT_NE(db.LastError().number, 0);
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"sigs.dat"});
    EXPECT_EQ(FilesIn(blocked), std::vector<std::string>{"inside"});

    // Replacing an existing file keeps its permissions.
    const std::string path = (dir.Path() / "other.dat").string();
    dir.Write("other.dat", {0, 0, 0, 0});
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    // The replaced file's permissions carry over; the size is 4 for the count, 4 for two lengths,
    // 1 for "A" and 2 for "55".
    ASSERT_TRUE(db.Save(path));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
    EXPECT_EQ(std::filesystem::file_size(path), 4u + 4 + 1 + 2);
}

// ---- matching

TEST(SignatureMatch, PatternLanguage) {
    // Matching is anchored at the start of the text and case-sensitive, in a wildcard language of
    // "?", "#", "*", "[list]" and "[!list]"; one entry "X" per case gives "X" or "<unknown>". The
    // text begins 5, 5, 8, B, E, C, 6, A, F, F, 6, 8.
    const std::string text = EntryTextOf("558BEC6AFF68");
    const struct {
        std::string signature;
        bool match;
    } cases[] = {
        {"558BEC", true},
        {"558BEC6AFF6890", true},
        {"8BEC", false},      // anchored at the start
        {"55??EC", true},     // ?? is any byte
        {"5?8B", true},       // ? is any one digit
        {"558bec", false},    // lower case never matches the entry text
        {"558", true},        // an odd length compares characters
        {"55 8B", false},     // a blank is a character like any other
        {"558BEC-", false},   // so is anything else
        {"", false},          // empty: never, though "*" would
        {"558BEC*6A", true},  // "*" inside a signature
        {"558BEC*9090", true},
        {"558BEC*X", false},
        {"*8BEC6A", true},  // a leading "*" lifts the anchor
        {"55*EC*FF*", true},
        {"5*C6A?F", true},
        {"#5", true},  // "#" is a decimal digit
        {"5#", true},
        {"55#", true},    // the third character, 8, is a digit
        {"558#", false},  // the fourth, B, is not
        {"[45]5", true},
        {"[!5]5", false},
        {"[0-9][0-9][0-9][A-F]", true},
        {"[A-F]", false},
        {"[F-A]", false},    // a range running backwards: invalid
        {"[55", false},      // no closing bracket: invalid
        {"55]", false},      // a lone "]" is itself
        {"[]558BEC", true},  // "[]" matches nothing
        {"[!]5", true},      // "[!]" is any one character
        {"[-5]5", true},     // a "-" at the edge of a list is itself
        {"5[5-]", true},
        {"5[!-]8", true},
        {"??????????????????????", true},
        {std::string(510, '?'), true},
        {std::string(511, '?'), false},  // longer than the entry text
        {"55" + std::string(600, '*'), true},
        {std::string(300, '5'), false},
    };
    for (const auto& c : cases) {
        clsPESignature db;
        db.AddSignature("X", c.signature);
        EXPECT_EQ(db.GetCompiler(text), c.match ? "X" : "<unknown>") << '"' << c.signature << '"';
    }
}

// Random plain signatures are checked through GetCompiler and through SignaturePattern against a
// rule written out here; the fixed seed repeats the same 3000 pairs each run.
TEST(SignatureMatch, FastPathAgreesWithThePlainRule) {
    // Plain signatures (hex digits and "?", some lower case) of every length around the
    // eight-character groups, against texts of several lengths.
    std::mt19937 rng(11);
    const std::string alphabet = "0123456789ABCDEF?a";
    for (int round = 0; round < 3000; ++round) {
        const size_t text_len = rng() % 40;
        std::string text;
        for (size_t i = 0; i < text_len; ++i)
            text += "0123456789ABCDEF"[rng() % 4];
        std::string sig;
        const size_t sig_len = 1 + rng() % 30;
        for (size_t i = 0; i < sig_len; ++i)
            sig += rng() % 3 != 0 ? (i < text.size() ? text[i] : '0')
                                  : alphabet[rng() % alphabet.size()];
        // A signature matches when it is no longer than the text and each character is "?" or
        // equals the text character at its place; signatures have at least one character, so an
        // empty text matches none.
        bool expected = sig.size() <= text.size();
        for (size_t i = 0; expected && i < sig.size(); ++i)
            expected = sig[i] == '?' || sig[i] == text[i];
        clsPESignature db;
        db.AddSignature("X", sig);
        ASSERT_EQ(db.GetCompiler(text), expected ? "X" : "<unknown>") << sig << " / " << text;
        ASSERT_EQ(SignaturePattern(sig).MatchesStart(text), expected) << sig << " / " << text;
    }
}

TEST(SignatureMatch, FiledEntriesAnswerAsTheFullScanInDatabaseOrder) {
    // Entries filed under their leading byte and loose ones (a leading "?", lower case,
    // patterns, one digit), loaded from a file and queried before and after a change:
    // the answer is the one a check of every entry in order gives.
    std::mt19937 rng(5);
    // Heads begin with fixed digits or with "?", lower case, "#", "[", "*" or a non-ASCII
    // character; up to five digits or "?" follow, and names repeat since only 300 exist for 400
    // entries.
    const std::vector<std::string> heads = {"55", "558B", "5",  "?5",    "5?",   "[5]5",   "*",
                                            "E8", "e8",   "#5", "55*8B", "E8??", "\u00e95"};
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 400; ++i) {
        std::string sig = heads[rng() % heads.size()];
        for (int k = rng() % 6; k > 0; --k)
            sig += "0123456789ABCDEF?"[rng() % 17];
        entries.emplace_back("N" + std::to_string(rng() % 300), sig);
    }
    // Joins matching non-empty signatures' names with " / " in entry order, leaving out a name
    // already contained in the answer; "<unknown>" when nothing matches.
    auto expected = [&](const std::string& text) {
        std::string result;
        for (const auto& [name, sig] : entries)
            if (!sig.empty() && SignaturePattern(sig).MatchesStart(text) &&
                result.find(name) == std::string::npos)
                result += " / " + name;
        return result.empty() ? std::string("<unknown>") : result.substr(3);
    };
    TempDir dir;
    const std::string path = (dir.Path() / "sigs.dat").string();
    {
        clsPESignature db;
        for (const auto& [name, sig] : entries)
            db.AddSignature(name, sig);
        ASSERT_TRUE(db.Save(path));
    }
    clsPESignature db;
    ASSERT_TRUE(db.Load(path));
    // The file is read when first needed; by then it may be gone.
    std::filesystem::remove(path);
    for (int round = 0; round < 300; ++round) {
        // Every seventh text starts with "x", which no digit-led head matches; otherwise digit 5
        // is favoured to reach the entries led by 5.
        std::string text = round % 7 == 0 ? "x" : "";
        for (int k = 0; k < 8; ++k)
            text += "0123456789ABCDEF"[rng() % 4 == 0 ? 5 : rng() % 16];
        ASSERT_EQ(db.GetCompiler(text), expected(text)) << text;
        if (round == 150) {  // a change: the entries become editable, the filing is redone
            db.RemoveSignature(1);
            entries.erase(entries.begin());
            db.AddSignature("Late", "55");
            entries.emplace_back("Late", "55");
        }
    }
    EXPECT_EQ(db.Count(), 400);
}

// "?" takes the two-byte "é" as one character and the range à to ÿ contains it, so "A?C" and the
// list both match the first text but only the two-character list pattern matches the second.
TEST(SignatureMatch, NonAsciiTextsAndSignaturesCompareByCharacter) {
    clsPESignature db;
    db.AddSignature("one", "A?C");
    db.AddSignature("list", "A[\u00e0-\u00ff]");
    EXPECT_EQ(db.GetCompiler("A\u00e9C"), "one / list");
    EXPECT_EQ(db.GetCompiler("A\u00e9"), "list");
}

// A name is skipped when it already occurs inside the answer, so "UPX" after "UPX 0.89" is skipped
// but not the reverse, and an empty name is always skipped; an empty signature never matches.
TEST(SignatureMatch, NamesInEntryOrderOnceEach) {
    const std::string text = EntryTextOf("558BEC6AFF");
    const struct {
        std::vector<std::pair<std::string, std::string>> entries;
        std::string answer;
    } cases[] = {
        {{{"Foo 1.0", "558BEC"}, {"Bar", "55??EC6A"}, {"Foo", "55"}}, "Foo 1.0 / Bar"},
        {{{"UPX 0.89", "55"}, {"UPX", "558B"}}, "UPX 0.89"},
        {{{"UPX", "558B"}, {"UPX 0.89", "55"}}, "UPX / UPX 0.89"},
        {{{"Same", "55"}, {"Other", "8B"}, {"Same", "558B"}}, "Same"},
        {{{"B", "5"}, {"A", "55"}, {"C", "558BEC6AFF"}}, "B / A / C"},
        {{{"no", "8B"}, {"", "55"}, {"none", ""}}, "<unknown>"},
        {{}, "<unknown>"},
    };
    for (const auto& c : cases) {
        clsPESignature db;
        for (const auto& [name, sig] : c.entries)
            db.AddSignature(name, sig);
        EXPECT_EQ(db.GetCompiler(text), c.answer) << c.answer;
    }
}

// Odd i gets "55" plus 62 "?", even i "8B"; adding "last" and removing the first 2900 leaves N2900
// to N2999 and "last", 101 entries, and "558BEC" matches the 50 odd ones from N2901 plus "last".
TEST(SignatureMatch, RemoveAndInfoKeepTheRestInStep) {
    // Patterns are prepared on the first query: removing works before and after it.
    for (const bool asked_first : {false, true}) {
        SCOPED_TRACE(asked_first ? "queried before removing" : "never queried before");
        clsPESignature db;
        // Enough long signatures that removing most of them rebuilds the compiled store.
        for (int i = 0; i < 3000; ++i)
            db.AddSignature("N" + std::to_string(i), i % 2 ? "55" + std::string(62, '?') : "8B");
        if (asked_first) {
            EXPECT_NE(db.GetCompiler(EntryTextOf("8B")), "<unknown>");
        }
        db.AddSignature("last", "558BEC");
        for (int i = 0; i < 2900; ++i)
            db.RemoveSignature(1);
        EXPECT_EQ(db.Count(), 101);
        std::string name, sig;
        db.GetInfo(1, name, sig);
        EXPECT_EQ(name, "N2900");
        std::string expected;
        for (int i = 2901; i < 3000; i += 2)
            expected += "N" + std::to_string(i) + " / ";
        EXPECT_EQ(db.GetCompiler(EntryTextOf("558BEC")), expected + "last");
        // Positions outside 1 to Count make RemoveSignature throw std::out_of_range and leave the
        // count alone.
        EXPECT_THROW(db.RemoveSignature(0), std::out_of_range);
        EXPECT_THROW(db.RemoveSignature(102), std::out_of_range);
        EXPECT_EQ(db.Count(), 101);
        // GetInfo out of range does not throw; it sets both outputs to empty, overwriting "stale".
        name = sig = "stale";
        db.GetInfo(102, name, sig);
        EXPECT_EQ(name + sig, "");
        db.GetInfo(0, name, sig);
        EXPECT_EQ(name + sig, "");
    }
}

// ---- import

TEST(SignatureImport, ReadsBracketedNamesAndSignatureLines) {
    // An entry is a "[name]" line at column one directly followed by a line starting "signature =
    // " exactly; blanks and tabs leave the signature, inner brackets leave the name, other lines
    // are ignored. A name line without a signature line is consumed with the line after it, so
    // "[Lost with it]" goes too; five entries result.
    const std::string text =
        ";  a comment\r\n"
        "\r\n"
        "[Plain 1.0]\r\n"
        "signature = 55 8B EC ?? 6A\r\n"
        "ep_only = true\r\n"
        "\r\n"
        "[No ep_only line]\r\n"
        "signature = E8 00 00 00 00\r\n"
        "[Pseudo [Inner 1.09] --> x]\n"
        "signature =  60\t90  9 0 \n"  // blanks and tabs anywhere
        "ep_only = false\n"
        ";[Commented out]\n"
        ";signature = 11\n"
        "[Skipped: the next line is no signature line]\n"
        "[Lost with it]\n"
        "signature = 22\n"
        "[Wrong spacing]\n"
        "signature=33\n"
        "[Upper case]\n"
        "Signature = 44\n"
        " [Indented]\n"
        "signature = 55\n"
        "[Empty signature]\n"
        "signature = \r"  // a lone CR ends a line too
        "[N\u00e4me / \u2122 -> (x) & y]\n"
        "signature = AA\n";
    clsPESignature db;
    std::vector<std::string> progress;
    const auto result = ImportUserDB(db, text, [&](int n, const std::string& name) {
        progress.push_back(std::to_string(n) + " - " + name);
    });
    EXPECT_EQ(result.added, 5);
    EXPECT_FALSE(result.ended_at_name);
    EXPECT_EQ(Entries(db), (decltype(Entries(db)){{"Plain 1.0", "558BEC??6A"},
                                                  {"No ep_only line", "E800000000"},
                                                  {"Pseudo Inner 1.09 --> x", "609090"},
                                                  {"Empty signature", ""},
                                                  {"N\u00e4me / \u2122 -> (x) & y", "AA"}}));
    EXPECT_EQ(progress.back(), "5 - N\u00e4me / \u2122 -> (x) & y");
}

// A bracketed name on the last line, with or without a line ending, ends the import: ended_at_name
// is set, earlier entries stay and that name is not added.
TEST(SignatureImport, LastLineBracketedEndsTheImportKeepingWhatCameBefore) {
    for (const std::string tail : {"[Last]", "[Last]\n", "[Last]\r\n"}) {
        clsPESignature db;
        const auto result = ImportUserDB(db, "[A]\nsignature = 55\n\n" + tail);
        EXPECT_EQ(result.added, 1);
        EXPECT_TRUE(result.ended_at_name);
        EXPECT_EQ(Entries(db), (decltype(Entries(db)){{"A", "55"}}));
    }
}

// AddUserDB reads the text file, imports it, saves the database to db_path and reports and returns
// the count; the trailing "[End]" is not counted, so two names join "Old".
TEST(SignatureImport, AddUserDbSavesAndReports) {
    TempDir dir;
    const std::string db_path = (dir.Path() / "sigs.dat").string();
    const std::string import = dir.Write("user.txt", {});
    std::ofstream(import, std::ios::binary)
        << "[One]\nsignature = 55\n[Two]\nsignature = 8B\n[End]";
    RecordingHost host;
    clsPESignature db;
    db.AddSignature("Old", "00");
    EXPECT_EQ(AddUserDB(host, db, import, db_path), 2);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "2 new signatures added");
    clsPESignature saved;
    ASSERT_TRUE(saved.Load(db_path));
    EXPECT_EQ(Entries(saved), Entries(db));
    EXPECT_EQ(saved.Count(), 3);

    host.messages.clear();
    // A missing text file returns -1 and gives one host message with error 53.
    EXPECT_EQ(AddUserDB(host, db, (dir.Path() / "missing.txt").string(), db_path), -1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Error 53 (File not found) in procedure pellwick1_Click of Formular frmPECompiler");

    // A file without pairs still saves and reports 0.
    host.messages.clear();
    std::filesystem::remove(db_path);
    // A file with no name and signature pairs still saves, recreating the removed database file,
    // and reports 0.
    EXPECT_EQ(AddUserDB(host, db, dir.Write("none.txt", {'x', '\n'}), db_path), 0);
    EXPECT_EQ(host.messages.at(0).text, "0 new signatures added");
    EXPECT_TRUE(std::filesystem::exists(db_path));
}

// ReadSignatureText returns UTF-8: valid UTF-8 stays, other bytes are read as ANSI so 0xE9 becomes
// é; after a BOM the rest is kept as it stands, even 0x80. A folder gives no text and error 75.
TEST(SignatureImport, FileTextEncodings) {
    TempDir dir;
    SignatureFileError error;
    const struct {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{'[', 'C', 'a', 'f', 0xE9, ']'}, "[Caf\u00e9]"},                // ANSI
        {{'[', 0xC3, 0xA9, ']'}, "[\u00e9]"},                            // UTF-8
        {{0xEF, 0xBB, 0xBF, '[', 0xC3, 0xA9, ']'}, "[\u00e9]"},          // UTF-8 with BOM
        {{0xEF, 0xBB, 0xBF, '[', 0x80, ']'}, std::string("[\x80]", 3)},  // as it stands
    };
    for (const auto& c : cases) {
        const auto text = ReadSignatureText(dir.Write("t.txt", c.bytes), error);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
    }
    EXPECT_FALSE(ReadSignatureText(dir.Path().string(), error).has_value());
    EXPECT_EQ(error.number, 75);
}

// The corpus file is optional and the test skips without it; all 3518 names import, and save and
// reload keep the count.
TEST(SignatureImport, CorpusSignatureFile) {
    const std::filesystem::path corpus = test::CorpusDir();
    const auto file = corpus / "signatures" / "pev_userdb.txt";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "corpus not found: " << file;
    SignatureFileError error;
    const auto text = ReadSignatureText(file.string(), error);
    ASSERT_TRUE(text.has_value());
    clsPESignature db;
    const auto result = ImportUserDB(db, *text);
    EXPECT_EQ(result.added, 3518);  // every "[name]" line is followed by its signature
    EXPECT_EQ(db.Count(), 3518);

    // Every imported signature is plain hex and "??": an entry text made from it, with
    // 00 for the wildcards, names the entry.
    std::string name, sig;
    int checked = 0;
    // Every 97th entry is checked; with "?" made "0" its signature becomes the start of a text it
    // must match, and the answer need only contain its name, since earlier entries may match too.
    for (int i = 1; i <= db.Count(); i += 97) {
        db.GetInfo(i, name, sig);
        if (sig.size() > 510) continue;  // longer than any entry text: never matches
        ++checked;
        std::string entry = sig;
        for (char& c : entry)
            if (c == '?') c = '0';
        const std::string answer = db.GetCompiler(EntryTextOf(entry));
        EXPECT_NE(answer.find(name), std::string::npos) << name;
    }
    EXPECT_GT(checked, 30);

    TempDir dir;
    const std::string path = (dir.Path() / "sigs.dat").string();
    ASSERT_TRUE(db.Save(path));
    clsPESignature loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(loaded.Count(), 3518);
}

}  // namespace
}  // namespace ostrel
