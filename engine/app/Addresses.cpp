#include "app/Addresses.h"

#include <charconv>
#include <limits>

#include "core/FileImage.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

constexpr const char* kArrow = " \u2192 ";
constexpr uint64_t kMaxRva = 0xFFFFFFFFu;

}  // namespace

std::optional<uint64_t> ParseAddress(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text.remove_prefix(2);
    uint64_t value = 0;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, value, hex ? 16 : 10);
    if (text.empty() || ec != std::errc() || end != last) return std::nullopt;
    return value;
}

bool HasVirtualAddresses(const ViewContext& ctx) {
    return ctx.pe && ctx.file.GetFileType() == fmt::kPE && ctx.file.HasImage();
}

AddressConversion Convert(const ViewContext& ctx, AddressKind kind, uint64_t value) {
    AddressConversion out;
    const uint64_t file_size = ctx.file.HasImage() ? ctx.file.Image().size() : 0;
    const bool pe = HasVirtualAddresses(ctx);
    const uint64_t base = pe ? ctx.pe->ImageBase() : 0;
    std::string problem;
    switch (kind) {
        case AddressKind::FileOffset:
            out.offset = value;
            if (pe) {
                const int64_t rva =
                    ctx.pe->Rvas().OffsetToRva(value > kMaxRva ? -1 : static_cast<int64_t>(value));
                if (rva >= 0) out.rva = static_cast<uint64_t>(rva);
            }
            break;
        case AddressKind::Va:
            if (!pe) break;
            out.va = value;
            if (value < base)
                problem = "below the image base " + Hex0x(base);
            else if (value - base > kMaxRva)
                problem = "beyond the image's 4 GB of RVAs";
            else
                out.rva = value - base;
            break;
        case AddressKind::Rva:
            if (!pe) break;
            if (value > kMaxRva) {
                problem = "not an RVA (above 0xFFFFFFFF)";
                break;
            }
            out.rva = value;
            break;
    }
    if (out.rva && kind != AddressKind::FileOffset) {
        const int64_t offset = ctx.pe->Rvas().MapToFile(*out.rva);
        if (offset >= 0) out.offset = static_cast<uint64_t>(offset);
    }
    if (out.rva && kind != AddressKind::Va &&
        *out.rva <= std::numeric_limits<uint64_t>::max() - base)
        out.va = base + *out.rva;
    out.in_file = out.offset && *out.offset < file_size;

    auto offset_text = [&] {
        if (!out.offset) return std::string("file offset not mapped");
        std::string text = "file offset " + Hex0x(*out.offset);
        if (!out.in_file) text += " (past the end of the file)";
        return text;
    };
    auto rva_text = [&] { return out.rva ? "RVA " + Hex0x(*out.rva) : "RVA not mapped"; };
    auto va_text = [&] { return out.va ? "VA " + Hex0x(*out.va) : "VA not mapped"; };
    switch (kind) {
        case AddressKind::FileOffset:
            out.text = offset_text();
            if (pe) out.text += kArrow + rva_text() + kArrow + va_text();
            break;
        case AddressKind::Rva:
            out.text = "RVA " + Hex0x(value);
            if (!pe)
                out.text += kArrow + std::string("no RVAs in a file that is not a PE file");
            else if (!problem.empty())
                out.text += kArrow + problem;
            else
                out.text += kArrow + offset_text() + kArrow + va_text();
            break;
        case AddressKind::Va:
            out.text = "VA " + Hex0x(value);
            if (!pe)
                out.text += kArrow + std::string("no VAs in a file that is not a PE file");
            else if (!problem.empty())
                out.text += kArrow + problem;
            else
                out.text += kArrow + rva_text() + kArrow + offset_text();
            break;
    }
    return out;
}

}  // namespace ostrel
