// Writes a synthetic PE file for speed comparisons.
// usage: make-synthetic-pe OUT EXPORTS IMPORTS [TOTAL_SIZE]
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "SyntheticPe.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: make-synthetic-pe OUT EXPORTS IMPORTS [TOTAL_SIZE]\n";
        return 2;
    }
    const auto bytes = ostrel::bench::SyntheticPe(
        std::atoi(argv[2]), std::atoi(argv[3]), argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 0);
    std::ofstream(argv[1], std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return 0;
}
