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

uint32_t AlignUp16(uint32_t size) { return ((size - 1) & ~15u) + 16; }

template <typename T>
T* AllocArray(size_t count) {
  const size_t bytes = count * sizeof(T);
  void* memory = platform::AlignedAlloc(bytes > 0 ? bytes : 1);
  if (memory) std::memset(memory, 0, count * sizeof(T));
  return static_cast<T*>(memory);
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
  const FormatDesc& source = params->Source;
  if (source.Width == 0 || source.Height == 0) return RESULT_INVALID_ARG;
  FreeBuffers();
  Width = source.Width;
  Height = source.Height;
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
  const uint32_t width = params->Source.Width, height = params->Source.Height;
  const uint32_t width16 = width ? AlignUp16(width) : 16, height16 = height ? AlignUp16(height) : 16;
  ValidRect valid;
  // The margins follow from the sizes alone, so the host may ask before the
  // first frame has initialised the stabiliser.
  valid.Top = static_cast<uint32_t>(uint64_t{height16} * kMarginX / width16);
  valid.Left = kMarginX;
  valid.Bottom = valid.Top > height ? height : height - valid.Top;
  valid.Right = width < kMarginX ? width : width - kMarginX;
  // A scaler after the stabiliser: the same area in the destination's
  // coordinates, rounded inwards.
  const uint32_t outWidth = params->Destination.Width, outHeight = params->Destination.Height;
  if (width && height && outWidth && outHeight && (outWidth != width || outHeight != height)) {
    auto inwardsUp = [](uint32_t v, uint32_t to, uint32_t from) {
      return static_cast<uint32_t>((uint64_t{v} * to + from - 1) / from);
    };
    auto inwardsDown = [](uint32_t v, uint32_t to, uint32_t from) {
      return static_cast<uint32_t>(uint64_t{v} * to / from);
    };
    valid = ValidRect{inwardsUp(valid.Top, outHeight, height), inwardsUp(valid.Left, outWidth, width),
                      inwardsDown(valid.Bottom, outHeight, height), inwardsDown(valid.Right, outWidth, width)};
  }
  *out = valid;
  return RESULT_OK;
}

int32_t CDeShaky::Deliver(FrameRingSlot& slot, FrameDesc* dst) {
  const int32_t rendered = RenderShifted(slot, dst->Y, dst->U, dst->V);
  dst->Start = slot.StartTime;
  dst->Stop = slot.StopTime;
  return rendered;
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
  const int32_t planes = PrepareDestination(dst);
  if (planes != RESULT_OK) return planes;
  int32_t result = RESULT_NEED_INPUT;
  // A picture of another size than the initialised one is not buffered.
  if (src->Y && src->U && src->V && src->Width == Width && src->Height == Height) result = TakeInput(*src, dst);
  if (result == RESULT_NEED_INPUT && drain) result = DrainOne(dst);
  return result;
}

int32_t CDeShaky::PrepareDestination(FrameDesc* dst) {
  // Where the chain lent no planes, the output goes to an own picture,
  // cleared on every call.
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
  return RESULT_OK;
}

int32_t CDeShaky::TakeInput(const FrameDesc& src, FrameDesc* dst) {
  int32_t tail = 0;
  FrameRingSlot* frame = BufferInput(src, &tail);
  if (!frame) return RESULT_FAILED;
  const FrameRingSlot* reference = PlaceInShot(*frame, tail);
  if (!frame->SceneCut) MeasureTranslation(*reference, *frame);
  return SmoothAndDeliver(tail, dst);
}

FrameRingSlot* CDeShaky::BufferInput(const FrameDesc& src, int32_t* tail) {
  FrameRingSlot* frame = Ring.Reserve(tail);
  if (!frame) return nullptr;
  Ring.Tail = *tail;
  frame->Reset();
  CopyPlane(src.Y, static_cast<int32_t>(src.PitchY), frame->Y, static_cast<int32_t>(AlignedWidth), Width,
            Height);
  CopyPlane(src.U, static_cast<int32_t>(src.PitchUV), frame->U, static_cast<int32_t>(AlignedWidth / 2),
            Width / 2, Height / 2);
  CopyPlane(src.V, static_cast<int32_t>(src.PitchUV), frame->V, static_cast<int32_t>(AlignedWidth / 2),
            Width / 2, Height / 2);
  frame->StartTime = src.Start;
  frame->StopTime = src.Stop;
  TailSmoothed = false;
  return frame;
}

