// The "Header" node of a compiled resource file.
#include "core/Text.h"
#include "core/ViewContext.h"
#include "resources/ResFile.h"

namespace ostrel {

namespace {
// The empty record: no data, a 32-byte header, type and name both the number 0.
constexpr uint32_t kEmptyHeaderSize = 32;
constexpr uint16_t kNumberMark = 0xFFFF;
}  // namespace

void ResHeaderView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const ByteView file = ctx.file.View();
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    auto at = [&](int64_t offset, int64_t length) {
        return file.Contains(offset, length) ? std::vector<ByteRange>{{offset, length}}
                                             : std::vector<ByteRange>{};
    };
    // A type or name field: the number mark and a number, or text (its first unit shown).
    auto id_text = [&](int64_t offset) -> std::string {
        const auto mark = file.Read<uint16_t>(offset);
        const auto number = file.Read<uint16_t>(offset + 2);
        if (!mark || !number) return "n/a";
        if (*mark == kNumberMark) return "number " + std::to_string(*number);
        return "text";
    };
    const auto data_size = file.Read<uint32_t>(0);
    const auto header_size = file.Read<uint32_t>(4);
    list.AddRow({"DataSize", data_size ? std::to_string(*data_size) : "n/a"}, at(0, 4));
    list.AddRow({"HeaderSize", header_size ? std::to_string(*header_size) : "n/a"}, at(4, 4));
    list.AddRow({"Type", id_text(8)}, at(8, 4));
    list.AddRow({"Name", id_text(12)}, at(12, 4));
    // What differs from the empty record, if anything.
    std::vector<std::string> differs;
    if (data_size != 0u) differs.push_back("DataSize");
    if (header_size != kEmptyHeaderSize) differs.push_back("HeaderSize");
    if (file.Read<uint16_t>(8) != kNumberMark || file.Read<uint16_t>(10) != 0u)
        differs.push_back("Type");
    if (file.Read<uint16_t>(12) != kNumberMark || file.Read<uint16_t>(14) != 0u)
        differs.push_back("Name");
    std::string check = "empty record (32-bit resource file)";
    if (!differs.empty()) {
        check = "not the empty record:";
        for (size_t i = 0; i < differs.size(); ++i)
            check += (i ? ", " : " ") + differs[i];
        check += " differ";
    }
    list.AddRow({"First Record", check}, at(0, kEmptyHeaderSize));
    list.AddRow({"Records", std::to_string(ctx.res ? ctx.res->ResourceCount() : 0)});
}

}  // namespace ostrel
