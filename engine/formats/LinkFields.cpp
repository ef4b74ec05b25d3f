/*
 * Turns raw link bytes into text. LinkData reads NUL-ended 8-bit and UTF-16 strings, GUIDs and hex
 * dumps, always clamped to the data and to a caller's range. Free functions format FILETIMEs, FAT
 * date-times, GUIDs, version-1 UUID facts, bit sets and known folder GUIDs. FileTimeText does its
 * calendar work through CivilFromDays, and UuidV1Facts reuses FileTimeText after moving the UUID
 * epoch to 1601. The string readers can report how many bytes a string used, so callers can mark
 * its extent.
 */
#include "formats/LinkFields.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/AnsiText.h"
#include "core/Text.h"

namespace ostrel {

namespace {

// The civil date of a day count from 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    // An era is 400 years, which is 146097 days. A negative count is moved down first, so the
    // division floors instead of truncating toward zero.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0, so February and its leap day come last in each computed
    // year. The month mapping below undoes this, and so does the +1 to the year for January and
    // February.
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

}  // namespace

// end is clamped to the data, and an at at or past end gives an empty string with length 0.
// Example: bytes 'A','B',0 with end at at+10 give "AB" and length 3. With no NUL in the range,
// length is the whole range and the text runs to end.
std::string LinkData::Ansi(int64_t at, int64_t end, int64_t* length) const {
    end = std::min(end, Size());
    const auto rest = at < end ? Range(at, end - at) : std::span<const uint8_t>();
    const auto nul = std::find(rest.begin(), rest.end(), 0);
    const auto n = static_cast<size_t>(nul - rest.begin());
    if (length) *length = static_cast<int64_t>(std::min(rest.size(), n + 1));
    return ansi_.Decode(rest.first(n));
}

// Scans 2-byte units until a zero unit, so an odd final byte never joins the text. Example: 41 00
// 42 00 00 00 gives "AB" with length 6.
std::string LinkData::Unicode(int64_t at, int64_t end, int64_t* length) const {
    end = std::min(end, Size());
    const auto rest = at < end ? Range(at, end - at) : std::span<const uint8_t>();
    size_t n = 0;
    while (n + 1 < rest.size() && (rest[n] | rest[n + 1]) != 0)
        n += 2;
    if (length) *length = static_cast<int64_t>(std::min(rest.size(), n + 2));
    return Utf16LeBytesToUtf8(rest.first(n));
}

// Ending the range at at+n bounds the scan, so a field with no NUL yields all n bytes as text.
std::string LinkData::FixedAnsi(int64_t at, int64_t n) const {
    return Ansi(at, at + n);
}

std::string LinkData::FixedUnicode(int64_t at, int64_t n) const {
    return Unicode(at, at + n);
}

std::string LinkData::Guid(int64_t at) const {
    return Inside(at, 16) ? GuidText(Range(at, 16)) : std::string();
}

// " ..." is added only when n exceeds max and Range returned all max bytes.
std::string LinkData::HexBytes(int64_t at, int64_t n, int64_t max) const {
    const auto bytes = Range(at, std::min(n, max));
    std::string out;
    for (const uint8_t byte : bytes) {
        if (!out.empty()) out += ' ';
        out += HexPadded(byte, 2);
    }
    if (n > max && static_cast<int64_t>(bytes.size()) == max) out += " ...";
    return out;
}

// Example: 116444736000000000 gives seconds 0 and prints 1970-01-01T00:00:00.0000000Z. The seven
// fraction digits are the 100 ns remainder.
std::string FileTimeText(uint64_t filetime) {
    if (filetime == 0) return "(not set)";
    const auto seconds = static_cast<int64_t>(filetime / 10'000'000) - kSecondsFrom1601To1970;
    const auto fraction = static_cast<unsigned>(filetime % 10'000'000);
    // Floors so that times before 1970 still get a non-negative in_day. Example: seconds -1 gives
    // days -1 and in_day 86399, which prints 1969-12-31T23:59:59.
    const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const int64_t in_day = seconds - days * 86400;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%07uZ",
                  static_cast<long long>(year), month, day, static_cast<long long>(in_day / 3600),
                  static_cast<long long>(in_day / 60 % 60), static_cast<long long>(in_day % 60),
                  fraction);
    return text;
}

