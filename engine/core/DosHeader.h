// The 64-byte DOS (MZ) header: the new-header offset, the signature stored there
// and the display texts of the header fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/FileImage.h"
#include "core/LittleEndian.h"

namespace ostrel {

class clsDOS {
  public:
    // Reads the header of the loaded file and returns the format code of an MZ file
    // (MzFormatCode).
    int32_t GetMagicNumber(clsFile& file);
    // Forgets the header (the file being loaded does not start with MZ).
    void Reset();
    // Follows a newly loaded file: its header when it starts with MZ, else none.
    void Refresh(clsFile& file);

    int32_t NewHeaderOffset() const { return static_cast<int32_t>(Dword(dos::kLfanew)); }

    std::string Checksum() const { return Field(dos::kCsum); }
    std::string e_cblp() const { return Field(dos::kCblp); }
    std::string e_cp() const { return Field(dos::kCp); }
    std::string e_crlc() const { return Field(dos::kCrlc); }
    std::string e_cparhdr() const { return Field(dos::kCparhdr); }
    std::string e_minalloc() const { return Field(dos::kMinalloc); }
    std::string e_maxalloc() const { return Field(dos::kMaxalloc); }
    std::string e_ss() const { return Field(dos::kSs); }
    std::string e_sp() const { return Field(dos::kSp); }
    std::string e_ip() const { return Field(dos::kIp); }
    std::string e_cs() const { return Field(dos::kCs); }
    std::string e_lfarlc() const { return Field(dos::kLfarlc); }
    std::string e_ovno() const { return Field(dos::kOvno); }
    std::string e_oemid() const { return Field(dos::kOemid); }
    std::string e_oeminfo() const { return Field(dos::kOeminfo); }
    std::string e_res() const { return Bytes(dos::kRes, 2 * dos::kResWords); }
    std::string e_res2() const { return Bytes(dos::kRes2, 2 * dos::kRes2Words); }
    // Markers some DOS stubs leave in the reserved words ("LZ compressed", "Inno Setup").
    std::string MagicSpezDescription() const;

    const std::array<uint8_t, dos::kHeaderSize>& Raw() const { return header_; }

  private:
    uint8_t Byte(int off) const { return Le8(header_, static_cast<size_t>(off)); }
    uint16_t Word(int off) const { return Le16(header_, static_cast<size_t>(off)); }
    uint32_t Dword(int off) const { return Le32(header_, static_cast<size_t>(off)); }
    std::string Field(int off) const;
    std::string Bytes(int off, int count) const;

    std::array<uint8_t, dos::kHeaderSize> header_{};
};

}  // namespace ostrel
