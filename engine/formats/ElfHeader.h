// The identification bytes of an ELF file: class, data encoding, version, OS/ABI.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ostrel {

class clsFile;

class clsELF_Info {
  public:
    // Copies the first 16 bytes of the file; false when the file is shorter.
    bool ReadInfo(clsFile& file);

    std::string Architecture() const;
    std::string ELFDataFormat() const;
    std::string ELFFormatVersion() const;
    std::string OS() const;

  private:
    std::array<uint8_t, 16> ident_{};
};

}  // namespace ostrel
