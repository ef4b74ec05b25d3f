// Names of the machine types of the COFF file header, the newer ones included
// (the header view's "Machine" row keeps its own, older table: MachineText).
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// "ARM64" for 0xAA64, "ARM Thumb-2" for 0x01C4; MachineText for the types it
// names and for unknown ones.
std::string MachineNameText(uint16_t machine);

}  // namespace ostrel
