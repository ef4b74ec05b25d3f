#include "formats/ElfHeader.h"

#include "core/FileImage.h"
#include "core/Text.h"

namespace ostrel {

static_assert(elf::kOsAbi < elf::kIdentSize, "the fields lie inside the identification bytes");

bool clsELF_Info::ReadInfo(clsFile& file) {
    ident_.fill(0);
    return file.MemoryCopy(ident_.data(), 0, static_cast<int64_t>(ident_.size())) == 0;
}

std::string clsELF_Info::Architecture() const {
    switch (ident_[elf::kClass]) {
        case 1:
            return "32 bit";
        case 2:
            return "64 bit";
        default:
            return "unknown";
    }
}

std::string clsELF_Info::ELFDataFormat() const {
    switch (ident_[elf::kData]) {
        case 1:
            return "little-endian";
        case 2:
            return "big-endian";
        default:
            return "unknown";
    }
}

std::string clsELF_Info::ELFFormatVersion() const {
    switch (ident_[elf::kVersion]) {
        case 0:
            return "None";
        case 1:
            return "1 (Current)";
        default:
            return "unknown";
    }
}

std::string clsELF_Info::OS() const {
    switch (ident_[elf::kOsAbi]) {
        case 0:
            return "UNIX System V ABI";
        case 1:
            return "HP-UX operating system";
        case 2:
            return "NetBSD";
        default:
            return "unknown (0x" + Hex(ident_[elf::kOsAbi]) + ")";
    }
}

}  // namespace ostrel
