// Byte-size texts ("512.0 Bytes", "1.5 kB") in the conventions of a locale.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

struct NumberFormat {
    std::string decimal = ".";
    std::string group = ",";
    int grouping = 3;  // digits per group, 0 for none
    // Writes `value` with `decimals` digits behind the separator.
    std::string Format(double value, int decimals) const;
};

// The C conventions the dump tool uses: "1,023.0".
inline NumberFormat CNumberFormat() {
    return NumberFormat{};
}

std::string SizeText(int64_t value, const NumberFormat& format = CNumberFormat());

}  // namespace ostrel
