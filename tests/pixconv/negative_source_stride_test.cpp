// Negative source strides on every tier: a kernel handed the last row of a
// source with the stride negated walks the same rows as on a copy of the
// source stored upside down with the stride positive, and must give the same
// bytes, guards and padding included. Every slot of the table whose source is
// one or three planes of rows (all but the byte copy and the NV12 sources)
// and whose destination is rows of pixels or three planes (all but the
// single-buffer layouts) takes part.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "pixconv/pixconv_check.h"

using namespace pixconv_check;

namespace {

enum class Shape { PackedToPacked, PackedToPlanar, PlanarToPacked, PlanarToPackedKeyed };

struct Slot {
  PixelConvIndex entry;
  Shape shape;
  uint32_t srcBytes, dstBytes;  // per pixel; 0 for a planar side
};

// Bytes per pixel of the grid's rows and columns (0: planar 4:2:0).
constexpr uint32_t kGridRowBytes[8] = {2, 2, 2, 2, 4, 3, 2, 2};
constexpr uint32_t kGridColumnBytes[9] = {0, 2, 2, 2, 2, 4, 3, 2, 2};

std::vector<Slot> Slots() {
  std::vector<Slot> slots = {{PCT_COPY_PLANE, Shape::PackedToPacked, 1, 1}};
  const struct {
    PixelConvIndex entry;
    uint32_t bytes;
  } planarSources[] = {
      {PCT_PLANAR420_TO_YUY2, 2},   {PCT_PLANAR420_TO_YVYU, 2},   {PCT_PLANAR420_TO_UYVY, 2},
      {PCT_PLANAR420_TO_VYUY, 2},   {PCT_PLANAR420_TO_RGB32, 4},  {PCT_PLANAR420_TO_RGB24, 3},
      {PCT_PLANAR420_TO_RGB565, 2}, {PCT_PLANAR420_TO_RGB555, 2}, {PCT_PLANAR420_TO_RGB32LUMAALPHA, 4},
      {PCT_PLANAR420_TO_YUY2_BOB_BOTTOM, 2}, {PCT_PLANAR420_TO_YUY2_BOB_TOP, 2},
  };
  for (const auto& p : planarSources) slots.push_back({p.entry, Shape::PlanarToPacked, 0, p.bytes});
  slots.push_back({PCT_PLANAR420_TO_RGB32KEYEDALPHA, Shape::PlanarToPackedKeyed, 0, 4});
  for (uint32_t row = 0; row < 8; ++row) {
    for (uint32_t column = 0; column < 9; ++column) {
      const auto entry = static_cast<PixelConvIndex>(21 + 9 * row + column);
      slots.push_back({entry, column == 0 ? Shape::PackedToPlanar : Shape::PackedToPacked,
                       kGridRowBytes[row], kGridColumnBytes[column]});
    }
  }
  return slots;
}

// A source plane and the same rows stored bottom-up.
struct SourcePlane {
  SourcePlane(Rng& rng, uint32_t rowBytes, uint32_t rows, int32_t stride)
      : plane(rowBytes, rows, stride),
        flipped(rowBytes, rows, plane.Stride()) {
    plane.Randomize(rng);
    flipped.Randomize(rng);
    for (uint32_t r = 0; r < rows; ++r) {
      std::memcpy(flipped.Row(r), plane.Row(rows - 1 - r), rowBytes);
    }
  }
  // The kernel's arguments: the last row and the stride negated, or the
  // flipped copy as it lies.
  const uint8_t* Row0(bool negative) const {
    return negative ? plane.Row(plane.Rows() ? plane.Rows() - 1 : 0) : flipped.Row0();
  }
  int32_t Stride(bool negative) const { return negative ? -plane.Stride() : plane.Stride(); }
  GuardedPlane plane, flipped;
};

// The destination planes of one run.
struct Destination {
  Destination(Rng& rng, const Slot& s, uint32_t width, uint32_t rows) {
    if (s.shape == Shape::PackedToPlanar) {
      planes.emplace_back(new GuardedPlane(width, rows, RandomStride(rng, width)));
      const int32_t chromaStride = RandomStride(rng, width / 2 ? width / 2 : 1);
      for (int i = 0; i < 2; ++i) planes.emplace_back(new GuardedPlane(width / 2, rows / 2, chromaStride));
    } else {
      const uint32_t bytes = width * s.dstBytes;
      planes.emplace_back(new GuardedPlane(bytes, rows, RandomStride(rng, bytes ? bytes : 1)));
    }
  }
  // The same planes, byte for byte.
  explicit Destination(const Destination& o) {
    for (const auto& p : o.planes) {
      planes.emplace_back(new GuardedPlane(p->RowBytes(), p->Rows(), p->Stride()));
      planes.back()->CopyFrom(*p);
    }
  }
  std::vector<std::unique_ptr<GuardedPlane>> planes;
};

class NegativeSourceStride : public TierTest {};

TEST_P(NegativeSourceStride, WalksTheRowsOfTheSourceUpsideDown) {
  const PixelConvPair* table = TierTable(GetParam().flags);
  Rng rng(2105);
  for (const Slot& s : Slots()) {
    for (int deint = 0; deint < 2; ++deint) {
      const PixelConvFn fn = deint ? table[s.entry].Deint : table[s.entry].Plain;
      if (!fn) continue;
      for (uint32_t width : {2u, 17u, 38u, 70u}) {
        for (int32_t height : {4, 9, -6}) {
          SCOPED_TRACE(::testing::Message() << "entry " << s.entry << (deint ? " Deint" : " Plain")
                                            << " width " << width << " height " << height);
          const uint32_t rows = Abs(height);
          const bool planarSource =
              s.shape == Shape::PlanarToPacked || s.shape == Shape::PlanarToPackedKeyed;
          std::vector<std::unique_ptr<SourcePlane>> src;
          if (planarSource) {
            const int32_t chromaStride = RandomStride(rng, width / 2 ? width / 2 : 1);
            src.emplace_back(new SourcePlane(rng, width, rows, RandomStride(rng, width)));
            src.emplace_back(new SourcePlane(rng, width / 2, rows / 2, chromaStride));
            src.emplace_back(new SourcePlane(rng, width / 2, rows / 2, chromaStride));
          } else {
            const uint32_t bytes = width * s.srcBytes;
            src.emplace_back(new SourcePlane(rng, bytes, rows, RandomStride(rng, bytes)));
          }
          Destination want(rng, s, width, rows);
          Destination got(want);

          for (bool negative : {false, true}) {
            Destination& out = negative ? got : want;
            std::vector<const GuardedPlane*> sealed;
            for (auto& p : src) sealed.push_back(negative ? &p->plane : &p->flipped);
            for (auto& p : out.planes) sealed.push_back(p.get());
            for (auto* p : sealed) p->Seal();
            GuardedPlane& d = *out.planes[0];
            switch (s.shape) {
              case Shape::PackedToPacked:
                reinterpret_cast<PackedToPackedFn>(fn)(d.Row0(), d.Stride(), src[0]->Row0(negative),
                                                      src[0]->Stride(negative), width, height);
                break;
              case Shape::PackedToPlanar:
                reinterpret_cast<PackedToPlanarFn>(fn)(
                    d.Row0(), out.planes[1]->Row0(), out.planes[2]->Row0(), d.Stride(),
                    out.planes[1]->Stride(), src[0]->Row0(negative), src[0]->Stride(negative),
                    width, height);
                break;
              case Shape::PlanarToPacked:
                reinterpret_cast<PlanarToPackedFn>(fn)(
                    d.Row0(), d.Stride(), src[0]->Row0(negative), src[1]->Row0(negative),
                    src[2]->Row0(negative), src[0]->Stride(negative), src[1]->Stride(negative),
                    width, height);
                break;
              case Shape::PlanarToPackedKeyed:
                reinterpret_cast<PlanarToPackedKeyedFn>(fn)(
                    d.Row0(), d.Stride(), src[0]->Row0(negative), src[1]->Row0(negative),
                    src[2]->Row0(negative), src[0]->Stride(negative), src[1]->Stride(negative),
                    width, height, 100);
                break;
            }
            for (auto* p : sealed) p->Unseal();
          }
          for (size_t i = 0; i < want.planes.size(); ++i) {
            ASSERT_EQ(got.planes[i]->Diff(*want.planes[i]), "") << "plane " << i;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, NegativeSourceStride, ::testing::ValuesIn(kTiers), TierName);

}  // namespace
