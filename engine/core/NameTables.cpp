#include "core/NameTables.h"

#include <utility>

#include "core/Text.h"

namespace ostrel {

namespace {
std::string Unknown(uint32_t value) {
    return "Unknown (0x" + Hex(value) + ")";
}

template <typename Table>
const char* Lookup(const Table& table, uint32_t value) {
    for (const auto& [key, name] : table)
        if (key == value) return name;
    return nullptr;
}
}  // namespace

std::string FileFlagsText(uint32_t flags) {
    static constexpr std::pair<uint32_t, const char*> kFlags[] = {
        {0x01, "Debug"},         {0x02, "Prerelease"},   {0x04, "Patched"},
        {0x08, "Private Build"}, {0x10, "Infoinferred"}, {0x20, "Special Build"},
    };
    std::string out;
    for (const auto& [bit, name] : kFlags) {
        if (!(flags & bit)) continue;
        if (!out.empty()) out += " / ";
        out += name;
    }
    return out;
}

std::string FileTypeText(uint32_t type) {
    static constexpr std::pair<uint32_t, const char*> kTypes[] = {
        {1, "Application"}, {2, "Dynamic Link Library (DLL)"}, {3, "Device Driver"},
        {4, "Font"},        {5, "Virtual Device Driver"},      {7, "Static Library"},
    };
    const char* name = Lookup(kTypes, type);
    return name ? name : Unknown(type);
}

std::string FileOSText(uint32_t os) {
    static constexpr std::pair<uint32_t, const char*> kOS[] = {
        {0x1, "Win 16"},         {0x2, "PM 16"},          {0x3, "PM 32"},
        {0x4, "Win 32"},         {0x10000, "DOS"},        {0x10001, "DOS_Win 16"},
        {0x10004, "DOS_Win 32"}, {0x20000, "OS216"},      {0x20002, "OS216_PM16"},
        {0x30000, "OS232"},      {0x30003, "OS232_PM32"}, {0x40000, "NT"},
        {0x40004, "NT_Win 32"},  {0x50000, "Win CE"},
    };
    const char* name = Lookup(kOS, os);
    return name ? name : Unknown(os);
}

std::string FileSubtypeText(uint32_t type, uint32_t subtype) {
    if (type == 5) return "Device ID: " + std::to_string(subtype);
    if (type == 4) {
        switch (subtype) {
            case 1:
                return "Raster Font";
            case 2:
                return "Vector Font";
            case 3:
                return "TrueType Font";
            default:
                return "Unknown Font Type";
        }
    }
    static constexpr const char* kDrivers[] = {
        "Printer Driver", "Keyboard Driver", "Language Driver",    "Display Driver",
        "Mouse Driver",   "Network Driver",  "System Driver",      "Installable Driver",
        "Sound Driver",   "Comm Driver",     "Inputmethod Driver", "Versioned Printer Driver",
    };
    if (subtype >= 1 && subtype <= 12) return kDrivers[subtype - 1];
    return Unknown(subtype);
}

std::string CodePageText(uint32_t cp) {
    static constexpr std::pair<uint32_t, const char*> kPages[] = {
        {37, "EBCDIC"},
        {437, "MS-DOS United States"},
        {500, "EBCDIC 500V1"},
        {708, "Arabic (ASMO 708)"},
        {709, "Arabic (ASMO 449+, BCON V4)"},
        {710, "Arabic (Transparent Arabic)"},
        {720, "Arabic (Transparent ASMO)"},
        {737, "Greek (formerly 437G)"},
        {775, "Baltic"},
        {850, "MS-DOS Multilingual (Latin I)"},
        {852, "MS-DOS Slavic (Latin II)"},
        {855, "IBM Cyrillic (primarily Russian)"},
        {857, "IBM Turkish"},
        {860, "MS-DOS Portuguese"},
        {861, "MS-DOS Icelandic"},
        {862, "Hebrew"},
        {863, "MS-DOS Canadian-French"},
        {864, "Arabic"},
        {865, "MS-DOS Nordic"},
        {866, "MS-DOS Russian"},
        {869, "IBM Modern Greek"},
        {874, "Thai"},
        {875, "EBCDIC"},
        {932, "Japan"},
        {936, "Chinese (PRC, Singapore)"},
        {949, "Korean"},
        {1026, "EBCDIC"},
        {1200, "Unicode (UTF-16)"},
        {1201, "Unicode (UTF-16)"},
        {1250, "Windows 3.1 Eastern European"},
        {1251, "Windows 3.1 Cyrillic"},
        {1252, "Windows 3.1 ANSI Latin 1; Western European (Windows)"},
        {1253, "Windows 3.1 Greek"},
        {1254, "Windows 3.1 Turkish"},
        {1255, "Hebrew"},
        {1256, "Arabic"},
        {1257, "Baltic"},
        {1361, "Korean (Johab)"},
        {10000, "Macintosh Roman"},
        {10001, "Macintosh Japanese"},
        {10006, "Macintosh Greek I"},
        {10007, "Macintosh Cyrillic"},
        {10029, "Macintosh Latin 2"},
        {10079, "Macintosh Icelandic"},
        {10081, "Macintosh Turkish"},
        {65000, "Unicode (UTF-7)"},
        {65001, "Unicode (UTF-8)"},
    };
    const char* name = Lookup(kPages, cp);
    return name ? name : "<unknown> 0x" + Hex(cp);
}

std::string WindowsResourceTypeName(uint32_t type) {
    switch (type) {
        case 1:
            return "Cursor";
        case 2:
            return "Bitmap";
        case 3:
            return "Icon";
        case 4:
            return "Menu";
        case 5:
            return "Dialog";
        case 6:
            return "String";
        case 7:
            return "Font Directory";
        case 8:
            return "Font";
        case 9:
            return "Accelerators";
        case 10:
            return "RC Data";
        case 11:
            return "Message Table";
        case 12:
            return "Group Cursor";
        case 14:
            return "Group Icon";
        case 16:
            return "Version";
        case 17:
            return "Dialog Include";
        case 19:
        case 20:
            return "VXD";
        case 21:
            return "Animated Cursor";
        case 22:
            return "Animated Icon";
        case 23:
            return "HTML";
        case 24:
            return "Manifest";
        default:
            return {};
    }
}

}  // namespace ostrel
