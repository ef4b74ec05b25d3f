// Large PE images for the benchmarks: many exports with decorated names, many
// imports, and an optional big section to reach a given file size.
#pragma once

#include <algorithm>
#include <string>

#include "PeBuilder.h"

namespace ostrel::bench {

inline test::Bytes SyntheticPe(int exports, int imports, size_t total_size = 0) {
    test::PeBuilder pe;
    std::vector<uint32_t> slots;
    std::vector<std::pair<std::string, uint16_t>> names;
    for (int i = 0; i < exports; ++i) {
        slots.push_back(test::PeBuilder::kCodeRva + static_cast<uint32_t>(i % 0x200));
        names.emplace_back("?Function" + std::to_string(i) + "@Space@@YAHPAUItem@@H@Z",
                           static_cast<uint16_t>(i));
    }
    // Export names must be sorted for the loader; the reader does not care, but keep it real.
    std::sort(names.begin(), names.end());
    pe.AddExports(1, slots, names);
    std::vector<test::PeBuilder::Import> modules;
    const int per_module = 1000;
    for (int m = 0; m * per_module < imports; ++m) {
        test::PeBuilder::Import mod;
        mod.module = "module" + std::to_string(m) + ".dll";
        for (int i = m * per_module; i < std::min(imports, (m + 1) * per_module); ++i) {
            if (i % 10 == 0)
                mod.functions.emplace_back(static_cast<uint16_t>(i % 65535 + 1));
            else
                mod.functions.emplace_back("ImportedFunction" + std::to_string(i));
        }
        modules.push_back(std::move(mod));
    }
    pe.AddImports(modules);
    if (total_size > 0) {
        const uint32_t va =
            (test::PeBuilder::kDataRva + static_cast<uint32_t>(pe.data.size()) + 0xFFFF) & ~0xFFFFu;
        const size_t used =
            test::PeBuilder::kHeaderSize + test::PeBuilder::kCodeSize + pe.data.size() + 0x400;
        test::PeBuilder::Section big{".big", va, 0,
                                     test::Bytes(total_size > used ? total_size - used : 0x200)};
        for (size_t i = 0; i < big.data.size(); i += 4096)
            big.data[i] = static_cast<uint8_t>(i >> 12);
        big.vsize = static_cast<uint32_t>(big.data.size());
        pe.extra.push_back(std::move(big));
        pe.size_of_image = va + big.vsize + 0x1000;
    } else {
        pe.size_of_image =
            (test::PeBuilder::kDataRva + static_cast<uint32_t>(pe.data.size()) + 0xFFF) & ~0xFFFu;
    }
    return pe.Build();
}

}  // namespace ostrel::bench
