#include "engine_driver.h"

#include "refusal_reason.h"

namespace zvtool {

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000;  // 100 ns
// The version of the engine's interface the driver is written for.
constexpr uint32_t kInterfaceVersion = 1;
// Bounds on calls that should end by themselves, so that an engine that keeps
// answering "more" cannot hang the tool.
constexpr int kMaxOutputsPerFetch = 64;
constexpr int kMaxDrainCalls = 4096;
constexpr int kMaxIdleDrainCalls = 3;

FormatDesc Format(Layout layout, uint32_t width, uint32_t height) {
  FormatDesc f{};
  f.Width = width;
  f.Height = height;
  f.Pitch = Picture::PitchFor(layout, width);
  f.Width2 = f.Width;
  f.Height2 = f.Height;
  f.Format = layout == Layout::Packed422 ? FORMAT_PACKED422 : FORMAT_PLANAR420;
  return f;
}

std::string Code(int32_t code) { return "code " + std::to_string(code); }

}  // namespace

int64_t FrameStartTime(uint64_t index, uint32_t rate_num, uint32_t rate_den) {
  if (rate_num == 0) return -1;
  const uint64_t period = kUnitsPerSecond * rate_den;  // fits: rate_den < 2^32
  const uint64_t whole = period / rate_num, rest = period % rate_num;
  uint64_t whole_units, rest_parts;
  if (__builtin_mul_overflow(index, whole, &whole_units) || __builtin_mul_overflow(index, rest, &rest_parts)) return -1;
  const uint64_t start = whole_units + rest_parts / rate_num;
  if (start < whole_units || start > static_cast<uint64_t>(INT64_MAX)) return -1;
  return static_cast<int64_t>(start);
}

EngineDriver::~EngineDriver() {
  if (engine_) {
    if (initialised_) engine_->Uninit(INIT_FLAG_ENGINE);
    entry_.free(engine_);
  }
}

DriverStatus EngineDriver::Fail(DriverStatus status, const std::string& message) {
  error_ = message;
  return status;
}

DriverStatus EngineDriver::Open(const EngineSetup& setup) {
  setup_ = setup;
  DriverStatus status = CheckSizes(setup);
  if (status == DriverStatus::kOk) status = CheckFeaturesOffered(setup);
  if (status == DriverStatus::kOk) status = CheckSplit(setup);
  if (status == DriverStatus::kOk) status = CreateEngine(setup);
  if (status == DriverStatus::kOk) status = SetFormats(setup);
  if (status == DriverStatus::kOk) status = SwitchFeaturesOn(setup);
  if (status != DriverStatus::kOk) return status;
  if (setup.split_mode) {
    uint32_t mode = setup.split_mode;
    engine_->Control(CONTROL_SET_SPLIT_MODE, &mode, nullptr);
  }
  if (setup.quant_tables) ArmCallback(false);
  return DriverStatus::kOk;
}

DriverStatus EngineDriver::CheckSizes(const EngineSetup& setup) {
  for (const auto& [width, height] :
       {std::pair{setup.src_width, setup.src_height}, std::pair{setup.dst_width, setup.dst_height}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width < kEngineMinWidth || height < kEngineMinHeight)
      return Fail(DriverStatus::kFailed, "picture size " + size + " is too small for the engine (at least " +
                                             std::to_string(kEngineMinWidth) + "x" +
                                             std::to_string(kEngineMinHeight) + ")");
    if (width % 2 || height % 2) return Fail(DriverStatus::kFailed, "odd picture size " + size + " is not supported");
  }
  return DriverStatus::kOk;
}

DriverStatus EngineDriver::CheckFeaturesOffered(const EngineSetup& setup) {
  for (const FeatureRequest& f : setup.features) {
    ZorvexCaps caps{};
    const int32_t answer = ZorvexGetCaps(CAPS_KIND_FEATURES, f.feature, &caps);
    if (answer != RESULT_OK)
      return Fail(DriverStatus::kUnavailable, "--" + FeatureOptionName(f.feature) +
                                                  " is not available here: " + RefusalReason(f.feature) +
                                                  " (capability query: " + Code(answer) + ")");
  }
  return DriverStatus::kOk;
}

