#include "temporal/stabiliser/deshaky.h"

#include <cmath>
#include <cstring>

#include "pixconv/pixel_conv.h"
#include "platform/memory.h"

namespace TalZorvex {

namespace {

constexpr uint32_t kWindowLength = 30;
constexpr int32_t kSearchRange = 32;
constexpr uint32_t kMarginX = 32;
constexpr uint32_t kVisitEntries = 4 * kSearchRange * kSearchRange + 1;
// A refit without the previous frame's grouping follows a jump this large.
constexpr float kRefitJump = 3.5f;

uint32_t AlignUp16(uint32_t v) { return ((v - 1) & ~15u) + 16; }

template <typename T>
T* AllocArray(size_t count) {
  const size_t bytes = count * sizeof(T);
  void* p = platform::AlignedAlloc(bytes > 0 ? bytes : 1);
  if (p) std::memset(p, 0, count * sizeof(T));
  return static_cast<T*>(p);
}

void CopyPlane(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, uint32_t bytes,
               uint32_t rows) {
  PixelConvTable[PCT_COPY_PLANE].PlainAs<PackedToPackedFn>()(dst, dstPitch, src, srcPitch, bytes,
                                                             static_cast<int32_t>(rows));
}

}  // namespace

CDeShaky::CDeShaky() { InitPixelConv(); }

CDeShaky::~CDeShaky() { Uninit(); }

void CDeShaky::FreeBuffers() {
  platform::AlignedFree(MotionField);
  platform::AlignedFree(MotionProjection);
  platform::AlignedFree(FitVectors);
  platform::AlignedFree(PrevVectors);
  platform::AlignedFree(VisitTable);
  platform::AlignedFree(FitMask);
  platform::AlignedFree(DominantMask);
  platform::AlignedFree(OwnOutput);
  MotionField = MotionProjection = nullptr;
  FitVectors = PrevVectors = nullptr;
  VisitTable = nullptr;
  FitMask = nullptr;
  DominantMask = nullptr;
  OwnOutput = nullptr;
  Ring.Free();
}

int32_t CDeShaky::Init(const InitParams* params) {
  OutputPlanes = OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA;
  if (!params) return RESULT_INVALID_ARG;
  const FormatDesc& s = params->Source;
  if (s.Width == 0 || s.Height == 0) return RESULT_INVALID_ARG;
  FreeBuffers();
  Width = s.Width;
  Height = s.Height;
  AlignedWidth = AlignUp16(Width);
  AlignedHeight = AlignUp16(Height);
  BlockCols = AlignedWidth / 16;
  BlockRows = AlignedHeight / 16;
  BlockCount = BlockCols * BlockRows;
  WindowLength = kWindowLength;
  SearchRange = kSearchRange;
  MotionField = AllocArray<BlockMotionRecord>(BlockCount);
  MotionProjection = AllocArray<BlockMotionRecord>(BlockCount);
  VisitTable = AllocArray<uint32_t>(kVisitEntries);
  FitVectors = static_cast<int32_t(*)[2]>(static_cast<void*>(AllocArray<int32_t>(2 * size_t{BlockCount})));
  PrevVectors = static_cast<int32_t(*)[2]>(static_cast<void*>(AllocArray<int32_t>(2 * size_t{BlockCount})));
  FitMask = AllocArray<uint8_t>(BlockCount);
  DominantMask = AllocArray<uint32_t>(BlockCount);
  if (!MotionField || !MotionProjection || !VisitTable || !FitVectors || !PrevVectors || !FitMask ||
      !DominantMask || Ring.Init(AlignedWidth, AlignedHeight) != RESULT_OK) {
    FreeBuffers();
    return RESULT_NO_MEMORY;
  }
  HavePrevFit = 0;
  for (uint32_t i = 0; i < BlockCount; ++i) MotionProjection[i].Flags = BLOCK_MOTION_UNRELIABLE;
  CandidateCount = CandidateSpread = 0;
  SeedCol = BlockCols / 2;
  SeedRow = BlockRows / 2;
  MarginX = kMarginX;
  return RESULT_OK;
}

int32_t CDeShaky::Uninit() {
  FreeBuffers();
  return RESULT_OK;
}

int32_t CDeShaky::SetParam(const ParamRecord* record) {
  if (record) {
    if (record->Mask & PARAM_MASK_LEVEL) Level = record->Level;
    if (record->Mask & PARAM_MASK_EXTRA) Extra = record->Extra;
  }
  return RESULT_OK;
}

int32_t CDeShaky::Reset() {
  Ring.Clear();
  SeedCol = BlockCols / 2;
  SeedRow = BlockRows / 2;
  CandidateCount = CandidateSpread = 0;
  return RESULT_OK;
}

int32_t CDeShaky::GetSourceFrame(FormatDesc* geometryOut, PlaneSet* planesOut, uint32_t) {
  int32_t index = 0;
  const FrameRingSlot* head = Ring.HeadSlot(&index);
  if (!head) return RESULT_FAILED;
  if (geometryOut) {
    geometryOut->Width = Width;
    geometryOut->Pitch = AlignedWidth;
    geometryOut->Height = Height;
    geometryOut->Width2 = Width;
    geometryOut->Height2 = Height;
  }
  if (planesOut) {
    planesOut->Y = head->Y;
    planesOut->U = head->U;
    planesOut->V = head->V;
  }
  return RESULT_OK;
}

int32_t CDeShaky::GetInfo(const InitParams* params, ValidRect* out) {
  if (!params || !out) return RESULT_FAILED;
  const uint32_t w = params->Source.Width, h = params->Source.Height;
  const uint32_t w16 = w ? AlignUp16(w) : 16, h16 = h ? AlignUp16(h) : 16;
  ValidRect r;
  // The margins follow from the sizes alone, so the host may ask before the
  // first frame has initialised the stabiliser.
  r.Top = static_cast<uint32_t>(uint64_t{h16} * kMarginX / w16);
  r.Left = kMarginX;
  r.Bottom = r.Top > h ? h : h - r.Top;
  r.Right = w < kMarginX ? w : w - kMarginX;
  // A scaler after the stabiliser: the same area in the destination's
  // coordinates, rounded inwards.
  const uint32_t dw = params->Destination.Width, dh = params->Destination.Height;
  if (w && h && dw && dh && (dw != w || dh != h)) {
    auto inwardsUp = [](uint32_t v, uint32_t to, uint32_t from) {
      return static_cast<uint32_t>((uint64_t{v} * to + from - 1) / from);
    };
    auto inwardsDown = [](uint32_t v, uint32_t to, uint32_t from) {
      return static_cast<uint32_t>(uint64_t{v} * to / from);
    };
    r = ValidRect{inwardsUp(r.Top, dh, h), inwardsUp(r.Left, dw, w), inwardsDown(r.Bottom, dh, h),
                  inwardsDown(r.Right, dw, w)};
  }
  *out = r;
  return RESULT_OK;
}

int32_t CDeShaky::Deliver(FrameRingSlot& slot, FrameDesc* dst) {
  const int32_t r = RenderShifted(slot, dst->Y, dst->U, dst->V);
  dst->Start = slot.StartTime;
  dst->Stop = slot.StopTime;
  return r;
}

int32_t CDeShaky::Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect*, BandRect*,
                          uint32_t worker) {
  if (!src || !dst) return RESULT_INVALID_ARG;
  if (worker != 0) return RESULT_OK;
  return Step(src, dst);
}

