// Detail lists as TSV, CSV and JSON, and the order a header click gives a column.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/DetailList.h"
#include "core/ListExport.h"

using namespace ostrel;

namespace {

// Cells that need care in each format: separators, quotes, line breaks, a short row.
DetailList AwkwardList() {
    DetailList list;
    list.ColumnAdd(0, "Name", 100);
    list.ColumnAdd(1, "Value", 100);
    list.ColumnAdd(2, "Name", 100);
    list.AddRow({"plain", "1", "x"});
    list.AddRow({"a,b", "say \"hi\"", "two\nlines"});
    list.AddRow({"tab\there", "cr\rlf\r\n"});
    return list;
}

}  // namespace

TEST(ListExport, TsvReplacesSeparatorsInsideCells) {
    const DetailList list = AwkwardList();
    EXPECT_EQ(ExportList(list, ListFormat::Tsv),
              "Name\tValue\tName\n"
              "plain\t1\tx\n"
              "a,b\tsay \"hi\"\ttwo lines\n"
              "tab here\tcr lf  \t\n");
    const std::vector<size_t> rows = {2, 0, 99};
    EXPECT_EQ(ExportRows(list, rows, ListFormat::Tsv, {.header = false}),
              "tab here\tcr lf  \t\nplain\t1\tx\n")
        << "the rows asked for, in that order, without the header; unknown rows skipped";
}

TEST(ListExport, CsvQuotesByRfc4180) {
    EXPECT_EQ(ExportList(AwkwardList(), ListFormat::Csv),
              "Name,Value,Name\r\n"
              "plain,1,x\r\n"
              "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n"
              "tab\there,\"cr\rlf\r\n\",\r\n");
}

TEST(ListExport, JsonObjectsKeyedByCaptionInColumnOrder) {
    DetailList list = AwkwardList();
    list.ColumnAdd(3, "", 10);
    list.AddRow({"\xFF", "", "", "last"});
    const std::string text = ExportList(list, ListFormat::Json);
    const auto json = nlohmann::ordered_json::parse(text);
    ASSERT_EQ(json.size(), 4u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json[0].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Name", "Value", "Name (2)", "column 4"}));
    EXPECT_EQ(json[1]["Value"], "say \"hi\"");
    EXPECT_EQ(json[1]["Name (2)"], "two\nlines");
    EXPECT_EQ(json[2]["Name (2)"], "") << "a short row's missing cells are empty";
    EXPECT_EQ(json[3]["Name"], "\xEF\xBF\xBD") << "bytes that are not UTF-8 are replaced";
    EXPECT_EQ(json[3]["column 4"], "last");
    const std::vector<size_t> none;
    EXPECT_EQ(ExportRows(list, none, ListFormat::Json), "[]\n");
}

TEST(ListExport, FormatNames) {
    EXPECT_EQ(ListFormatNamed("TSV"), ListFormat::Tsv);
    EXPECT_EQ(ListFormatNamed("csv"), ListFormat::Csv);
    EXPECT_EQ(ListFormatNamed("Json"), ListFormat::Json);
    EXPECT_FALSE(ListFormatNamed("xml"));
}

// Each column's cells in insertion order, then the order a header click sorts them to.
TEST(DetailListSort, HeaderClickOrdersByValue) {
    struct Case {
        const char* what;
        std::vector<std::string> cells;
        std::vector<std::string> sorted;
    };
    const Case cases[] = {
        {"0x and h-suffixed hex, decimal",
         {"0x1A", "1A2Bh", "25", "0x10", "0FFh"},
         {"0x10", "25", "0x1A", "0FFh", "1A2Bh"}},
        {"fixed-width hex column",
         {"0040A000", "00401000", "0000F000", ""},
         {"0000F000", "00401000", "0040A000", ""}},
        {"hex digits of mixed widths are decimal", {"1000", "200", "30"}, {"30", "200", "1000"}},
        {"three digits are not a hex column", {"0A0", "100", "00F"}, {"100", "0A0", "00F"}},
        {"thousands separators and signs",
         {"1,024", "999", "-5", "12,345,678", "2.5"},
         {"-5", "2.5", "999", "1,024", "12,345,678"}},
        {"sizes with units",
         {"1.5 KB", "12 MB", "1,024 bytes", "512 B", "2 GB", "1000 Bytes", "3 kB"},
         {"512 B", "1000 Bytes", "1,024 bytes", "1.5 KB", "3 kB", "12 MB", "2 GB"}},
        {"a number followed by text",
         {"123 (0x7B)", "9 (0x9)", "10 items", "10 apples"},
         {"9 (0x9)", "10 apples", "10 items", "123 (0x7B)"}},
        {"text with numbers inside",
         {"item10", "item9", "Item1", "item", "10abc", "9abc"},
         {"9abc", "10abc", "item", "Item1", "item9", "item10"}},
        {"numbers before words and empty cells",
         {"word", "", "0x2", "1"},
         {"1", "0x2", "", "word"}},
    };
    for (const Case& c : cases) {
        DetailList list;
        list.ColumnAdd(0, "Column", 100);
        for (const std::string& cell : c.cells)
            list.AddRow({cell});
        list.Sort(0, true, SortType::Natural);
        std::vector<std::string> got;
        for (size_t r = 0; r < list.Count(); ++r)
            got.push_back(list.Field(r, 0));
        EXPECT_EQ(got, c.sorted) << c.what;
        list.Sort(0, false, SortType::Natural);
        std::vector<std::string> down;
        for (size_t r = list.Count(); r-- > 0;)
            down.push_back(list.Field(r, 0));
        EXPECT_EQ(down, c.sorted) << c.what << " (descending)";
    }
}

TEST(DetailListSort, TextSortKeepsCharacterOrder) {
    // What Sort(0) gives a list once filled: no values, no digit runs.
    DetailList list;
    list.ColumnAdd(0, "Column", 100);
    for (const char* cell : {"item10", "item9", "1,024", "512"})
        list.AddRow({cell});
    list.Sort(0);
    std::vector<std::string> got;
    for (size_t r = 0; r < list.Count(); ++r)
        got.push_back(list.Field(r, 0));
    EXPECT_EQ(got, (std::vector<std::string>{"1,024", "512", "item10", "item9"}));
}
