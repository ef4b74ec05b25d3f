#include "core/DosHeader.h"

#include <algorithm>

#include "core/FileImage.h"
#include "core/Text.h"

namespace ostrel {

int32_t clsDOS::GetMagicNumber(clsFile& file) {
    // A header cut short by the end of the file reads as zeros behind the end, never
    // as the header of the file loaded before.
    header_.fill(0);
    file.MemoryCopy(header_.data(), 0, std::min<int64_t>(dos::kHeaderSize, file.FileSize()));
    return MzFormatCode(file.View());
}

void clsDOS::Refresh(clsFile& file) {
    if (file.View().Read<uint16_t>(0) == kMzSignature)
        GetMagicNumber(file);
    else
        Reset();
}

void clsDOS::Reset() {
    header_.fill(0);
}

std::string clsDOS::Field(int off) const {
    return Hex0x(Word(off));
}

std::string clsDOS::Bytes(int off, int count) const {
    std::string out = "0x";
    for (int i = 0; i < count; ++i)
        out += Hex(Byte(off + i));
    return out;
}

std::string clsDOS::MagicSpezDescription() const {
    // The characters of both reserved-word fields, without their zero bytes.
    std::string out;
    auto add = [&](int from, int count) {
        for (int i = from; i < from + count; ++i)
            if (const uint8_t c = Byte(i)) AppendUtf8(out, c);
    };
    add(dos::kRes, 2 * dos::kResWords);
    add(dos::kRes2, 2 * dos::kRes2Words);
    auto text_at = [&](int at, std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i)
            if (Byte(at + static_cast<int>(i)) != static_cast<uint8_t>(text[i])) return false;
        return true;
    };
    if (text_at(dos::kRes, "LZ")) out = "LZ compressed";
    if (text_at(dos::kRes2 + 8, "Inno")) out = "Inno Setup";
    return out;
}

}  // namespace ostrel
