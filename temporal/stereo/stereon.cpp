/*
 * Turns each 2D frame into two output views through a stereo library loaded at run time. Init
 * binds the library's entry points, opens an instance and allocates the planes; Uninit undoes all
 * of it and also runs at the start of Init and on destruction. In Process, a source frame goes
 * through AddToLibrary, then TakePair puts the first view in the destination and keeps the second
 * in SecondView. ViewToggle carries the state between calls: while it is odd, the next call
 * delivers the kept view, with the saved times, before it looks at the source.
 */
#include "temporal/stereo/stereon.h"

#include <algorithm>
#include <new>
#include <string>

#include "chain/module_services.h"
#include "filters/common/plane_kernels.h"
#include "platform/memory.h"

namespace TalZorvex {

namespace {

constexpr uint32_t kRefreshEvery = 16;

// Stores null in the pointer when the name is missing and clears Loaded, so one failed lookup
// marks the whole library as unusable.
template <typename Fn>
bool Resolve(StereoLibraryRef* lib, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(platform::ResolveSymbol(lib->Module, name));
  if (!*out) lib->Loaded = 0;
  return *out != nullptr;
}

}  // namespace

CStereon::CStereon() = default;

CStereon::~CStereon() { Uninit(); }

// Arguments are checked before the old instance is released, so a refused size leaves an earlier
// library loaded. Later failures return with whatever was set up so far; Uninit copes with such a
// partial state.
int32_t CStereon::Init(const InitParams* params) {
  if (!params) return RESULT_INVALID_ARG;
  const FormatDesc& d = params->Destination;
  OutputPlanes = OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA;
  if (d.Width == 0 || d.Height == 0) return RESULT_INVALID_ARG;
  Width_ = d.Width;
  Height_ = d.Height;

  // A library from an earlier Init is released with its instance first, so
  // no handle outlives the module it belongs to.
  Uninit();
  Library = new (std::nothrow) StereoLibraryRef();
  if (!Library) return RESULT_UNAVAILABLE;
  Library->Module = LoadSiblingLibrary(u"data\\Plenar.dll");
  Library->Loaded = Library->Module ? 1 : 0;
  if (!Library->Loaded) return RESULT_UNAVAILABLE;

  // The &= form does not short-circuit: each lookup runs even after a failure, so no entry point
  // keeps a stale value.
  bool found = Resolve(Library, "PL_Init", &PL_Init);
  found &= Resolve(Library, "PL_Release", &PL_Release);
  found &= Resolve(Library, "PL_SetInfo", &PL_SetInfo);
  found &= Resolve(Library, "PL_SetDepthRatio", &PL_SetDepthRatio);
  found &= Resolve(Library, "PL_Flush", &PL_Flush);
  found &= Resolve(Library, "PL_AddFrame", &PL_AddFrame);
  found &= Resolve(Library, "PL_GetFrame", &PL_GetFrame);
  found &= Resolve(Library, "PL_SetAlgo", &PL_SetAlgo);
  if (!found || !Library->Loaded) return RESULT_FAILED;

  // The data folder beside this library, without a trailing separator.
  const std::string dataFolder = GetThisModuleFolder() + "data";
  if (PL_Init(&StereoHandle, dataFolder.c_str()) != STEREO_OK) return RESULT_FAILED;

  // Widened to size_t before multiplying, so large pictures don't overflow 32 bits. For 640 x 480
  // this is 307200 pixels: 614400 bytes for SecondView and 460800 for OwnOutput_.
  const size_t pixels = size_t{Width_} * Height_;
  SecondView = static_cast<uint8_t*>(platform::AlignedAlloc(pixels * 2));
  OwnOutput_ = static_cast<uint8_t*>(platform::AlignedAlloc(pixels * 3 / 2));
  if (!SecondView || !OwnOutput_) return RESULT_NO_MEMORY;

  PL_SetInfo(StereoHandle, StereoSourceInfo{STEREO_SOURCE_KIND, static_cast<int32_t>(d.Width),
                                            static_cast<int32_t>(d.Height),
                                            static_cast<int32_t>(d.Pitch), {0, 0, 0}});
  // Settings that arrived through SetParam before there was an instance were only stored; they
  // reach the library here.
  if (StereoHandle != 0) {
    PL_SetDepthRatio(StereoHandle, DepthRatio);
    PL_SetAlgo(StereoHandle, Algorithm);
  }
  return RESULT_OK;
}

int32_t CStereon::Uninit() {
  // The instance must go first, while the module holding PL_Release is still mapped. Clearing the
  // pointers and the handle afterwards makes a second Uninit harmless and keeps SetParam and Reset
  // from calling into an unloaded module.
  if (PL_Release && StereoHandle != 0) PL_Release(&StereoHandle);
  platform::AlignedFree(SecondView);
  SecondView = nullptr;
  platform::AlignedFree(OwnOutput_);
  OwnOutput_ = nullptr;
  if (Library) {
    if (Library->Module) platform::FreeModule(Library->Module);
    delete Library;
    Library = nullptr;
  }
  PL_Init = nullptr;
  PL_Release = nullptr;
  PL_SetInfo = nullptr;
  PL_SetDepthRatio = nullptr;
  PL_Flush = nullptr;
  PL_AddFrame = nullptr;
  PL_GetFrame = nullptr;
  PL_SetAlgo = nullptr;
  StereoHandle = 0;
  return RESULT_OK;
}

// A null record changes no level but still runs the comparisons below. The library is called only
// when a value differs from the one last stored.
int32_t CStereon::SetParam(const ParamRecord* record) {
  if (record) {
    if (record->Mask & PARAM_MASK_LEVEL) Level = record->Level;
    if (record->Mask & PARAM_MASK_EXTRA) Extra = record->Extra;
  }
  if (DepthRatio != static_cast<int32_t>(Level)) {
    DepthRatio = static_cast<int32_t>(Level);
    if (PL_SetDepthRatio && StereoHandle != 0) PL_SetDepthRatio(StereoHandle, DepthRatio);
  }
  if (Algorithm != static_cast<int32_t>(Extra)) {
    Algorithm = static_cast<int32_t>(Extra);
    if (PL_SetAlgo && StereoHandle != 0) PL_SetAlgo(StereoHandle, Algorithm);
  }
  return RESULT_OK;
}

int32_t CStereon::Reset() {
  if (PL_Flush && StereoHandle != 0) PL_Flush(StereoHandle);
  return RESULT_OK;
}

void CStereon::OutputPlanesFor(const FrameDesc& dst, uint8_t** planes, int32_t* pitches) const {
  // All three planes must be lent; if one is missing, the whole picture goes to OwnOutput_, so
  // planes are never mixed between the two.
  const bool lent = dst.Y && dst.U && dst.V;
  const size_t luma = size_t{Width_} * Height_;
  planes[0] = lent ? dst.Y : OwnOutput_;
  planes[1] = lent ? dst.U : OwnOutput_ + luma;
  // Packed planar layout: at 640 x 480, U starts at 307200 and V at 384000.
  planes[2] = lent ? dst.V : OwnOutput_ + luma + luma / 4;
  const uint32_t pitchY = lent && dst.PitchY ? dst.PitchY : Width_;
  // A lent chroma plane without a pitch takes half the luma pitch, which may itself be the
  // fallback Width_.
  const uint32_t pitchUV = lent && dst.PitchUV ? dst.PitchUV : pitchY / 2;
  pitches[0] = static_cast<int32_t>(pitchY);
  pitches[1] = pitches[2] = static_cast<int32_t>(pitchUV);
}

void CStereon::CompleteDestination(FrameDesc* dst, uint8_t* const* planes,
                                   const int32_t* pitches) const {
  dst->Y = planes[0];
  dst->U = planes[1];
  dst->V = planes[2];
  dst->PitchY = static_cast<uint32_t>(pitches[0]);
  dst->PitchUV = static_cast<uint32_t>(pitches[1]);
  // A size the caller already set is kept; only zeros are filled in.
  if (dst->Width == 0) dst->Width = Width_;
  if (dst->Height == 0) dst->Height = Height_;
}

// The second view lies in SecondView at the destination's size: every frame
// handed to the library has that size.
void CStereon::SecondViewPlanes(uint8_t** planes, int32_t* pitches) const {
  const size_t luma = size_t{Width_} * Height_;
  planes[0] = SecondView;
  planes[1] = SecondView + luma;
  planes[2] = SecondView + luma * 5 / 4;
  pitches[0] = static_cast<int32_t>(Width_);
  pitches[1] = pitches[2] = static_cast<int32_t>(Width_ / 2);
}

int32_t CStereon::DeliverSecondView(FrameDesc* dst) {
  uint8_t* view[3];
  int32_t viewPitch[3];
  SecondViewPlanes(view, viewPitch);
  uint8_t* out[3];
  int32_t pitch[3];
  OutputPlanesFor(*dst, out, pitch);
  CompleteDestination(dst, out, pitch);
  // The row length is capped by the destination pitch, so a pitch narrower than the picture cuts
  // rows instead of running into the next one.
  CopyPlaneDirect_SSE2(out[0], viewPitch[0], pitch[0], view[0], std::min<uint32_t>(pitch[0], Width_),
                       static_cast<int32_t>(Height_));
  for (int p = 1; p < 3; ++p) {
    CopyPlaneDirect_SSE2(out[p], viewPitch[p], pitch[p], view[p],
                         std::min<uint32_t>(pitch[p], Width_ / 2), static_cast<int32_t>(Height_ / 2));
  }
  // Back to even: the next call takes input again.
  ++ViewToggle;
  dst->Start = SavedStart;
  dst->Stop = SavedStop;
  return RESULT_OK;
}

int32_t CStereon::AddToLibrary(const FrameDesc& src) {
  FrameTimeSpan* time = new (std::nothrow) FrameTimeSpan{src.Start, src.Stop};
  if (!time) return RESULT_NO_MEMORY;
  uint8_t* in[3] = {src.Y, src.U, src.V};
  const int32_t inPitch[3] = {static_cast<int32_t>(src.PitchY), static_cast<int32_t>(src.PitchUV),
                              static_cast<int32_t>(src.PitchUV)};
  // Set for frames 0, 16, 32 and so on. FramesAdded grows only on success, so if frame 16 is
  // refused, the next attempt asks for the refresh again.
  const int32_t refresh = FramesAdded % kRefreshEvery == 0 ? 1 : 0;
  const int32_t added = PL_AddFrame(StereoHandle, in, inPitch, &time, refresh);
  delete time;  // the record the pointer names now, ours either way
  if (added != STEREO_OK) return RESULT_FAILED;
  ++FramesAdded;
  return RESULT_OK;
}

// The caller picks the result for "no pair yet": more input is wanted after a frame, while a drain
// has simply ended. The destination record is filled in only once a pair has arrived.
int32_t CStereon::TakePair(FrameDesc* dst, int32_t noPair) {
  uint8_t* view[3];
  int32_t viewPitch[3];
  SecondViewPlanes(view, viewPitch);
  uint8_t* out[3];
  int32_t pitch[3];
  OutputPlanesFor(*dst, out, pitch);
  FrameTimeSpan* pair = nullptr;
  const int32_t got = PL_GetFrame(StereoHandle, out, pitch, view, viewPitch, &pair, 1);
  if (got == STEREO_NO_PAIR) return noPair;
  if (got != STEREO_PAIR || !pair) return RESULT_FAILED;
  ++ViewToggle;
  CompleteDestination(dst, out, pitch);
  // Times come from the returned pair, not from the frame just added, because the library's
  // look-ahead can return an earlier one. They are saved so both views carry the same span.
  SavedStart = dst->Start = pair->Start;
  SavedStop = dst->Stop = pair->Stop;
  return RESULT_MORE_OUTPUT;
}

int32_t CStereon::Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                          BandRect* dstBand, uint32_t) {
  // Every worker sees the same records; only the one whose bands start at
  // row 0 touches them.
  if (!src || !dst || !SecondView || !OwnOutput_ || !srcBand || !dstBand) return RESULT_INVALID_ARG;
  if (srcBand->Top != 0 || dstBand->Top != 0) return RESULT_OK;

  // Comes before the source checks, so a pending view is delivered even when the call brings no
  // picture; a source frame passed in this call is not read.
  if (ViewToggle & 1) return DeliverSecondView(dst);

  const bool library = PL_AddFrame && PL_GetFrame && StereoHandle != 0;
  if (!src->Y) {
    // A drain: the library may still hold a picture (the look-ahead holds
    // one), whose pair is owed before the stream ends. With nothing held
    // the destination stays untouched, drain time and all.
    const bool drain = dst->Start == TIMESTAMP_FLUSH;
    return drain && library ? TakePair(dst, RESULT_INVALID_ARG) : RESULT_INVALID_ARG;
  }
  if (!library) return RESULT_INVALID_ARG;
  // The library reads and writes pictures of the size it was told; any other
  // frame would take it past the planes.
  if (src->Width != Width_ || src->Height != Height_ || !src->U || !src->V) return RESULT_INVALID_ARG;

  const int32_t added = AddToLibrary(*src);
  if (added != RESULT_OK) return added;
  return TakePair(dst, RESULT_NEED_INPUT);
}

}  // namespace TalZorvex
