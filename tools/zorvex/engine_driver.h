// Drives one engine through the public interface, the way a host does:
// capability query, creation, formats, features, then frames in and out and
// the drain at the end of the stream.
#ifndef ZORVEX_TOOL_ENGINE_DRIVER_H
#define ZORVEX_TOOL_ENGINE_DRIVER_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "options.h"
#include "picture.h"
#include "quant_table.h"
#include "zorvex.h"

namespace zvtool {

// The smallest picture the engine builds a chain for.
constexpr uint32_t kEngineMinWidth = 64;
constexpr uint32_t kEngineMinHeight = 32;

enum class DriverStatus {
  kOk,
  kFailed,       // the engine failed, or refused the formats; error() says how
  kUnavailable,  // the engine cannot do what was asked on this machine
  kBadRequest,   // options that do not go together (a command-line problem)
  kStopped,      // the frame handler asked to stop (its own failure)
};

struct EngineSetup {
  Layout src_layout = Layout::Planar420;
  uint32_t src_width = 0, src_height = 0;
  Layout dst_layout = Layout::Planar420;
  uint32_t dst_width = 0, dst_height = 0;
  uint32_t threads = 0;  // 0: one per processor
  std::vector<FeatureRequest> features;
  uint32_t split_mode = 0;  // 0: off
  // Hand each frame's quantiser table to the engine through the host
  // callback (an input that has tables).
  bool quant_tables = false;
};

// Receives each frame the engine delivers, in order, with its times; false
// stops the run.
using FrameHandler = std::function<bool(const Picture& picture, int64_t start, int64_t stop)>;

// Start time of frame index at num/den frames per second, in 100 ns units,
// exact to the unit (rounded down). -1 when it does not fit in 63 bits.
int64_t FrameStartTime(uint64_t index, uint32_t rate_num, uint32_t rate_den);

// Where the driver gets its engine: the library's exported functions, or a
// stand-in under test.
struct EngineEntry {
  IZorvexAccess* (*create)(const ZorvexCreateParams* params, int32_t* error) = ZorvexCreate;
  int32_t (*free)(IZorvexAccess* engine) = ZorvexFree;
};

class EngineDriver {
 public:
  explicit EngineDriver(EngineEntry entry = EngineEntry()) : entry_(entry) {}
  EngineDriver(const EngineDriver&) = delete;
  EngineDriver& operator=(const EngineDriver&) = delete;
  ~EngineDriver();

  DriverStatus Open(const EngineSetup& setup);
  // Hands one frame to the engine and passes on what it delivers. The input
  // picture must stay untouched until the call returns; the engine may
  // filter it in place. table: the frame's quantiser table, or null; the
  // driver keeps its own copy for as long as the engine may read it.
  DriverStatus Push(Picture* input, int64_t start, int64_t stop, const FrameHandler& deliver,
                    const QuantTable* table = nullptr);
  // At the end of the input: takes out every frame the engine still holds.
  DriverStatus Drain(const FrameHandler& deliver);
  // The part of the output that holds picture (narrower with the
  // stabiliser). False when the engine cannot say.
  bool ValidRectangle(ValidRect* rect);

  const std::string& error() const { return error_; }
  uint64_t frames_in() const { return frames_in_; }
  uint64_t frames_out() const { return frames_out_; }

 private:
  DriverStatus Fail(DriverStatus status, const std::string& message);
  // The steps of Open, in order; each fails with error() set.
  DriverStatus CheckSizes(const EngineSetup& setup);
  // The capability query offers each feature asked for.
  DriverStatus CheckFeaturesOffered(const EngineSetup& setup);
  DriverStatus CheckSplit(const EngineSetup& setup);
  DriverStatus CreateEngine(const EngineSetup& setup);
  DriverStatus SetFormats(const EngineSetup& setup);
  DriverStatus SwitchFeaturesOn(const EngineSetup& setup);
  // GetFrame until the engine has nothing more for now.
  DriverStatus Fetch(int64_t start, const FrameHandler& deliver, const char* when);
  DriverStatus Deliver(int64_t start, int64_t stop, const FrameHandler& deliver);
  // The host callback: fills the engine's side information for the frame
  // being added.
  static int32_t SideInfoCallback(uint32_t event, void* a, void* b, void* user);
  void ArmCallback(bool armed);

  EngineEntry entry_;
  IZorvexAccess* engine_ = nullptr;
  bool initialised_ = false;
  EngineSetup setup_;
  Picture output_;
  // The engine's deblocker borrows a table until a later frame brings
  // another, so the table handed over last stays untouched and the next is
  // written into the other slot.
  QuantTable tables_[2];
  int handed_ = -1;                     // the slot the engine holds, -1: none yet
  const QuantTable* staged_ = nullptr;  // the table of the frame being added
  int64_t last_start_ = 0;
  uint64_t frames_in_ = 0;
  uint64_t frames_out_ = 0;
  std::string error_;
};

}  // namespace zvtool

#endif  // ZORVEX_TOOL_ENGINE_DRIVER_H
