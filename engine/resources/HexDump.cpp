#include "resources/HexDump.h"

#include "core/Text.h"

namespace ostrel {

std::string HexRowOffsetText(int64_t row) {
    return HexPadded(static_cast<uint64_t>(row) * kHexBytesPerRow, 10);
}

std::string HexByteText(uint8_t byte) {
    return HexPadded(byte, 2);
}

std::string HexCharText(uint8_t byte, const AnsiCodec& codec) {
    if (byte < 0x20 || byte == 0x7F) return ".";
    std::string text = codec.Decode(std::span<const uint8_t>(&byte, 1));
    // Bytes the code page leaves undefined come back as C1 control characters
    // (U+0080 to U+009F), which draw as nothing and may steer a terminal; a lone
    // lead byte of a multi-byte code page decodes to nothing at all.
    const bool c1 = text.size() == 2 && static_cast<uint8_t>(text[0]) == 0xC2 &&
                    static_cast<uint8_t>(text[1]) <= 0x9F;
    if (text.empty() || c1) return ".";
    return text;
}

std::string HexRowText(std::span<const uint8_t> bytes, int64_t row, const AnsiCodec& codec) {
    if (row < 0 || row >= HexRowCount(static_cast<int64_t>(bytes.size()))) return {};
    const size_t first = static_cast<size_t>(row) * kHexBytesPerRow;
    const size_t last = std::min(bytes.size(), first + kHexBytesPerRow);
    std::string hex, chars;
    for (size_t i = first; i < first + kHexBytesPerRow; ++i) {
        if (i < last) {
            hex += HexByteText(bytes[i]);
            chars += HexCharText(bytes[i], codec);
        } else {
            hex += "  ";
        }
        hex += ' ';
    }
    return HexRowOffsetText(row) + "  " + hex + " " + chars;
}

}  // namespace ostrel