DriverStatus EngineDriver::CheckSplit(const EngineSetup& setup) {
  if (!setup.split_mode) return DriverStatus::kOk;
  bool stabilising = false;
  for (const FeatureRequest& f : setup.features) stabilising |= f.feature == FEATURE_STABILIZE;
  if (!stabilising)
    return Fail(DriverStatus::kBadRequest, "--split shows the source beside the stabilised picture: it needs --stabilize");
  if (setup.src_width != setup.dst_width || setup.src_height != setup.dst_height)
    return Fail(DriverStatus::kBadRequest, "--split needs the output to keep the input's size");
  // The engine draws the view only into planar output; into packed output
  // half shows no view and side fails at the first frame.
  if (setup.dst_layout != Layout::Planar420)
    return Fail(DriverStatus::kBadRequest, "--split needs planar 4:2:0 output (Y4M), not raw YUY2");
  return DriverStatus::kOk;
}

DriverStatus EngineDriver::CreateEngine(const EngineSetup& setup) {
  ZorvexCreateParams create{};
  create.Flags = CREATE_VERSION_VALID | CREATE_THREADS_VALID;
  create.Version = kInterfaceVersion;
  create.Threads = setup.threads;
  int32_t code = RESULT_FAILED;
  engine_ = entry_.create(&create, &code);
  if (engine_ && code >= 0) return DriverStatus::kOk;
  if (code == RESULT_UNSUPPORTED)
    return Fail(DriverStatus::kUnavailable, "the engine cannot run on this processor (it needs MMX, SSE and SSE2)");
  return Fail(DriverStatus::kFailed, "the engine could not be created (" + Code(code) + ")");
}

DriverStatus EngineDriver::SetFormats(const EngineSetup& setup) {
  InitParams params{};
  params.Source = Format(setup.src_layout, setup.src_width, setup.src_height);
  params.Destination = Format(setup.dst_layout, setup.dst_width, setup.dst_height);
  // Every input picture is allocated with the pitch Picture gives, so the
  // pitch holds; the output picture is allocated with the first frame.
  const int32_t code = engine_->Init(INIT_FLAG_ENGINE, &params);
  if (code < 0) return Fail(DriverStatus::kFailed, "the engine refused the picture formats (" + Code(code) + ")");
  initialised_ = true;
  return DriverStatus::kOk;
}

DriverStatus EngineDriver::SwitchFeaturesOn(const EngineSetup& setup) {
  for (const FeatureRequest& f : setup.features) {
    ParamRecord on{PARAM_MASK_ENABLED | PARAM_MASK_LEVEL | PARAM_MASK_EXTRA, 1, f.level, f.extra};
    const int32_t code = engine_->SetParam(f.feature, &on);
    if (code != RESULT_OK)
      return Fail(DriverStatus::kFailed, "the engine refused --" + FeatureOptionName(f.feature) + " (" + Code(code) + ")");
    // A feature reads back only when a filter of the engine took it on.
    ParamRecord back{};
    engine_->GetParam(f.feature, &back);
    if (back.Mask == 0 || !back.Enabled)
      return Fail(DriverStatus::kUnavailable,
                  "--" + FeatureOptionName(f.feature) + " is not available: this build of the engine has no filter for it");
  }
  if (setup.features.empty()) {
    // The engine builds its chain at the first frame after a parameter asks
    // for it; with no feature to switch on, switching one on and off again
    // asks for a chain of the format converters alone.
    ParamRecord on{PARAM_MASK_ENABLED, 1, 0, 0}, off{};
    engine_->SetParam(FEATURE_SHARPEN, &on);
    engine_->SetParam(FEATURE_SHARPEN, &off);
  }
  return DriverStatus::kOk;
}

// The engine answers a GetFrame (and a failing AddFrame) with what the
// release event returns, in place of its own result. So the callback's
// user value is set only across AddFrame, where the side information is
// asked for; its function stays set, which keeps the side information
// flowing to the strategies after the split on the get-frame road.
void EngineDriver::ArmCallback(bool armed) {
  CallbackRecord record{&SideInfoCallback, armed ? this : nullptr};
  engine_->Control(CONTROL_SET_CALLBACK, &record, nullptr);
}