int32_t CDeShaky::Step(const FrameDesc* src, FrameDesc* dst) {
  if (!Ring.Slots[0].Y) return RESULT_INVALID_ARG;  // not initialised
  // Read before a delivery writes a buffered frame's times over it: a host
  // may stamp a frame with the drain value itself.
  const bool drain = dst->Start == TIMESTAMP_FLUSH;
  // 2. Where the chain lent no planes, the output goes to an own picture.
  if (!dst->Y || !dst->U) {
    const size_t bytes = size_t{AlignedWidth} * AlignedHeight * 3 / 2;
    if (!OwnOutput) OwnOutput = static_cast<uint8_t*>(platform::AlignedAlloc(bytes));
    if (!OwnOutput) return RESULT_NO_MEMORY;
    std::memset(OwnOutput, 0, bytes);
    if (!dst->Y) {
      dst->Y = OwnOutput;
      dst->PitchY = AlignedWidth;
    }
    if (!dst->U) {
      dst->U = OwnOutput + size_t{AlignedWidth} * Height;
      dst->V = dst->U + size_t{AlignedWidth} * Height / 4;
      dst->PitchUV = AlignedWidth / 2;
    }
    dst->Width = Width;
    dst->Height = Height;
  }
  OutPitchY = static_cast<int32_t>(dst->PitchY);
  OutPitchUV = static_cast<int32_t>(dst->PitchUV);

  int32_t result = RESULT_NEED_INPUT;
  // 3. A new picture: buffer it, place it in its shot, measure and smooth.
  // A picture of another size than the initialised one is not buffered.
  if (src->Y && src->U && src->V && src->Width == Width && src->Height == Height) {
    int32_t t = 0;
    FrameRingSlot* n = Ring.Reserve(&t);
    if (!n) return RESULT_FAILED;
    Ring.Tail = t;
    n->Reset();
    CopyPlane(src->Y, static_cast<int32_t>(src->PitchY), n->Y, static_cast<int32_t>(AlignedWidth),
              Width, Height);
    CopyPlane(src->U, static_cast<int32_t>(src->PitchUV), n->U,
              static_cast<int32_t>(AlignedWidth / 2), Width / 2, Height / 2);
    CopyPlane(src->V, static_cast<int32_t>(src->PitchUV), n->V,
              static_cast<int32_t>(AlignedWidth / 2), Width / 2, Height / 2);
    n->StartTime = src->Start;
    n->StopTime = src->Stop;
    TailSmoothed = false;

    int32_t p = t;
    FrameRingSlot* previous = Ring.Prev(&p);
    FrameRingSlot* reference = previous;
    if (!previous) {
      n->SceneCut = 1;
      HavePrevFit = 0;
      for (uint32_t i = 0; i < BlockCount; ++i) MotionProjection[i].Flags = BLOCK_MOTION_UNRELIABLE;
    } else {
      n->SceneCut = DetectSceneCut(n->Y, previous->Y, AlignedWidth, AlignedHeight);
      int32_t p2 = p;
      FrameRingSlot* before = n->SceneCut && previous->SceneCut ? Ring.Prev(&p2) : nullptr;
      if (before) {
        n->SceneCut = DetectSceneCut(n->Y, before->Y, AlignedWidth, AlignedHeight);
        if (!n->SceneCut) {
          // The frame before was a single outlier (a flash): it joins the
          // shot unmoved, and this frame is measured against the one before.
          previous->SceneCut = 0;
          previous->Tx = previous->Ty = 0;
          reference = before;
        }
      }
    }
    if (!n->SceneCut) {
      EstimateBlockMotion(*reference, *n);
      SelectFitBlocks();
      const uint32_t hadFit = HavePrevFit;
      const int32_t r = FitTranslation(&n->Tx, &n->Ty, 0);
      if (r == 2 && hadFit == 1 &&
          (std::fabs(n->Tx - reference->Tx) >= kRefitJump ||
           std::fabs(n->Ty - reference->Ty) >= kRefitJump)) {
        HavePrevFit = 0;
        SelectFitBlocks();
        FitTranslation(&n->Tx, &n->Ty, 1);
      }
    }

    const int32_t count = Ring.Count();
    if (count > 2) {
      int32_t s = t;
      if (Ring.Prev(&s) && Ring.Prev(&s)) SmoothTranslationPath(Ring.At(s), s);
    }
    int32_t h = 0;
    FrameRingSlot* head = Ring.HeadSlot(&h);
    if (count == static_cast<int32_t>(WindowLength)) {
      result = Deliver(*head, dst);
    } else if (count > static_cast<int32_t>(WindowLength)) {
      FrameRingSlot* next = Ring.Next(&h);
      result = Deliver(*next, dst);
      Ring.PopHead();
    }
  }

  // 5. A drain gives up one buffered frame per call.
  if (result == RESULT_NEED_INPUT && drain) {
    int32_t h = 0;
    FrameRingSlot* head = Ring.HeadSlot(&h);
    if (!head) return RESULT_FAILED;
    // The two newest frames are smoothed only when two more follow them;
    // at the end of the stream their path is smoothed to the last frame,
    // else they would come out unshifted and the picture would jump by up
    // to the crop margin.
    if (!TailSmoothed) {
      SmoothTranslationPath(Ring.At(Ring.Tail), Ring.Tail);
      TailSmoothed = true;
    }
    if (head->OutputDone == 0) return Deliver(*head, dst);
    FrameRingSlot* next = Ring.Next(&h);
    if (!next) return RESULT_FAILED;
    result = Deliver(*next, dst);
    Ring.PopHead();
  }
  return result;
}

}  // namespace TalZorvex
