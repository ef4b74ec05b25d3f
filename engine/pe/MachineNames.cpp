#include "pe/MachineNames.h"

#include <utility>

#include "pe/PeInfo.h"

namespace ostrel {

std::string MachineNameText(uint16_t machine) {
    static constexpr std::pair<uint16_t, const char*> kNewer[] = {
        {0x0001, "Target host"},      {0x0160, "R3000 big-endian"},
        {0x01A3, "SH3 DSP"},          {0x01A8, "SH5"},
        {0x01C4, "ARM Thumb-2"},      {0x01D3, "AM33"},
        {0x01F1, "PowerPC with FPU"}, {0x3A64, "CHPE x86"},
        {0x5032, "RISCV32"},          {0x5064, "RISCV64"},
        {0x5128, "RISCV128"},         {0x6232, "LOONGARCH32"},
        {0x6264, "LOONGARCH64"},      {0xA641, "ARM64EC"},
        {0xA64E, "ARM64X"},           {0xAA64, "ARM64"},
    };
    for (const auto& [value, name] : kNewer)
        if (value == machine) return name;
    return MachineText(machine);
}

}  // namespace ostrel
