// Language names of Windows language identifiers. ICU knows the identifiers and
// their English display names; the few it maps to the root locale get ours.
#include <unicode/uloc.h>

#include <string>
#include <utility>

#include "core/NameTables.h"
#include "core/Text.h"

namespace ostrel {

namespace {
const char* Special(uint32_t id) {
    static constexpr std::pair<uint32_t, const char*> kNames[] = {
        {0x0000, "Language Neutral"},
        {0x007F, "Invariant Language"},
        {0x0400, "Process Default Language"},
        {0x0800, "System Default Language"},
        {0x0C00, "Default custom locale language"},
        {0x1000, "Unspecified custom locale language"},
        {0x1400, "Default custom MUI locale language"},
        // ICU leaves the script out of these; Windows names it.
        {0x0404, "Chinese (Traditional, Taiwan)"},
        {0x0804, "Chinese (Simplified, China)"},
        {0x0C04, "Chinese (Traditional, Hong Kong SAR)"},
        {0x1004, "Chinese (Simplified, Singapore)"},
        {0x1404, "Chinese (Traditional, Macao SAR)"},
    };
    for (const auto& [key, name] : kNames)
        if (key == id) return name;
    return nullptr;
}
}  // namespace

std::string LanguageText(uint32_t id) {
    if (id > 0xFFFF) return {};
    if (const char* name = Special(id)) return name;
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = uloc_getLocaleForLCID(id, locale, sizeof(locale), &status);
    if (U_FAILURE(status) || len <= 0) return {};
    const std::string loc(locale, static_cast<size_t>(len));
    if (loc == "root" || loc.empty()) return {};
    UChar display[256] = {};
    status = U_ZERO_ERROR;
    const int32_t n = uloc_getDisplayName(loc.c_str(), "en", display, 256, &status);
    if (U_FAILURE(status) || n <= 0) return {};
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(display),
                                           static_cast<size_t>(std::min(n, 255))));
}

}  // namespace ostrel
