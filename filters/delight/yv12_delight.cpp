#include "filters/delight/yv12_delight.h"

#include <cstring>
#include <new>

#include "chain/module_services.h"
#include "filters/common/filter_frames.h"
#include "filters/common/filter_param.h"
#include "filters/delight/enhancer_tables.h"
#include "platform/memory.h"

namespace TalZorvex {

const int32_t kDelightStrength[5] = {20, 35, 50, 65, 80};

namespace {

// The control record of a fresh Init: level 2's strength, unity chroma
// factor, smoothing over time.
constexpr EnhancerControl kInitialControl = {50, ENHANCER_CHROMA_FACTOR_UNITY, 0, 1};
constexpr uint32_t kInitialLevel = 2;

platform::ModuleHandle LoadEnhancer() { return LoadSiblingLibrary(u"TalEnhancer.dll"); }
EnhancerLoader g_loader = LoadEnhancer;

template <typename T>
T* AllocZeroed(size_t bytes) {
  void* p = platform::AlignedAlloc(bytes);
  if (p) std::memset(p, 0, bytes);
  return static_cast<T*>(p);
}

template <typename T>
void FreeAligned(T*& p) {
  platform::AlignedFree(p);
  p = nullptr;
}

template <typename Fn>
bool Resolve(platform::ModuleHandle module, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(platform::ResolveSymbol(module, name));
  return *out != nullptr;
}

// Copies what the table pass would have written of a band: its luma rows
// (lead of them alone, then rows) and the chroma rows of its whole row pairs.
void CopyBand(const FramePlanes& from, const FramePlanes& to, uint32_t width, uint32_t first,
              uint32_t lead, uint32_t rows) {
  for (uint32_t r = first; r < first + lead + rows; ++r) {
    std::memcpy(to.Y + size_t{r} * to.PitchY, from.Y + size_t{r} * from.PitchY, width);
  }
  const uint32_t top = first + lead;
  for (uint32_t k = top / 2; k < top / 2 + rows / 2; ++k) {
    std::memcpy(to.U + size_t{k} * to.PitchUV, from.U + size_t{k} * from.PitchUV, width / 2);
    std::memcpy(to.V + size_t{k} * to.PitchUV, from.V + size_t{k} * from.PitchUV, width / 2);
  }
}

}  // namespace

EnhancerLoader ReplaceEnhancerLoaderForTesting(EnhancerLoader loader) {
  EnhancerLoader previous = g_loader;
  g_loader = loader ? loader : LoadEnhancer;
  return previous;
}

CYV12Delight::CYV12Delight(uint32_t method) { Method = method; }

CYV12Delight::~CYV12Delight() { Uninit(); }

void CYV12Delight::ReleaseLibrary() {
  // The instance ends before its module goes: a module freed under a live
  // handle would leave Uninit an entry point into unmapped code.
  if (UninitEnhancer && EnhancerHandle != 0) UninitEnhancer(&EnhancerHandle);
  EnhancerHandle = 0;
  InitEnhancer = nullptr;
  UninitEnhancer = nullptr;
  ResetEnhancer = nullptr;
  VideoEnhancer = nullptr;
  if (Library) {
    if (Library->Module) platform::FreeModule(Library->Module);
    delete Library;
    Library = nullptr;
  }
}

void CYV12Delight::FreeRecords() {
  if (Params) {
    FreeAligned(Params->Control);
    if (Params->Histogram) FreeAligned(Params->Histogram->Bins);
    FreeAligned(Params->Histogram);
    FreeAligned(Params->ChromaGain);
    FreeAligned(Params->LumaLut);  // the block that ChromaLut is the second half of
    Params->ChromaLut = nullptr;
    FreeAligned(Params);
  }
  FreeAligned(OwnFrame);
  ownFrameBytes_ = 0;
}

int32_t CYV12Delight::MakeRecords(uint32_t width, uint32_t height) {
  if (!Params && !(Params = AllocZeroed<EnhancerParams>(sizeof(EnhancerParams)))) return RESULT_NO_MEMORY;
  if (!Params->Control && !(Params->Control = AllocZeroed<EnhancerControl>(sizeof(EnhancerControl)))) {
    return RESULT_NO_MEMORY;
  }
  *Params->Control = kInitialControl;
  if (!Params->Histogram) {
    if (!(Params->Histogram = AllocZeroed<EnhancerHistogram>(sizeof(EnhancerHistogram)))) {
      return RESULT_NO_MEMORY;
    }
    Params->Histogram->BinCount = ENHANCER_BIN_COUNT;
  }
  // Written on every Init: the counts follow the picture size.
  Params->Histogram->SampleCount = (height >> 2) * (width >> 2);
  if (!Params->Histogram->Bins &&
      !(Params->Histogram->Bins = AllocZeroed<uint32_t>(ENHANCER_BIN_COUNT * sizeof(uint32_t)))) {
    return RESULT_NO_MEMORY;
  }
  if (!Params->ChromaGain && !(Params->ChromaGain = AllocZeroed<int32_t>(256 * sizeof(int32_t)))) {
    return RESULT_NO_MEMORY;
  }
  if (!Params->LumaLut) {
    if (!(Params->LumaLut = AllocZeroed<uint8_t>(512))) return RESULT_NO_MEMORY;
    std::memset(Params->LumaLut + 256, 255, 256);
  }
  Params->ChromaLut = Params->LumaLut + 256;

  const uint64_t bytes = uint64_t{width} * height * 3 / 2;
  if (bytes > SIZE_MAX) return RESULT_NO_MEMORY;
  // A picture of another size than the last Init's gets a frame of its own.
  if (OwnFrame && ownFrameBytes_ != bytes) FreeAligned(OwnFrame);
  if (!OwnFrame) {
    OwnFrame = static_cast<uint8_t*>(platform::AlignedAlloc(bytes ? static_cast<size_t>(bytes) : 1));
    if (!OwnFrame) return RESULT_NO_MEMORY;
    ownFrameBytes_ = static_cast<size_t>(bytes);
  }
  return RESULT_OK;
}

int32_t CYV12Delight::Init(const InitParams* params) {
  if (!params) return RESULT_INVALID_ARG;
  Gate.Open();
  OutputPlanes = OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA;
  ReleaseLibrary();

  Library = new (std::nothrow) EnhancerLibrary;
  if (!Library) return RESULT_UNAVAILABLE;
  Library->Module = g_loader();
  Library->Loaded = Library->Module != nullptr;
  if (!Library->Loaded) return RESULT_UNAVAILABLE;
  platform::ModuleHandle m = Library->Module;
  bool all = Resolve(m, "VXE_InitEnhancer", &InitEnhancer);
  all &= Resolve(m, "VXE_UninitEnhancer", &UninitEnhancer);
  all &= Resolve(m, "VXE_ResetEnhancer", &ResetEnhancer);
  all &= Resolve(m, "VXE_VideoEnhancer", &VideoEnhancer);
  Library->Loaded = all;
  if (!all) return RESULT_FAILED;

  const uint32_t width = params->Source.Width;
  const uint32_t height = params->Source.Height;
  const int32_t r = InitEnhancer(ENHANCER_MODE_VIDEO, &EnhancerHandle, static_cast<int32_t>(width),
                                 static_cast<int32_t>(height), ENHANCER_INTERFACE_REVISION);
  if (r == ENHANCER_CANNOT_RUN) return RESULT_UNAVAILABLE;
  if (r != ENHANCER_OK) return RESULT_FAILED;

  const int32_t made = MakeRecords(width, height);
  if (made != RESULT_OK) return made;
  // The control record holds level 2's strength again; the level is read
  // anew by the SetParam that follows.
  CachedLevel = kInitialLevel;
  width_ = width;
  height_ = height;
  return RESULT_OK;
}

int32_t CYV12Delight::Uninit() {
  Gate.Stop();
  ReleaseLibrary();
  FreeRecords();
  width_ = height_ = 0;
  return RESULT_OK;
}

int32_t CYV12Delight::Reset() {
  if (ResetEnhancer && EnhancerHandle != 0) ResetEnhancer(EnhancerHandle);
  return RESULT_OK;
}

int32_t CYV12Delight::Notify(uint32_t id, void* data) {
  if ((id & NOTIFY_THREAD_COUNT) && data) Gate.SetWorkerCount(*static_cast<const uint32_t*>(data));
  return RESULT_OK;
}

void CYV12Delight::ApplyLevel(uint32_t index) {
  if (!Params || !Params->Control) return;
  Params->Control->Strength = kDelightStrength[index];
  Params->Control->Param1 = ENHANCER_CHROMA_FACTOR_UNITY;
  Params->Control->Param2 = 0;
}

int32_t CYV12Delight::SetParam(const ParamRecord* record) {
  return ApplyFilterParam(*this, record, CachedLevel, [this](uint32_t i) { ApplyLevel(i); });
}

int32_t CYV12Delight::Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect* srcBand, BandRect*,
                              uint32_t worker) {
  // Checks that every worker answers alike, so that none waits for a worker
  // 0 that left here.
  const int32_t checked = CheckFrames(src, dst, worker);
  if (checked != RESULT_OK) return checked;
  if (!OwnFrame || !Params || !VideoEnhancer || EnhancerHandle == 0 || !Gate.Ready() ||
      worker >= Gate.WorkerCount() || !src->U || !src->V) {
    return RESULT_INVALID_ARG;
  }
  if (src->Width != width_ || src->Height != height_) {
    // Not the picture the frame and the records were made for.
    PassThrough(*src, dst, worker);
    return RESULT_OK;
  }
  const uint32_t width = width_;
  const size_t lumaBytes = size_t{width} * height_;
  const FramePlanes own = {OwnFrame, OwnFrame + lumaBytes, OwnFrame + lumaBytes + lumaBytes / 4,
                           width, width / 2};
  const FramePlanes from = {src->Y, src->U, src->V, src->PitchY, src->PitchUV};

  if (worker == 0) {
    CompleteDestination(*src, dst, ResolveOutput(*src, *dst, OutputPlanes, own), width, height_,
                        Method, worker);
    EnhancerHistogram* h = Params->Histogram;
    std::memset(h->Bins, 0, size_t{h->BinCount} * sizeof(uint32_t));
    LumaHistogram16(h->Bins, width, height_, src->Y, src->PitchY);
    frameResult_ = VideoEnhancer(EnhancerHandle, 0, 0, Params) == ENHANCER_OK ? RESULT_OK : RESULT_FAILED;
    Gate.ReleaseOthers();
  } else if (!Gate.WaitForRelease(worker)) {
    return RESULT_FAILED;  // stopped: the band was not done
  }

  const FramePlanes to = ResolveOutput(*src, *dst, OutputPlanes, own);
  CompleteDestination(*src, dst, to, width, height_, Method, worker);
  if (!srcBand) return RESULT_INVALID_ARG;
  const BandRows band = ClampBand(srcBand, height_);
  // Bands start on an even row, so that every 2x2 block lies in one band; a
  // band that does not gives its first row the luma table alone.
  const uint32_t lead = (band.Top & 1) && band.Count() ? 1 : 0;
  const uint32_t top = band.Top + lead, rows = band.Count() - lead;
  if (frameResult_ != RESULT_OK) {
    // A frame without this frame's curve leaves the picture as it came.
    CopyBand(from, to, width, band.Top, lead, rows);
    return worker == 0 ? frameResult_ : RESULT_OK;
  }
  // The lead row is one row alone: it maps no chroma.
  if (lead) ApplyEnhancerTables(PlanesFromRow(from, band.Top), PlanesFromRow(to, band.Top), width, 1, Params);
  ApplyEnhancerTables(PlanesFromRow(from, top), PlanesFromRow(to, top), width, rows, Params);
  return RESULT_OK;
}

}  // namespace TalZorvex
