// libyuv as an independent reference for the single-buffer planar layouts,
// NV12 and the packed 4:2:2 reorders, on every tier: each must give libyuv's
// bytes exactly. libyuv gives an odd width's last column chroma of its own,
// so the pictures here have even widths and heights.
#include <gtest/gtest.h>
#include <libyuv.h>

#include "pixconv/pixconv_check.h"

using namespace pixconv_check;

namespace {

// A random source picture that the kernel and libyuv both read. Width and height must be positive
// and even, since the chroma planes get exactly half of each. The row padding is random too, so
// padding taken for pixels shows up as a difference.
struct Picture {
  uint32_t width;
  int32_t height;
  std::vector<uint8_t> y, u, v;
  int32_t yStride, uvStride;

  Picture(Rng& rng, uint32_t w, int32_t h)
      : width(w), height(h), yStride(static_cast<int32_t>(w + 3)), uvStride(static_cast<int32_t>(w / 2 + 5)) {
    // Sized here and not in the initialiser list, because members initialise in declaration order
    // and the strides are declared after the planes.
    y.resize(static_cast<size_t>(yStride) * h);
    u.resize(static_cast<size_t>(uvStride) * (h / 2));
    v.resize(u.size());
    for (auto* p : {&y, &u, &v})
      for (auto& b : *p) b = static_cast<uint8_t>(rng());
  }
};

constexpr uint32_t kEvenWidths[] = {2, 16, 34, 1918};
constexpr int32_t kEvenHeights[] = {2, 8, 20};

TEST(LibyuvReference, SingleBufferLayoutsMatchI420Copy) {
  Rng rng(11);
  for (const Tier& tier : kTiers) {
    // A tier above the processor's own would execute instructions it lacks.
    if (!MachineRuns(tier.flags)) continue;
    const PixelConvPair* table = TierTable(tier.flags);
    for (uint32_t width : kEvenWidths) {
      for (int32_t height : kEvenHeights) {
        const Picture p(rng, width, height);
        const int32_t s = static_cast<int32_t>(width + 7);  // odd: chroma stride s / 2
        // Luma takes s * height bytes and the two chroma planes up to half as much again; the 16
        // spare bytes stay zero unless a kernel writes past the end.
        const size_t luma = static_cast<size_t>(s) * height, size = luma + luma / 2 + 16;
        for (const bool yv12 : {true, false}) {
          std::vector<uint8_t> ours(size, 0), theirs(size, 0);
          table[yv12 ? PCT_PLANAR420_TO_YV12BUFFER : PCT_PLANAR420_TO_I420BUFFER]
              .PlainAs<PlanarToPackedFn>()(ours.data(), s, p.y.data(), p.u.data(), p.v.data(),
                                          p.yStride, p.uvStride, width, height);
          uint8_t* first = theirs.data() + luma;
          // The second plane starts a quarter of the luma size after the first, not rows times
          // stride: at width 2 and height 20, s is 9, luma 180 and the offset 45, although 10
          // chroma rows at stride 4 take 40.
          uint8_t* second = first + luma / 4;
          ASSERT_EQ(libyuv::I420Copy(p.y.data(), p.yStride, p.u.data(), p.uvStride, p.v.data(),
                                     p.uvStride, theirs.data(), s, yv12 ? second : first, s / 2,
                                     yv12 ? first : second, s / 2, static_cast<int>(width),
                                     height),
                    0);
          // Whole buffers are compared, both zeroed before, so a nonzero byte written to the row
          // padding or between the planes fails as well as a wrong pixel.
          ASSERT_EQ(ours, theirs) << tier.name << (yv12 ? " YV12" : " I420") << " width "
                                  << width << " height " << height;
        }
      }
    }
  }
}

TEST(LibyuvReference, NV12MatchesI420ToNV12) {
  Rng rng(12);
  for (const Tier& tier : kTiers) {
    if (!MachineRuns(tier.flags)) continue;
    const auto kernel = TierTable(tier.flags)[PCT_PLANAR420_TO_NV12].PlainAs<PlanarToPackedFn>();
    for (uint32_t width : kEvenWidths) {
      for (int32_t height : kEvenHeights) {
        const Picture p(rng, width, height);
        const int32_t s = static_cast<int32_t>(width + 5);
        // Chroma begins at the height rounded up to a multiple of 16: row 16, 16 and 32 for
        // heights 2, 8 and 20. The rows between must stay zero.
        const int32_t chromaRow = (height + 15) & ~15;
        const size_t size = static_cast<size_t>(s) * (chromaRow + height / 2);
        std::vector<uint8_t> ours(size, 0), theirs(size, 0);
        kernel(ours.data(), s, p.y.data(), p.u.data(), p.v.data(), p.yStride, p.uvStride, width,
               height);
        ASSERT_EQ(libyuv::I420ToNV12(p.y.data(), p.yStride, p.u.data(), p.uvStride, p.v.data(),
                                     p.uvStride, theirs.data(), s,
                                     theirs.data() + static_cast<size_t>(s) * chromaRow, s,
                                     static_cast<int>(width), height),
                  0);
        ASSERT_EQ(ours, theirs) << tier.name << " width " << width << " height " << height;
      }
    }
  }
}

// libyuv's per-pixel byte shuffle moves the bytes of each 4-byte group as a
// reorder moves those of a pixel pair.
TEST(LibyuvReference, ReordersMatchByteShuffle) {
  struct Order {
    int pos[4];  // of Y0, U, Y1, V
  };
  constexpr Order kYUY2{{0, 1, 2, 3}}, kYVYU{{0, 3, 2, 1}}, kUYVY{{1, 0, 3, 2}},
      kVYUY{{1, 2, 3, 0}};
  const struct {
    PixelConvIndex entry;
    Order from, to;
  } entries[] = {
      {PCT_YUY2_TO_YVYU, kYUY2, kYVYU}, {PCT_YUY2_TO_UYVY, kYUY2, kUYVY},
      {PCT_YUY2_TO_VYUY, kYUY2, kVYUY}, {PCT_UYVY_TO_YUY2, kUYVY, kYUY2},
      {PCT_UYVY_TO_YVYU, kUYVY, kYVYU}, {PCT_UYVY_TO_VYUY, kUYVY, kVYUY},
      {PCT_YVYU_TO_YUY2, kYVYU, kYUY2}, {PCT_YVYU_TO_UYVY, kYVYU, kUYVY},
      {PCT_YVYU_TO_VYUY, kYVYU, kVYUY}, {PCT_VYUY_TO_YUY2, kVYUY, kYUY2},
      {PCT_VYUY_TO_YVYU, kVYUY, kYVYU}, {PCT_VYUY_TO_UYVY, kVYUY, kUYVY},
  };
  Rng rng(13);
  for (const Tier& tier : kTiers) {
    if (!MachineRuns(tier.flags)) continue;
    for (const auto& e : entries) {
      uint8_t shuffle[16];
      // Entry i names the source byte for output byte i. From UYVY to VYUY, Y0 stays at 1, U goes
      // from 0 to 2, Y1 stays at 3 and V goes from 2 to 0, so the first group is 2, 1, 0, 3 and
      // the next 6, 5, 4, 7.
      for (int g = 0; g < 4; ++g)
        for (int c = 0; c < 4; ++c)
          shuffle[4 * g + e.to.pos[c]] = static_cast<uint8_t>(4 * g + e.from.pos[c]);
      for (uint32_t width : kEvenWidths) {
        // An odd height is fine here, since packed 4:2:2 shares chroma along a row and not between
        // rows.
        const int32_t height = 5, stride = static_cast<int32_t>(2 * width + 6);
        std::vector<uint8_t> src(static_cast<size_t>(stride) * height);
        for (auto& b : src) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> ours(src.size(), 0), theirs(src.size(), 0);
        TierTable(tier.flags)[e.entry].PlainAs<PackedToPackedFn>()(ours.data(), stride,
                                                                   src.data(), stride, width,
                                                                   height);
        // libyuv counts 4-byte pixels, and one of those is a pixel pair: width 34 becomes 17.
        ASSERT_EQ(libyuv::ARGBShuffle(src.data(), stride, theirs.data(), stride, shuffle,
                                      static_cast<int>(width / 2), height),
                  0);
        ASSERT_EQ(ours, theirs) << tier.name << " entry " << e.entry << " width " << width;
      }
    }
  }
}

}  // namespace
