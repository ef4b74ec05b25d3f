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
    struct WideRun {
        size_t start = 0, chars = 0;
    };
    WideRun even, odd;
    // Branch-free but for the rare end of a run long enough: in random bytes whether
    // a byte is printable cannot be predicted.
    auto ascii_step = [&](size_t i, bool printable) {
        if (!printable && i - ascii_start >= min_length) [[unlikely]]
            emit(ascii_start, i - ascii_start, StringEncoding::Ascii);
        ascii_start = printable ? ascii_start : i + 1;
    };
    // The character at i (printable, followed by a zero) continues its parity's run,
    // or ends it.
    auto wide_step = [&](size_t i, bool character, WideRun& run) {
        if (!character && run.chars >= min_length) [[unlikely]]
            emit(run.start, run.chars, StringEncoding::Utf16le);
        run.start = run.chars == 0 ? i : run.start;
        run.chars = character ? run.chars + 1 : 0;
    };
    // Two bytes a step while both have a byte behind them, even offsets first.
    size_t i = 0;
    for (; i + 2 < n; i += 2) {
        const bool a = kPrintable[p[i]], b = kPrintable[p[i + 1]];
        ascii_step(i, a);
        wide_step(i, a && p[i + 1] == 0, even);
        ascii_step(i + 1, b);
        wide_step(i + 1, b && p[i + 2] == 0, odd);
    }
    for (; i < n; ++i) {
        const bool a = kPrintable[p[i]];
        ascii_step(i, a);
        wide_step(i, a && i + 1 < n && p[i + 1] == 0, i % 2 ? odd : even);
    }
    if (n - ascii_start >= min_length && ascii_start < n)
        emit(ascii_start, n - ascii_start, StringEncoding::Ascii);
    for (const WideRun& run : {even, odd})
        if (run.chars >= min_length) emit(run.start, run.chars, StringEncoding::Utf16le);
    // Found in the order they end; listed in the order they start.
    std::stable_sort(scan.strings.begin(), scan.strings.end(),
                     [](const FoundString& a, const FoundString& b) {
                         if (a.offset != b.offset) return a.offset < b.offset;
                         return a.encoding < b.encoding;
                     });
    return scan;
}

}  // namespace ostrel
