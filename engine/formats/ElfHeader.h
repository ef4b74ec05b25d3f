// The identification bytes of an ELF file: class, data encoding, version, OS/ABI.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel {

class clsFile;

// The identification bytes at the start of an ELF file: each field's offset.
namespace elf {
inline constexpr size_t kIdentSize = 16;
inline constexpr size_t kClass = 4, kData = 5, kVersion = 6, kOsAbi = 7;
}  // namespace elf

class clsELF_Info {
  public:
    // Copies the first 16 bytes of the file; false when the file is shorter.
    bool ReadInfo(clsFile& file);

    std::string Architecture() const;
    std::string ELFDataFormat() const;
    std::string ELFFormatVersion() const;
    std::string OS() const;

  private:
    std::array<uint8_t, elf::kIdentSize> ident_{};
};

}  // namespace ostrel