// The date packs years since 1980 (7 bits), month (4) and day (5). The time packs hours (5),
// minutes (6) and halved seconds (5). Example: date 0x3D2C with time 0 prints
// 2010-09-12T00:00:00Z.
std::string FatTimeText(uint16_t date, uint16_t time) {
    if (date == 0 && time == 0) return "(not set)";
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", 1980u + (date >> 9),
                  (date >> 5) & 0x0Fu, date & 0x1Fu, time >> 11, (time >> 5) & 0x3Fu,
                  (time & 0x1Fu) * 2);
    return text;
}

// The first three fields are little-endian integers. The last eight bytes are written in stored
// order, with a dash after the second of them. Fewer than 16 bytes give "". Example: 01 14 02 00
// 00 00 00 00 C0 00 00 00 00 00 00 46 gives {00021401-0000-0000-C000-000000000046}.
std::string GuidText(std::span<const uint8_t> b) {
    if (b.size() < 16) return {};
    auto le = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | b[at + static_cast<size_t>(i)];
        return v;
    };
    std::string out = "{" + HexPadded(le(0, 4), 8) + "-" + HexPadded(le(4, 2), 4) + "-" +
                      HexPadded(le(6, 2), 4) + "-";
    for (size_t i = 8; i < 16; ++i) {
        if (i == 10) out += '-';
        out += HexPadded(b[i], 2);
    }
    return out + "}";
}

