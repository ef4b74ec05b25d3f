// Byte-size texts ("512.0 Bytes", "1.5 kB") in the conventions of a locale.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ostrel {

// "YYYY-MM-DD HH:MM:SS" in the local time zone (the zone of TZ).
std::string IsoLocalTime(int64_t seconds_since_1970);

// The conventions of a locale for numbers and times.
struct NumberFormat {
    std::string decimal = ".";
    std::string group = ",";
    int grouping = 3;  // digits per group, 0 for none
    // Date and time of a time stamp; the window gives the user's short date and long time.
    std::function<std::string(int64_t seconds_since_1970)> date_time = IsoLocalTime;
    // Writes `value` with `decimals` digits behind the separator.
    std::string Format(double value, int decimals) const;
};

// The C conventions the dump tool uses: "1,023.0".
inline NumberFormat CNumberFormat() {
    return NumberFormat{};
}

std::string SizeText(int64_t value, const NumberFormat& format = CNumberFormat());

}  // namespace ostrel
