// Indicators: verdicts about a PE file that an analyst checks first (is the
// checksum right, is a section writable and executable, does the entry point lie
// where code belongs, which imports hint at injection or key logging), each with
// its evidence and the bytes it rests on. Worked out from the records the reader
// made and the file's bytes, for every front end alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/DetailList.h"

namespace ostrel {

class clsPE_Info;

// How much an indicator weighs, least first.
enum class IndicatorSeverity { Info, Low, Medium, High };
// "info", "low", "medium", "high".
const char* IndicatorSeverityText(IndicatorSeverity severity);

struct Indicator {
    std::string indicator;  // what is looked at ("Checksum", "Entry point", ...)
    IndicatorSeverity severity = IndicatorSeverity::Info;
    std::string value;     // the verdict or the thing found ("invalid", ".text")
    std::string evidence;  // why, in figures
    std::vector<ByteRange> ranges;
};

// Every indicator of the file, in a fixed order of kinds.
std::vector<Indicator> FindIndicators(const clsPE_Info& pe, std::span<const uint8_t> image);

// The optional header's checksum as the loader of drivers computes it: the file's
// 16-bit words summed with end-around carry (the checksum field counted as zero,
// an odd last byte padded with zero), folded to 16 bits, plus the file's size.
uint32_t ComputePeChecksum(std::span<const uint8_t> image, int64_t checksum_offset);

// ---- Imports by what they are used for ---------------------------------------------

struct ImportCategory {
    const char* name;  // "Process injection", "Anti-debugging", ...
    IndicatorSeverity severity;
    // Function names as exported; the ANSI and wide forms ("...A", "...W") of a
    // name match it too.
    std::vector<std::string_view> functions;
};
// The categories, in the order their indicators are listed.
const std::vector<ImportCategory>& ImportCategories();
// The category of an imported function (case matters, as it does to the loader);
// nothing for a function in none.
const ImportCategory* ImportCategoryOf(std::string_view function);

}  // namespace ostrel