const FrameRingSlot* CDeShaky::PlaceInShot(FrameRingSlot& frame, int32_t index) {
  int32_t previousIndex = index;
  FrameRingSlot* previous = Ring.Prev(&previousIndex);
  if (!previous) {
    // The first frame: a shot of its own, with no motion to carry over.
    frame.SceneCut = 1;
    HavePrevFit = 0;
    for (uint32_t i = 0; i < BlockCount; ++i) MotionProjection[i].Flags = BLOCK_MOTION_UNRELIABLE;
    return nullptr;
  }
  frame.SceneCut = DetectSceneCut(frame.Y, previous->Y, AlignedWidth, AlignedHeight);
  if (!frame.SceneCut || !previous->SceneCut) return previous;
  // A cut after a cut: perhaps the frame before was a single outlier.
  int32_t beforeIndex = previousIndex;
  FrameRingSlot* before = Ring.Prev(&beforeIndex);
  if (!before) return previous;
  frame.SceneCut = DetectSceneCut(frame.Y, before->Y, AlignedWidth, AlignedHeight);
  if (frame.SceneCut) return previous;
  // The frame before was a flash: it joins the shot unmoved, and this frame
  // is measured against the one before it.
  previous->SceneCut = 0;
  previous->Tx = previous->Ty = 0;
  return before;
}

void CDeShaky::MeasureTranslation(const FrameRingSlot& reference, FrameRingSlot& frame) {
  EstimateBlockMotion(reference, frame);
  SelectFitBlocks();
  const uint32_t hadFit = HavePrevFit;
  const int32_t fitSet = FitTranslation(&frame.Tx, &frame.Ty, 0);
  // A jump found by following the previous frame's group is fitted again
  // without that guidance: the group may have been a moving object.
  if (fitSet == FIT_GUIDED_GROUP && hadFit == 1 &&
      (std::fabs(frame.Tx - reference.Tx) >= kRefitJump || std::fabs(frame.Ty - reference.Ty) >= kRefitJump)) {
    HavePrevFit = 0;
    SelectFitBlocks();
    FitTranslation(&frame.Tx, &frame.Ty, 1);
  }
}

int32_t CDeShaky::SmoothAndDeliver(int32_t tail, FrameDesc* dst) {
  const int32_t count = Ring.Count();
  if (count > 2) {
    int32_t index = tail;
    if (Ring.Prev(&index) && Ring.Prev(&index)) SmoothTranslationPath(Ring.At(index), index);
  }
  // With the window full, each input gives out the frame WindowLength - 1
  // inputs older; the frame output last stays as the head, the anchor of
  // the next windows.
  int32_t headIndex = 0;
  FrameRingSlot* head = Ring.HeadSlot(&headIndex);
  if (count == static_cast<int32_t>(WindowLength)) return Deliver(*head, dst);
  if (count > static_cast<int32_t>(WindowLength)) {
    FrameRingSlot* next = Ring.Next(&headIndex);
    const int32_t delivered = Deliver(*next, dst);
    Ring.PopHead();
    return delivered;
  }
  return RESULT_NEED_INPUT;
}

int32_t CDeShaky::DrainOne(FrameDesc* dst) {
  int32_t headIndex = 0;
  FrameRingSlot* head = Ring.HeadSlot(&headIndex);
  if (!head) return RESULT_FAILED;
  // The two newest frames are smoothed only when two more follow them;
  // at the end of the stream their path is smoothed to the last frame,
  // else they would come out unshifted and the picture would jump by up
  // to the crop margin.
  if (!TailSmoothed) {
    SmoothTranslationPath(Ring.At(Ring.Tail), Ring.Tail);
    TailSmoothed = true;
  }
  if (head->OutputDone == SLOT_NOT_OUTPUT) return Deliver(*head, dst);
  FrameRingSlot* next = Ring.Next(&headIndex);
  if (!next) return RESULT_FAILED;
  const int32_t delivered = Deliver(*next, dst);
  Ring.PopHead();
  return delivered;
}

}  // namespace TalZorvex
