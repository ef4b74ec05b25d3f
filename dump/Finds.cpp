#include "Finds.h"

#include "JsonText.h"
#include "app/Addresses.h"
#include "app/Context.h"
#include "app/FileScans.h"
#include "core/NamedRanges.h"
#include "core/Text.h"

namespace ostrel::dump {

bool PrintFinds(const Context& ctx, const BytePattern& pattern, size_t limit, bool json,
                std::ostream& out) {
    const std::span<const uint8_t> bytes =
        ctx.file.HasImage() ? ctx.file.Image() : std::span<const uint8_t>();
    bool more = false;
    const std::vector<int64_t> found = FindAll(bytes, pattern, limit, &more);
    const std::vector<NamedRange> parts = FileParts(ctx);
    const RangeIndex index(parts);
    const bool pe = HasVirtualAddresses(ctx);
    std::string text;
    if (json) {
        text = "{\"pattern\":\"";
        for (size_t i = 0; i < pattern.Size(); ++i) {
            if (i) text += ' ';
            text +=
                pattern.match[i] == BytePattern::Match::Any ? "??" : HexPadded(pattern.bytes[i], 2);
        }
        text += "\",\"matches\":[";
    } else {
        text = "offset\trva\tsection\n";
    }
    for (size_t i = 0; i < found.size(); ++i) {
        const int64_t offset = found[i];
        const int part = index.Find(offset);
        const std::string section = part >= 0 ? parts[static_cast<size_t>(part)].name : "";
        std::optional<uint64_t> rva;
        if (pe) rva = Convert(ctx, AddressKind::FileOffset, static_cast<uint64_t>(offset)).rva;
        if (json) {
            text += i ? ",\n{\"offset\":" : "\n{\"offset\":";
            text += std::to_string(offset) + ",\"rva\":";
            text += rva ? std::to_string(*rva) : "null";
            text += ",\"section\":";
            AppendJsonString(text, section);
            text += "}";
        } else {
            text += Hex0x(static_cast<uint64_t>(offset)) + '\t' + (rva ? Hex0x(*rva) : "") + '\t' +
                    section + '\n';
        }
    }
    if (json) {
        text += found.empty() ? "]" : "\n]";
        text += ",\"more\":";
        text += more ? "true" : "false";
        text += "}\n";
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return more;
}

void PrintViewAs(const DetailList* list, const DetailList* fields, ListFormat format,
                 std::ostream& out) {
    if (format == ListFormat::Json) {
        std::string text = "{";
        if (list) text += "\"list\":" + ExportList(*list, format);
        if (fields)
            text += std::string(list ? "," : "") + "\"fields\":" + ExportList(*fields, format);
        text += "}\n";
        out << text;
        return;
    }
    if (list) out << ExportList(*list, format);
    if (fields) {
        if (list) out << (format == ListFormat::Csv ? "\r\n" : "\n");
        out << "== Fields ==" << (format == ListFormat::Csv ? "\r\n" : "\n");
        out << ExportList(*fields, format);
    }
}

}  // namespace ostrel::dump
