#include "core/DosHeader.h"

#include <algorithm>

#include "core/DetailList.h"
#include "core/FileImage.h"
#include "core/Helpers.h"
#include "core/Text.h"

namespace ostrel {

int32_t clsDOS::GetMagicNumber(clsFile& file) {
    // A header cut short by the end of the file reads as zeros behind the end, never
    // as the header of the file loaded before.
    header_.fill(0);
    file.MemoryCopy(header_.data(), 0, std::min<int64_t>(64, file.FileSize()));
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
        out += Hex(header_[off + i]);
    return out;
}

std::string clsDOS::MagicSpezDescription() const {
    std::string out;
    for (int i = 0x1C; i < 0x24; ++i)
        if (header_[i]) AppendUtf8(out, header_[i]);
    for (int i = 0x28; i < 0x3C; ++i)
        if (header_[i]) AppendUtf8(out, header_[i]);
    if (header_[0x1C] == 'L' && header_[0x1D] == 'Z') out = "LZ compressed";
    if (header_[0x30] == 'I' && header_[0x31] == 'n' && header_[0x32] == 'n' &&
        header_[0x33] == 'o')
        out = "Inno Setup";
    return out;
}

void clsDOS::FillView(DetailList& list, int32_t format_code) const {
    list.SetInfoValueColumns();
    list.AddRow({"Checksum", Checksum()});
    list.AddRow({"Magic", FormatName(format_code)});
    list.AddRow({"Offset To Next Header", Hex0x(static_cast<uint32_t>(NewHeaderOffset()))});
    list.AddRow({"e_cblp", e_cblp()});
    list.AddRow({"e_cp", e_cp()});
    list.AddRow({"e_crlc", e_crlc()});
    list.AddRow({"e_cparhdr", e_cparhdr()});
    list.AddRow({"e_minalloc", e_minalloc()});
    list.AddRow({"e_maxalloc", e_maxalloc()});
    list.AddRow({"e_ss", e_ss()});
    list.AddRow({"e_sp", e_sp()});
    list.AddRow({"e_ip", e_ip()});
    list.AddRow({"e_cs", e_cs()});
    list.AddRow({"e_lfarlc", e_lfarlc()});
    list.AddRow({"e_ovno", e_ovno()});
    list.AddRow({"e_res", e_res()});
    list.AddRow({"e_oemid", e_oemid()});
    list.AddRow({"e_oeminfo", e_oeminfo()});
    list.AddRow({"e_res2", e_res2()});
}

}  // namespace ostrel
