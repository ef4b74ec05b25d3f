// The detail list: columns, rows of TAB-separated fields, a tag, sorting.
// Views fill it; the window and the dump tool render it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

enum class Align { Left, Right, Center };
enum class SortType { Text, Natural };

// Where a value lies in the file: `length` bytes from file offset `offset`.
struct ByteRange {
    int64_t offset = 0;
    int64_t length = 0;
    bool operator==(const ByteRange&) const = default;
};

struct ListColumn {
    std::string caption;
    int width = 0;
    Align align = Align::Left;
};

class DetailList {
  public:
    void ColumnAdd(int column, std::string_view text, int width, Align align = Align::Left);
    void ColumnRemove(int column);
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    const std::vector<ListColumn>& Columns() const { return columns_; }

    // Removes all rows; the columns stay.
    void Clear();
    // Removes rows and columns and empties the tag: what a node click starts with.
    void Reset();
    // Hands columns, rows and tag over to a new list and leaves this one reset.
    DetailList TakeAll();
    // Takes columns, rows and tag of `other` in place of its own (a change, as far
    // as Generation tells).
    void ReplaceWith(DetailList&& other);

    // Adds a row from TAB-separated fields; returns its index.
    size_t Add_Item_Ex(std::string_view text);
    // Adds a row whose first column is `text`.
    size_t Add_Item(std::string_view text);
    size_t AddRow(std::initializer_list<std::string_view> fields);
    size_t AddRow(std::vector<std::string> fields);
    // The same with the file ranges the row's value was read from (several where it
    // is gathered from several places).
    size_t AddRow(std::initializer_list<std::string_view> fields, std::vector<ByteRange> ranges);
    // Sets the file ranges of `row` (nothing for a row outside the list).
    void SetRanges(size_t row, std::vector<ByteRange> ranges);

    // Column 0 "Info" (200) and column 1 "Value" (400).
    void SetInfoValueColumns();

    // Orders rows by the text of `column`: Text compares lower-cased texts by
    // character code. Natural (what a header click asks for) orders by value:
    // a column whose non-empty cells are all hex digits of one width of at least
    // four ("00401000") as hexadecimal; otherwise cells that start with a number
    // ("0x1A", "1A2Bh", "-1,024.5", "1.5 KB", "512 bytes", "123 (0x7B)") by its value
    // (sizes in bytes), then the text after it, before the other cells, which
    // compare with their runs of digits by value ("item9" before "item10"). Stable.
    void Sort(int column = 0, bool ascending = true, SortType type = SortType::Text);
    // Back to the order in which the rows were added.
    void RestoreInsertionOrder();

    size_t Count() const { return rows_.size(); }
    const std::vector<std::string>& Row(size_t row) const { return rows_[row].fields; }
    // The file ranges of the row's value; empty for a computed text (and for rows
    // whose view does not name them).
    const std::vector<ByteRange>& Ranges(size_t row) const { return rows_[row].ranges; }
    // The row with the smallest range that holds file offset `offset`; -1 for none.
    int RowHolding(int64_t offset) const;
    // Whether any row names a file range.
    bool HasRanges() const;
    // Field `column` of `row`; empty when the row has fewer fields.
    const std::string& Field(size_t row, int column) const;
    const std::string& ItemText(size_t row) const { return Field(row, 0); }
    const std::string& SubItemText(size_t row, int sub) const { return Field(row, sub); }
    // The row as TAB-separated text.
    std::string RowText(size_t row) const;

    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }

    // Grows with every change, so a renderer knows when to refresh.
    uint64_t Generation() const { return generation_; }

  private:
    struct RowData {
        std::vector<std::string> fields;
        size_t order = 0;
        std::vector<ByteRange> ranges;
    };
    std::vector<ListColumn> columns_;
    std::vector<RowData> rows_;
    std::string tag_;
    size_t next_order_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace ostrel
