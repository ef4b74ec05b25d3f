// The detail list: columns, rows of TAB-separated fields, a tag, sorting.
// Views fill it; the window and the dump tool render it. A list may hold hundreds
// of thousands of rows, so a row costs little more than its texts: the fields of
// all rows lie one after the other in a few large blocks, as do their ranges.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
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

// What the rows of the lists of one view may take, counted as the least text a row
// is written as (its fields quoted and separated, its ranges as number pairs). Once
// a row would take the lists past it, that row and every later one are left out and
// `exceeded` is set: a report that keeps no view larger than its room knows then
// that the view does not fit, without making the rows it would leave out.
struct ListBudget {
    int64_t left = INT64_MAX;
    bool exceeded = false;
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

    // Rows added from now on count against `budget` (none: no limit); it must
    // outlive the filling. Rows left out get an index past the end (Count()).
    void SetBudget(ListBudget* budget) { budget_ = budget; }
    // Whether the budget left rows out.
    bool Full() const { return budget_ && budget_->exceeded; }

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
    // The fields of the row.
    std::vector<std::string> Row(size_t row) const;
    size_t FieldCount(size_t row) const;
    // The file ranges of the row's value; empty for a computed text (and for rows
    // whose view does not name them).
    std::vector<ByteRange> Ranges(size_t row) const;
    // The same without a copy, valid until the list changes.
    std::span<const ByteRange> RangesView(size_t row) const;
    // The row with the smallest range that holds file offset `offset`; -1 for none.
    int RowHolding(int64_t offset) const;
    // Whether any row names a file range.
    bool HasRanges() const;
    // Field `column` of `row`; empty when the row has fewer fields.
    std::string Field(size_t row, int column) const { return std::string(FieldView(row, column)); }
    std::string ItemText(size_t row) const { return Field(row, 0); }
    std::string SubItemText(size_t row, int sub) const { return Field(row, sub); }
    // The same without a copy, valid until the list changes.
    std::string_view FieldView(size_t row, int column) const;
    // The row as TAB-separated text.
    std::string RowText(size_t row) const;

    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }

    // Grows with every change, so a renderer knows when to refresh.
    uint64_t Generation() const { return generation_; }

  private:
    // Where a row's fields and ranges lie in the blocks. The fields are stored one
    // after the other, each as its length (7 bits a byte, low bits first) and its
    // bytes.
    struct RowData {
        uint32_t text_block = 0, text_at = 0, text_size = 0;
        uint32_t range_block = 0, range_at = 0, range_count = 0;
        size_t order = 0;
    };
    // Blocks that are filled one after the other, each twice the size of the one
    // before up to a limit; a piece never straddles two blocks, and a block never
    // moves (a row's texts stay where they are while rows are added).
    template <typename T>
    struct Blocks {
        Blocks() = default;
        Blocks(Blocks&&) noexcept = default;
        Blocks& operator=(Blocks&&) noexcept = default;
        Blocks(const Blocks& other) : used(other.used), size(other.size) {
            for (size_t i = 0; i < other.blocks.size(); ++i) {
                blocks.push_back(std::make_unique<T[]>(size[i]));
                std::copy(other.blocks[i].get(), other.blocks[i].get() + used[i], blocks[i].get());
            }
        }
        Blocks& operator=(const Blocks& other) {
            if (this != &other) *this = Blocks(other);
            return *this;
        }
        std::vector<std::unique_ptr<T[]>> blocks;
        std::vector<uint32_t> used, size;
        // Room for `n` items together; returns their block and position.
        std::pair<uint32_t, uint32_t> Take(size_t n);
        T* At(uint32_t block, uint32_t at) const { return blocks[block].get() + at; }
        void Clear() {
            blocks.clear();
            used.clear();
            size.clear();
        }
    };
    size_t Append(std::span<const std::string_view> fields);
    void StoreRanges(RowData& row, std::span<const ByteRange> ranges);
    std::string_view Text(const RowData& row) const;
    // The least text `fields` and `ranges` are written as; false when the budget
    // has no room for it (it is then spent).
    bool Afford(std::span<const std::string_view> fields, size_t ranges);

    std::vector<ListColumn> columns_;
    std::vector<RowData> rows_;
    Blocks<char> texts_;
    Blocks<ByteRange> ranges_;
    std::string tag_;
    size_t next_order_ = 0;
    uint64_t generation_ = 0;
    ListBudget* budget_ = nullptr;
};

}  // namespace ostrel
