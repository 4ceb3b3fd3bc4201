// The primary display adapter, as the engine's low-power test knows it.
#pragma once

#include <string>

namespace platform {

// The identification text of the primary display adapter in the form
// "PCI\VEN_vvvv&DEV_dddd&SUBSYS_ssssssss&REV_rr" (hexadecimal, upper case,
// so that characters 17 to 20 hold the device number), built from the PCI
// device that the firmware used as its boot display. Empty when there is
// none. pciRoot is the folder of the PCI devices, replaceable for tests.
std::u16string PrimaryDisplayAdapterId(const std::string& pciRoot = "/sys/bus/pci/devices");

}  // namespace platform