int32_t EngineDriver::SideInfoCallback(uint32_t event, void*, void* b, void* user) {
  // Sent only by an AddFrame that failed: the failure must stay one.
  if (event == CALLBACK_RELEASE_SIDE_INFO) return RESULT_FAILED;
  if (event != CALLBACK_GET_SIDE_INFO || !user || !b) return RESULT_OK;
  EngineDriver* self = static_cast<EngineDriver*>(user);
  if (!self->staged_) return RESULT_OK;  // no table: the record stays zeroed
  const int slot = self->handed_ == 0 ? 1 : 0;
  QuantTable& table = self->tables_[slot];
  table.kind = self->staged_->kind;
  table.mb_width = self->staged_->mb_width;
  table.mb_height = self->staged_->mb_height;
  table.entries.assign(self->staged_->entries.begin(), self->staged_->entries.end());
  self->handed_ = slot;
  self->staged_ = nullptr;
  FrameSideInfo* info = static_cast<FrameSideInfo*>(b);
  info->TableKind = table.kind;
  info->QuantTable = table.entries.data();
  info->QuantTableSize = static_cast<uint32_t>(table.entries.size());
  return RESULT_OK;
}

DriverStatus EngineDriver::Deliver(int64_t start, int64_t stop, const FrameHandler& deliver) {
  ++frames_out_;
  return deliver(output_, start, stop) ? DriverStatus::kOk : DriverStatus::kStopped;
}

DriverStatus EngineDriver::Fetch(int64_t start, const FrameHandler& deliver, const char* when) {
  for (int i = 0; i < kMaxOutputsPerFetch; ++i) {
    PlaneSet out{output_.y(), output_.u(), output_.v(), {}};
    int64_t out_start = start, out_stop = 0;
    const int32_t code = engine_->GetFrame(&out, &out_start, &out_stop);
    if (code == RESULT_OK || code == RESULT_MORE_OUTPUT) {
      const DriverStatus delivered = Deliver(out_start, out_stop, deliver);
      if (delivered != DriverStatus::kOk || code == RESULT_OK) return delivered;
      continue;  // another frame is pending: ask again without input
    }
    if (code == RESULT_NEED_INPUT) return DriverStatus::kOk;
    return Fail(DriverStatus::kFailed, "the engine failed " + std::string(when) + " (GetFrame: " + Code(code) + ")");
  }
  return Fail(DriverStatus::kFailed, "the engine kept offering more frames " + std::string(when));
}

DriverStatus EngineDriver::Push(Picture* input, int64_t start, int64_t stop, const FrameHandler& deliver,
                                const QuantTable* table) {
  PlaneSet in{input->y(), input->u(), input->v(), {}};
  if (!output_.y()) output_.Allocate(setup_.dst_layout, setup_.dst_width, setup_.dst_height);
  ++frames_in_;
  last_start_ = start;
  const std::string when = "on input frame " + std::to_string(frames_in_);
  if (setup_.quant_tables) {
    staged_ = table && !table->entries.empty() ? table : nullptr;
    ArmCallback(true);
  }
  const int32_t code = engine_->AddFrame(&in, start, stop);
  if (setup_.quant_tables) {
    ArmCallback(false);
    staged_ = nullptr;
  }
  if (code < 0) return Fail(DriverStatus::kFailed, "the engine failed " + when + " (AddFrame: " + Code(code) + ")");
  // Held back by a filter before the split point: nothing to fetch yet.
  if (code == RESULT_NEED_INPUT) return DriverStatus::kOk;
  return Fetch(start, deliver, when.c_str());
}

DriverStatus EngineDriver::Drain(const FrameHandler& deliver) {
  if (!output_.y()) return DriverStatus::kOk;  // no frame went in
  int idle = 0;
  for (int i = 0; i < kMaxDrainCalls && idle < kMaxIdleDrainCalls; ++i) {
    PlaneSet out{output_.y(), output_.u(), output_.v(), {}};
    int64_t out_start = TIMESTAMP_FLUSH, out_stop = 0;
    const int32_t code = engine_->GetFrame(&out, &out_start, &out_stop);
    if (code == RESULT_NEED_INPUT) {
      ++idle;
      continue;
    }
    // A failure ends the drain: the engine has nothing left.
    if (code != RESULT_OK && code != RESULT_MORE_OUTPUT) return DriverStatus::kOk;
    idle = 0;
    DriverStatus status = Deliver(out_start, out_stop, deliver);
    if (status == DriverStatus::kOk && code == RESULT_MORE_OUTPUT)
      status = Fetch(last_start_, deliver, "while draining");
    if (status != DriverStatus::kOk) return status;
  }
  return DriverStatus::kOk;
}

bool EngineDriver::ValidRectangle(ValidRect* rect) {
  return engine_ && initialised_ && engine_->Control(CONTROL_GET_VALID_RECT, nullptr, rect) == RESULT_OK;
}

}  // namespace zvtool