// Only version 1 passes, read from the top four bits of the little-endian field at bytes 6-7. The
// 60-bit stamp joins that field's low 12 bits, then bytes 4-5, then bytes 0-3. Node bytes 10-15
// become the colon-separated MAC. On false, mac and time are left untouched.
bool UuidV1Facts(std::span<const uint8_t> b, std::string& mac, std::string& time) {
    if (b.size() < 16) return false;
    const uint16_t hi = static_cast<uint16_t>(b[6] | b[7] << 8);
    if ((hi >> 12) != 1) return false;
    uint64_t stamp = hi & 0x0FFFu;
    stamp = (stamp << 16) | static_cast<uint16_t>(b[4] | b[5] << 8);
    stamp = (stamp << 32) |
            (uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
    // UUID times count 100 ns from 1582-10-15, FILETIMEs from 1601-01-01.
    constexpr uint64_t kFrom1582To1601 = 0x146BF33E42C000;
    time = stamp >= kFrom1582To1601 ? FileTimeText(stamp - kFrom1582To1601) : "(before 1601)";
    mac.clear();
    for (size_t i = 10; i < 16; ++i) {
        if (i > 10) mac += ':';
        mac += AsciiLower(HexPadded(b[i], 2));
    }
    return true;
}

// Walks all 32 bits from low to high. A set bit whose entry is missing, null or empty shows as its
// mask in hex. A value of 0 gives "".
std::string BitNames(uint32_t value, std::span<const char* const> names) {
    std::string out;
    for (size_t bit = 0; bit < 32; ++bit) {
        const uint32_t mask = uint32_t{1} << bit;
        if (!(value & mask)) continue;
        if (!out.empty()) out += " | ";
        out +=
            bit < names.size() && names[bit] && *names[bit] ? std::string(names[bit]) : Hex0x(mask);
    }
    return out;
}

// The match is exact and case-sensitive, so the key must be written the way GuidText writes it,
// braces included.
std::string KnownGuidName(const std::string& guid) {
    // Shell folders (CLSIDs of root items) and known folders (FOLDERIDs).
    static const std::map<std::string, const char*> kNames = {
        {"{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "My Computer"},
        {"{208D2C60-3AEA-1069-A2D7-08002B30309D}", "My Network Places"},
        {"{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}", "Network"},
        {"{21EC2020-3AEA-1069-A2DD-08002B30309D}", "Control Panel"},
        {"{26EE0668-A00A-44D7-9371-BEB064C98683}", "Control Panel (category view)"},
        {"{2227A280-3AEA-1069-A2DE-08002B30309D}", "Printers"},
        {"{645FF040-5081-101B-9F08-00AA002F954E}", "Recycle Bin"},
        {"{59031A47-3F72-44A7-89C5-5595FE6B30EE}", "Users files"},
        {"{450D8FBA-AD25-11D0-98A8-0800361B1103}", "My Documents"},
        {"{871C5380-42A0-1069-A2EA-08002B30309D}", "Internet Explorer"},
        {"{031E4825-7B94-4DC3-B131-E946B44C8DD5}", "Libraries"},
        {"{679F85CB-0220-4080-B29B-5540CC05AAB6}", "Quick access"},
        {"{4234D49B-0245-4DF3-B780-3893943456E1}", "Applications"},
        {"{018D5C66-4533-4307-9B53-224DE2ED1FE6}", "OneDrive"},
        {"{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", "Desktop"},
        {"{FDD39AD0-238F-46AF-ADB4-6C85480369C7}", "Documents"},
        {"{374DE290-123F-4565-9164-39C4925E467B}", "Downloads"},
        {"{4BD8D571-6D19-48D3-BE97-422220080E43}", "Music"},
        {"{33E28130-4E1E-4676-835A-98395C3BC3BB}", "Pictures"},
        {"{18989B1D-99B5-455B-841C-AB7C74E4DDFC}", "Videos"},
        {"{1777F761-68AD-4D8A-87BD-30B759FA33DD}", "Favorites"},
        {"{5E6C858F-0E22-4760-9AFE-EA3317B67173}", "Profile"},
        {"{0762D272-C50A-4BB0-A382-697DCD729B80}", "UserProfiles"},
        {"{DFDF76A2-C82A-4D63-906A-5644AC457385}", "Public"},
        {"{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}", "PublicDesktop"},
        {"{ED4824AF-DCE4-45A8-81E2-FC7965083634}", "PublicDocuments"},
        {"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", "System"},
        {"{D65231B0-B2F1-4857-A4CE-A8E7C6EA7D27}", "SystemX86"},
        {"{F38BF404-1D43-42F2-9305-67DE0B28FC23}", "Windows"},
        {"{905E63B6-C1BF-494E-B29C-65B732D3D21A}", "ProgramFiles"},
        {"{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}", "ProgramFilesX86"},
        {"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}", "ProgramFilesCommon"},
        {"{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}", "ProgramData"},
        {"{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}", "LocalAppData"},
        {"{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}", "RoamingAppData"},
        {"{A77F5D77-2E2B-44C3-A6A2-ABA601054A51}", "Programs"},
        {"{625B53C3-AB48-4EC1-BA1F-A1EF4146FC19}", "StartMenu"},
        {"{B97D20BB-F46A-4C97-BA10-5E3608430854}", "Startup"},
        {"{0139D44E-6AFE-49F2-8690-3DAFCAE6FFB8}", "CommonPrograms"},
        {"{A4115719-D62E-491D-AA7C-E74B8BE3B067}", "CommonStartMenu"},
        {"{82A5EA35-D9CD-47C5-9629-E15D2F714E6E}", "CommonStartup"},
        {"{1E87508D-89C2-42F0-8A7E-645A0F50CA58}", "AppsFolder"},
        {"{AE50C081-EBD2-438A-8655-8A092E34987A}", "Recent"},
        {"{8983036C-27C0-404B-8F08-102D10DCFD74}", "SendTo"},
        {"{FD228CB7-AE11-4AE3-864C-16F3910AB8FE}", "Fonts"},
    };
    const auto it = kNames.find(guid);
    return it == kNames.end() ? std::string() : it->second;
}

}  // namespace ostrel
