// Scratch memory per worker: one slot per worker index, allocated 16-byte
// aligned on the worker's first band that needs it and kept until Release.
// Only worker i touches slot i while frames run, so no lock is needed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chain/strategy.h"  // kMaxWorkers

namespace TalZorvex {

// Scratch rows are laid out at the luma pitch rounded up to 16 bytes.
constexpr uint32_t ScratchPitch(uint32_t pitch) { return (pitch + 15u) & ~15u; }

class WorkerScratch {
 public:
  WorkerScratch() = default;
  ~WorkerScratch() { Release(); }
  WorkerScratch(const WorkerScratch&) = delete;
  WorkerScratch& operator=(const WorkerScratch&) = delete;

  // Slot worker with room for at least bytes; the slot grows (its contents
  // lost) when a later frame needs more, so a wider pitch never overflows
  // it. Null for a worker index past the slots or when memory runs out.
  uint8_t* Get(uint32_t worker, size_t bytes);
  // Frees every slot (the strategy's Uninit and destructor).
  void Release();

 private:
  uint8_t* slots_[kMaxWorkers] = {};
  size_t sizes_[kMaxWorkers] = {};
};

}  // namespace TalZorvex
