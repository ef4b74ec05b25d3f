#include "core/SizeText.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace ostrel {

std::string IsoLocalTime(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (!::localtime_r(&t, &tm)) return {};
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string NumberFormat::Format(double value, int decimals) const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
    std::string text = buf;
    const auto dot = text.find('.');
    std::string whole = text.substr(0, dot);
    const std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (grouping > 0 && !group.empty()) {
        std::string grouped;
        const size_t n = whole.size();
        for (size_t i = 0; i < n; ++i) {
            grouped += whole[i];
            const size_t left = n - i - 1;
            if (left > 0 && left % static_cast<size_t>(grouping) == 0) grouped += group;
        }
        whole = grouped;
    }
    std::string out = (value < 0 && std::stod(text) != 0.0) ? "-" : "";
    out += whole;
    if (!frac.empty()) out += decimal + frac;
    return out;
}

std::string SizeText(int64_t value, const NumberFormat& format) {
    constexpr double kKB = 1024.0, kMB = kKB * 1024.0, kGB = kMB * 1024.0;
    const double v = static_cast<double>(value);
    if (value < 1024) return format.Format(v, 1) + " Bytes";
    if (v < kMB) return format.Format(v / kKB, 1) + " kB";
    if (v < kGB) return format.Format(v / kMB, 1) + " MB";
    return format.Format(v / kGB, 1) + " GB";
}

}  // namespace ostrel
