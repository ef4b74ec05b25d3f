#include "core/FileStrings.h"

#include <algorithm>
#include <array>

namespace ostrel {

namespace {

constexpr std::array<bool, 256> kPrintable = [] {
    std::array<bool, 256> table{};
    for (int b = 0x20; b <= 0x7E; ++b)
        table[static_cast<size_t>(b)] = true;
    table['\t'] = true;
    return table;
}();

const std::string kNoRegion;

}  // namespace

const char* EncodingName(StringEncoding encoding) {
    return encoding == StringEncoding::Ascii ? "ASCII" : "UTF-16LE";
}

bool IsStringChar(uint8_t byte) {
    return kPrintable[byte];
}

const std::string& StringScan::RegionName(const FoundString& s) const {
    if (s.region < 0 || static_cast<size_t>(s.region) >= regions.size()) return kNoRegion;
    return regions[static_cast<size_t>(s.region)].name;
}

StringScan FindStrings(std::span<const uint8_t> bytes, std::vector<NamedRange> regions,
                       size_t min_length, size_t max_strings) {
    StringScan scan;
    scan.regions = std::move(regions);
    const RangeIndex index(scan.regions);
    min_length = std::max<size_t>(min_length, 1);
    const size_t n = bytes.size();
    const uint8_t* p = bytes.data();

    auto emit = [&](size_t start, size_t chars, StringEncoding encoding) {
        if (scan.strings.size() >= max_strings) {
            scan.cut = true;
            return;
        }
        FoundString s;
        s.offset = static_cast<int64_t>(start);
        s.encoding = encoding;
        s.region = index.Find(s.offset);
        if (encoding == StringEncoding::Ascii) {
            s.size = static_cast<int64_t>(chars);
            s.text.assign(reinterpret_cast<const char*>(p + start), chars);
        } else {
            s.size = static_cast<int64_t>(2 * chars);
            s.text.resize(chars);
            for (size_t i = 0; i < chars; ++i)
                s.text[i] = static_cast<char>(p[start + 2 * i]);
        }
        scan.strings.push_back(std::move(s));
    };

    // The ASCII run that ends before the current byte, and the UTF-16LE runs of the
    // two byte parities (a run of one parity goes on two bytes further).
    size_t ascii_start = 0;
    std::array<size_t, 2> wide_start{0, 1};
    std::array<size_t, 2> wide_chars{0, 0};
    for (size_t i = 0; i < n; ++i) {
        const bool printable = kPrintable[p[i]];
        if (!printable) {
            if (i - ascii_start >= min_length)
                emit(ascii_start, i - ascii_start, StringEncoding::Ascii);
            ascii_start = i + 1;
        }
        // The pair at i continues the run of its parity, or ends it.
        const size_t parity = i & 1;
        if (printable && i + 1 < n && p[i + 1] == 0) {
            if (wide_chars[parity] == 0) wide_start[parity] = i;
            ++wide_chars[parity];
        } else if (wide_chars[parity] != 0) {
            if (wide_chars[parity] >= min_length)
                emit(wide_start[parity], wide_chars[parity], StringEncoding::Utf16le);
            wide_chars[parity] = 0;
        }
    }
    if (n - ascii_start >= min_length && ascii_start < n)
        emit(ascii_start, n - ascii_start, StringEncoding::Ascii);
    for (size_t parity = 0; parity < 2; ++parity)
        if (wide_chars[parity] >= min_length)
            emit(wide_start[parity], wide_chars[parity], StringEncoding::Utf16le);
    // Found in the order they end; listed in the order they start.
    std::stable_sort(scan.strings.begin(), scan.strings.end(),
                     [](const FoundString& a, const FoundString& b) {
                         if (a.offset != b.offset) return a.offset < b.offset;
                         return a.encoding < b.encoding;
                     });
    return scan;
}

}  // namespace ostrel
