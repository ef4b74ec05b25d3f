// The 64-byte DOS (MZ) header: the new-header offset, the signature stored there
// and the display texts of the header fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/LittleEndian.h"

namespace ostrel {

class clsFile;
class DetailList;

class clsDOS {
  public:
    // Reads the header of the loaded file and returns the format code of an MZ file
    // (MzFormatCode).
    int32_t GetMagicNumber(clsFile& file);
    // Forgets the header (the file being loaded does not start with MZ).
    void Reset();
    // Follows a newly loaded file: its header when it starts with MZ, else none.
    void Refresh(clsFile& file);

    int32_t NewHeaderOffset() const { return static_cast<int32_t>(Dword(0x3C)); }

    std::string Checksum() const { return Field(0x12); }
    std::string e_cblp() const { return Field(0x02); }
    std::string e_cp() const { return Field(0x04); }
    std::string e_crlc() const { return Field(0x06); }
    std::string e_cparhdr() const { return Field(0x08); }
    std::string e_minalloc() const { return Field(0x0A); }
    std::string e_maxalloc() const { return Field(0x0C); }
    std::string e_ss() const { return Field(0x0E); }
    std::string e_sp() const { return Field(0x10); }
    std::string e_ip() const { return Field(0x14); }
    std::string e_cs() const { return Field(0x16); }
    std::string e_lfarlc() const { return Field(0x18); }
    std::string e_ovno() const { return Field(0x1A); }
    std::string e_oemid() const { return Field(0x24); }
    std::string e_oeminfo() const { return Field(0x26); }
    std::string e_res() const { return Bytes(0x1C, 8); }
    std::string e_res2() const { return Bytes(0x28, 20); }
    // Markers some DOS stubs leave in the reserved words ("LZ compressed", "Inno Setup").
    std::string MagicSpezDescription() const;

    // The "Header" view: Info/Value rows of the header fields; `format_code` names the Magic.
    void FillView(DetailList& list, int32_t format_code) const;

    const std::array<uint8_t, 64>& Raw() const { return header_; }

  private:
    uint16_t Word(int off) const { return Le16(header_, static_cast<size_t>(off)); }
    uint32_t Dword(int off) const { return Le32(header_, static_cast<size_t>(off)); }
    std::string Field(int off) const;
    std::string Bytes(int off, int count) const;

    std::array<uint8_t, 64> header_{};
};

}  // namespace ostrel
