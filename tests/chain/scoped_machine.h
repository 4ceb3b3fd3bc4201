// A described processor in place of this machine's, for as long as it lives.
#pragma once

#include <string>

#include "chain/processor_probe.h"

namespace zvtest {

// CPUID leaf 1 reports MMX, SSE and SSE2 in these bits of EDX.
constexpr uint32_t kEdxMmxSseSse2 = (1u << 23) | (1u << 25) | (1u << 26);

inline TalZorvex::MachineDescription NormalMachine(uint32_t processors) {
  TalZorvex::MachineDescription m;
  m.FeatureEdx = kEdxMmxSseSse2;
  m.Brand = "       Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
  m.ProcessorCount = processors;
  m.AdapterId = u"PCI\\VEN_8086&DEV_3E92&SUBSYS_86941043&REV_00";
  return m;
}

// Differs from NormalMachine in the brand text alone, so a different method mask at the same
// processor count comes from that text.
inline TalZorvex::MachineDescription AtomMachine(uint32_t processors) {
  TalZorvex::MachineDescription m = NormalMachine(processors);
  m.Brand = "Intel(R) Atom(TM) CPU N270   @ 1.60GHz";
  return m;
}

class ScopedMachine {
 public:
  // machine_ must stay declared before previous_: members are initialised in that order, and the
  // second initialiser hands out the address of the first.
  explicit ScopedMachine(const TalZorvex::MachineDescription& m)
      : machine_(m), previous_(TalZorvex::SetMachineForTesting(&machine_)) {}
  // Nested objects must end in reverse order, so that each puts back the description it found.
  ~ScopedMachine() { TalZorvex::SetMachineForTesting(previous_); }
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

 private:
  TalZorvex::MachineDescription machine_;
  const TalZorvex::MachineDescription* previous_;
};

}  // namespace zvtest
