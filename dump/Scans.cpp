#include "Scans.h"

#include <cstdio>

#include "JsonText.h"
#include "app/CodeReferences.h"
#include "app/Context.h"
#include "app/Disassembly.h"
#include "app/FileScans.h"
#include "core/Text.h"

namespace ostrel::dump {

namespace {

std::string BytesText(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
        text += (i ? " " : "") + HexPadded(bytes[i], 2);
    return text;
}

std::string EntropyText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// The TSV header of listed lines: segmented code by file offset and
// segment:offset, other code by its address.
std::string LinesHeader(bool segmented) {
    return segmented ? "offset\taddress\tbytes\tmnemonic\toperands\ttarget\tname\n"
                     : "address\tbytes\tmnemonic\toperands\ttarget\tname\n";
}

void AppendLineTsv(std::string& text, const CodeLine& l, bool segmented) {
    const std::string target = !l.target_place.empty() ? l.target_place
                               : l.target              ? Hex0x(*l.target)
                                                       : std::string();
    if (segmented)
        text += Hex0x(static_cast<uint64_t>(l.offset)) + '\t' + l.place + '\t';
    else
        text += Hex0x(l.address) + '\t';
    text += BytesText(l.bytes) + '\t' + l.mnemonic + '\t' + l.operands + '\t' + target + '\t' +
            l.name + '\n';
}

// `,"key":"text"`, or null for an empty text.
void AppendTextOrNull(std::string& text, const char* key, const std::string& value) {
    text += ",\"";
    text += key;
    text += "\":";
    if (value.empty())
        text += "null";
    else
        AppendJsonString(text, value);
}

std::string Numbers(const std::vector<uint64_t>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    return text + "]";
}

void AppendLineJson(std::string& text, const CodeLine& l, bool segmented, bool first) {
    text += first ? "\n{\"address\":" : ",\n{\"address\":";
    text += std::to_string(l.address) + ",\"offset\":" + std::to_string(l.offset) +
            ",\"bytes\":\"" + BytesText(l.bytes) + "\",\"mnemonic\":";
    AppendJsonString(text, l.mnemonic);
    text += ",\"operands\":";
    AppendJsonString(text, l.operands);
    text += ",\"target\":" + (l.target ? std::to_string(*l.target) : "null");
    if (segmented) {
        AppendTextOrNull(text, "place", l.place);
        AppendTextOrNull(text, "target_place", l.target_place);
    }
    text += ",\"reference\":" + (l.reference ? std::to_string(*l.reference) : "null");
    AppendTextOrNull(text, "name", l.name);
    text += ",\"callers\":" + Numbers(l.callers) + "}";
}

}  // namespace

void PrintStrings(const Context& ctx, size_t min_length, bool json, std::ostream& out) {
    const StringScan scan = FileStrings(ctx, min_length);
    std::string text;
    if (json) {
        text = "[";
        for (size_t i = 0; i < scan.strings.size(); ++i) {
            const FoundString& s = scan.strings[i];
            text += i ? ",\n{\"offset\":" : "\n{\"offset\":";
            text += std::to_string(s.offset) + ",\"size\":" + std::to_string(s.size) +
                    ",\"encoding\":\"" + EncodingName(s.encoding) + "\",\"section\":";
            AppendJsonString(text, scan.RegionName(s));
            text += ",\"text\":";
            AppendJsonString(text, s.text);
            text += "}";
        }
        text += scan.strings.empty() ? "]\n" : "\n]\n";
    } else {
        text = "offset\tencoding\tsection\tstring\n";
        for (const FoundString& s : scan.strings) {
            text += Hex0x(static_cast<uint64_t>(s.offset)) + '\t' + EncodingName(s.encoding) +
                    '\t' + scan.RegionName(s) + '\t';
            // One string a line: tabs inside it are written as \t.
            for (const char c : s.text)
                text += c == '\t' ? std::string("\\t") : std::string(1, c);
            text += '\n';
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool PrintDisassembly(const Context& ctx, const std::string& address, size_t count, bool json,
                      std::ostream& out, std::string& error) {
    const auto at = ParseCodeAddress(ctx, address);
    if (!at) {
        error = "\"" + address + "\" is no address (decimal, 0x hex or \"entry\")";
        return false;
    }
    const CodeListing listing = Disassemble(ctx, at->first, at->second, count);
    if (!listing.error.empty()) {
        error = listing.error;
        return false;
    }
    std::string text;
    if (json) {
        text = "{\"arch\":\"";
        text += CodeArchName(listing.arch);
        text += "\",\"starts\":[";
        const std::vector<CodeStart> starts = CodeStarts(ctx);
        for (size_t i = 0; i < starts.size(); ++i) {
            text += i ? ",{\"name\":" : "{\"name\":";
            AppendJsonString(text, starts[i].name);
            text += ",\"address\":" + std::to_string(starts[i].address);
            if (listing.segmented) AppendTextOrNull(text, "place", starts[i].place);
            text += "}";
        }
        text += "],\"lines\":[";
        for (size_t i = 0; i < listing.lines.size(); ++i)
            AppendLineJson(text, listing.lines[i], listing.segmented, i == 0);
        text += "]}\n";
    } else {
        text = LinesHeader(listing.segmented);
        for (const CodeLine& l : listing.lines)
            AppendLineTsv(text, l, listing.segmented);
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return true;
}

bool PrintReferences(const Context& ctx, const std::string& address, bool json, std::ostream& out,
                     std::string& error) {
    std::optional<std::pair<AddressKind, uint64_t>> at;
    if (const auto slot = ImportSlotByName(ctx, address))
        at = std::make_pair(AddressKind::Va, *slot);
    else
        at = ParseCodeAddress(ctx, address);
    if (!at) {
        error = "\"" + address + "\" is no address (decimal, 0x hex, \"entry\" or MODULE!FUNCTION)";
        return false;
    }
    const CodeReferences found = FindReferences(ctx, at->first, at->second);
    if (!found.error.empty()) {
        error = found.error;
        return false;
    }
    std::string text;
    if (json) {
        text = "{\"address\":" + std::to_string(found.va);
        AppendTextOrNull(text, "name", found.name);
        text += ",\"capped\":";
        text += found.capped ? "true" : "false";
        text += ",\"references\":[";
        for (size_t i = 0; i < found.lines.size(); ++i)
            AppendLineJson(text, found.lines[i], false, i == 0);
        text += "]}\n";
    } else {
        text = LinesHeader(false);
        for (const CodeLine& l : found.lines)
            AppendLineTsv(text, l, false);
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (found.capped)
        error = "more than " + std::to_string(kMaxReferences) + " references; the first are listed";
    return true;
}

void PrintEntropy(const Context& ctx, bool json, std::ostream& out) {
    const EntropyBlocks blocks = FileEntropy(ctx);
    const RangeIndex index(blocks.regions);
    auto region_of = [&](int64_t offset) {
        const int i = index.Find(offset);
        return i < 0 ? std::string() : blocks.regions[static_cast<size_t>(i)].name;
    };
    std::string text;
    if (json) {
        text = "{\"file_size\":" + std::to_string(blocks.file_size) +
               ",\"block_size\":" + std::to_string(blocks.block_size) + ",\"blocks\":[";
        for (size_t i = 0; i < blocks.entropy.size(); ++i)
            text += (i ? "," : "") + EntropyText(blocks.entropy[i]);
        text += "],\"sections\":[";
        for (size_t i = 0; i < blocks.regions.size(); ++i) {
            const NamedRange& r = blocks.regions[i];
            text += i ? ",{\"name\":" : "{\"name\":";
            AppendJsonString(text, r.name);
            text += ",\"offset\":" + std::to_string(r.range.offset) +
                    ",\"length\":" + std::to_string(r.range.length) + "}";
        }
        text += "]}\n";
    } else {
        text = "offset\tsize\tentropy\tsection\n";
        for (size_t i = 0; i < blocks.entropy.size(); ++i) {
            const ByteRange b = blocks.Block(i);
            text += Hex0x(static_cast<uint64_t>(b.offset)) + '\t' + std::to_string(b.length) +
                    '\t' + EntropyText(blocks.entropy[i]) + '\t' + region_of(b.offset) + '\n';
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace ostrel::dump
