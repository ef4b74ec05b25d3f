#include "formats/W3Container.h"

#include <new>

#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/Text.h"

namespace ostrel {

namespace {
constexpr int64_t kHeaderSize = 16;

bool Valid(const auto& list, int index) {
    return index >= 1 && static_cast<size_t>(index) <= list.size();
}
}  // namespace

bool clsW3_Info::ReadInfo(ReadContext& ctx) {
    files_.clear();
    try {
        clsFile& file = ctx.file;
        const int64_t header = ctx.dos.NewHeaderOffset();
        uint8_t raw[kHeaderSize] = {};
        file.MemoryCopy(raw, header, kHeaderSize);
        const uint16_t count = Le16(raw, 4);
        if (count == 0) return true;
        // One read for the whole directory (at most 65535 entries of 16 bytes); a
        // directory that passes the end of the file stays zero-filled.
        std::vector<uint8_t> directory(static_cast<size_t>(count) * kEntrySize);
        file.MemoryCopy(directory.data(), header + kHeaderSize,
                        static_cast<int64_t>(directory.size()));
        files_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const auto e = std::span<const uint8_t>(directory).subspan(i * kEntrySize, kEntrySize);
            files_[i].name = ctx.ansi.Decode(e.first(8));
            files_[i].offset = Le32(e, 8);
            files_[i].size = Le32(e, 12);
            files_[i].entry_offset = header + kHeaderSize + static_cast<int64_t>(i) * kEntrySize;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::string clsW3_Info::Filename(int index) const {
    return Valid(files_, index) ? files_[static_cast<size_t>(index) - 1].name
                                : "unknown file " + std::to_string(index);
}

std::string clsW3_Info::FileOffset(int index) const {
    return Valid(files_, index) ? Hex0x(files_[static_cast<size_t>(index) - 1].offset) : "n/a";
}

std::string clsW3_Info::FileSize(int index) const {
    return Valid(files_, index) ? SizeText(files_[static_cast<size_t>(index) - 1].size) : "n/a";
}

uint32_t clsW3_Info::FileOffsetValue(int index) const {
    return Valid(files_, index) ? files_[static_cast<size_t>(index) - 1].offset : 0;
}

int64_t clsW3_Info::EntryOffset(int index) const {
    return Valid(files_, index) ? files_[static_cast<size_t>(index) - 1].entry_offset : -1;
}

uint32_t clsW3_Info::FileSizeValue(int index) const {
    return Valid(files_, index) ? files_[static_cast<size_t>(index) - 1].size : 0;
}

}  // namespace ostrel
