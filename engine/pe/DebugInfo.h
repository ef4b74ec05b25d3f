// The data of the debug directory's entries, decoded: CodeView (RSDS and NB10),
// POGO, VC feature counts, repro hash and extended DLL characteristics.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ByteView.h"

namespace ostrel {

struct DebugDirectoryRecord;

inline constexpr uint32_t kDebugTypeCodeView = 2;
inline constexpr uint32_t kDebugTypeVcFeature = 12;
inline constexpr uint32_t kDebugTypePogo = 13;
inline constexpr uint32_t kDebugTypeRepro = 16;
inline constexpr uint32_t kDebugTypeExDllCharacteristics = 20;

struct CodeViewInfo {
    std::string signature;           // "RSDS" or "NB10"
    std::array<uint8_t, 16> guid{};  // RSDS
    uint32_t offset = 0;             // NB10
    uint32_t time_stamp = 0;         // NB10
    uint32_t age = 0;
    std::string pdb;     // the path up to its NUL, each byte one character
    int64_t pdb_at = 0;  // where the path starts in the data
};

// The CodeView record in `data` (a debug entry's raw data); nothing for another
// signature or a record cut short before its path.
std::optional<CodeViewInfo> DecodeCodeView(ByteView data);
// A GUID as stored (Data1 to Data3 little-endian) in the registry form, upper case:
// "{6B29FC40-CA47-1067-B31D-00DD010662DA}".
std::string GuidText(const std::array<uint8_t, 16>& guid);

// One decoded value of a debug entry, with where it lies in the file.
struct DebugInfoItem {
    std::string field;
    std::string value;
    int64_t offset = -1;
    int64_t length = 0;
};

// Whether the reader decodes entries of this type.
bool DebugTypeDecoded(uint32_t type);
// The decoded values of one debug entry whose data lies at its PointerToRawData;
// empty when its data is not in the file or not of a decoded type. POGO records
// are read up to `max_items`.
std::vector<DebugInfoItem> DecodeDebugEntry(ByteView file, const DebugDirectoryRecord& entry,
                                            size_t max_items = 4096);

}  // namespace ostrel
