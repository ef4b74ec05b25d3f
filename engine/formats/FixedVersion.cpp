#include "formats/FixedVersion.h"

#include "core/FileImage.h"
#include "core/LittleEndian.h"
#include "core/NameTables.h"

namespace ostrel {

namespace {
constexpr uint32_t kVsV = 0x565F5356;  // "VS_V" read little-endian
using namespace fixedversion;

std::string HighLow(uint32_t value) {
    return std::to_string(value >> 16) + "." + std::to_string(value & 0xFFFF);
}
}  // namespace

bool FixedVersionBlock::Search(clsFile& file, int64_t start) {
    Clear();
    position_ = -1;
    if (start < 0) return false;
    const int64_t size = file.FileSize();
    for (int64_t p = start; p + 4 <= size; p += 4) {
        if (file.U32(p) != kVsV) continue;
        position_ = p;
        found_ = true;
        const auto bytes = file.Bytes(p + kBehindKey, static_cast<int64_t>(raw_.size()));
        std::copy(bytes.begin(), bytes.end(), raw_.begin());
        return true;
    }
    return false;
}

uint32_t FixedVersionBlock::Dword(int64_t offset) const {
    return Le32(raw_, static_cast<size_t>(offset));
}

std::string FixedVersionBlock::Version(int64_t offset) const {
    return HighLow(Dword(offset)) + "." + HighLow(Dword(offset + 4));
}

std::string FixedVersionBlock::StructVersion() const {
    return HighLow(Dword(kStructVersion));
}
std::string FixedVersionBlock::FileOS() const {
    return FileOSText(Dword(kOS));
}
std::string FixedVersionBlock::FileType() const {
    return FileTypeText(Dword(kType));
}
std::string FixedVersionBlock::FileSubtype() const {
    return FileSubtypeText(Dword(kType), Dword(kSubtype));
}
std::string FixedVersionBlock::FileFlags() const {
    return FileFlagsText(Dword(kFlags));
}
bool FixedVersionBlock::IsDriver() const {
    const uint32_t type = Dword(kType);
    return type == 3 || type == 5;
}

}  // namespace ostrel
