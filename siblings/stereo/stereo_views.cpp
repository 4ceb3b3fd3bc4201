/*
 * Turns one stored picture into a stereo pair. Measuring scores each block's detail, mixes that
 * with its height in the frame and leaves a spatially smoothed raw depth; following then blends
 * that raw depth into the smoothed map, which is the one rendering reads. So the depth path needs
 * a load, a measure and a follow, in that order, on a picture of the same size before it renders.
 * The constant-shift path needs only the picture. Both paths copy the picture out as the first
 * view and build the second with the same row warp.
 */
#include "stereo_views.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace plenar {

namespace {

// Disparity precision: 1/16 pixel.
constexpr int32_t kSubpelBits = 4, kSubpel = 1 << kSubpelBits;

void CopyPlane(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width,
               int32_t rows) {
  // Only width bytes of each row are written, so destination padding up to the pitch keeps its
  // contents.
  for (int32_t r = 0; r < rows; ++r) std::memcpy(dst + r * dstPitch, src + r * srcPitch, width);
}

// Mean absolute gradient (horizontal and vertical) inside one block.
int32_t BlockDetail(const Picture& p, int32_t bx, int32_t by) {
  const int32_t x0 = bx * DepthMap::kBlock, y0 = by * DepthMap::kBlock;
  // Stopping one short of the last column and row keeps the right and lower neighbours read below
  // inside the plane. At width 17 the second block column starts at 16 and ends at 16, so it has
  // no samples and scores 0.
  const int32_t x1 = std::min(x0 + DepthMap::kBlock, p.Width - 1);
  const int32_t y1 = std::min(y0 + DepthMap::kBlock, p.Height - 1);
  int32_t sum = 0, count = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* row = p.Y.data() + y * p.Width;
    for (int32_t x = x0; x < x1; ++x) {
      sum += std::abs(row[x + 1] - row[x]) + std::abs(row[x + p.Width] - row[x]);
      count += 2;
    }
  }
  return count ? sum * 16 / count : 0;  // in 1/16 levels
}

}  // namespace

void Picture::Resize(int32_t width, int32_t height) {
  Width = width;
  Height = height;
  Y.assign(static_cast<size_t>(width) * height, 0);
  // Halving truncates, so an odd last luma column or row has no chroma of its own; 128 is neutral
  // chroma.
  U.assign(static_cast<size_t>(width / 2) * (height / 2), 128);
  V.assign(U.size(), 128);
}

void Picture::Load(const uint8_t* const* planes, const int32_t* pitches) {
  CopyPlane(planes[0], pitches[0], Y.data(), Width, Width, Height);
  CopyPlane(planes[1], pitches[1], U.data(), Width / 2, Width / 2, Height / 2);
  CopyPlane(planes[2], pitches[2], V.data(), Width / 2, Width / 2, Height / 2);
}

void DepthMap::Measure(const Picture& p, bool refresh) {
  const int32_t cols = (p.Width + kBlock - 1) / kBlock, rows = (p.Height + kBlock - 1) / kBlock;
  // A new grid drops both the temporal history and the detail scale, since neither describes the
  // new blocks.
  if (cols != cols_ || rows != rows_) {
    cols_ = cols;
    rows_ = rows;
    valid_ = false;
    detailScale_ = 0;
  }
  std::vector<int32_t> detail(static_cast<size_t>(cols) * rows);
  for (int32_t by = 0; by < rows; ++by)
    for (int32_t bx = 0; bx < cols; ++bx) detail[by * cols + bx] = BlockDetail(p, bx, by);
  if (refresh || detailScale_ == 0) {
    // "Much detail" is the 90th percentile of this frame's blocks.
    std::vector<int32_t> sorted = detail;
    const size_t ninetieth = sorted.size() * 9 / 10;
    std::nth_element(sorted.begin(), sorted.begin() + ninetieth, sorted.end());
    // The floor, a mean gradient of 4 levels in 1/16 units, keeps a flat picture from dividing by
    // zero or having faint noise count as strong detail. It also leaves 0 free to mean "not
    // measured yet".
    detailScale_ = std::max(sorted[ninetieth], 4 * 16);
  }
  raw_.resize(detail.size());
  for (int32_t by = 0; by < rows; ++by) {
    // Block centre's height in the frame: 0 at the top, kNear at the bottom.
    const int32_t position = (2 * by + 1) * kNear / (2 * rows);
    for (int32_t bx = 0; bx < cols; ++bx) {
      const int32_t nearness = std::min(kNear, detail[by * cols + bx] * kNear / detailScale_);
      // Position weighs 5/8 and detail 3/8. In the lowest of 4 rows position is 7 * 256 / 8 = 224;
      // with full detail the depth is (1120 + 768) / 8 = 236.
      raw_[by * cols + bx] = (5 * position + 3 * nearness) / 8;
    }
  }
  SmoothInSpace(raw_);
}

void DepthMap::SmoothInSpace(std::vector<int32_t>& depth) const {
  // Two passes of the separable 1-2-1 kernel with the edge blocks repeated.
  std::vector<int32_t> tmp(depth.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t y = 0; y < rows_; ++y)
      for (int32_t x = 0; x < cols_; ++x) {
        const int32_t left = depth[y * cols_ + std::max(x - 1, 0)];
        const int32_t right = depth[y * cols_ + std::min(x + 1, cols_ - 1)];
        // The horizontal step writes to tmp and the vertical one back to depth, so neither reads a
        // neighbour it has already smoothed.
        tmp[y * cols_ + x] = (left + 2 * depth[y * cols_ + x] + right + 2) / 4;
      }
    for (int32_t y = 0; y < rows_; ++y)
      for (int32_t x = 0; x < cols_; ++x) {
        const int32_t above = tmp[std::max(y - 1, 0) * cols_ + x];
        const int32_t below = tmp[std::min(y + 1, rows_ - 1) * cols_ + x];
        depth[y * cols_ + x] = (above + 2 * tmp[y * cols_ + x] + below + 2) / 4;
      }
  }
}

void DepthMap::Follow() {
  if (!valid_ || smooth_.size() != raw_.size()) {
    smooth_ = raw_;
    valid_ = true;
    return;
  }
  // With 100 held and 200 measured the result is 502 / 4 = 125. Rounding absorbs a difference of
  // one: 100 and 101 give 403 / 4 = 100.
  for (size_t i = 0; i < raw_.size(); ++i) smooth_[i] = (3 * smooth_[i] + raw_[i] + 2) / 4;
}

void DepthMap::FollowCentred(const std::vector<int32_t>& earlierRaw) {
  std::vector<int32_t> centred = raw_;
  // An earlier depth of another size, or an empty one, is ignored and the current raw depth stands
  // alone.
  if (earlierRaw.size() == raw_.size()) {
    for (size_t i = 0; i < raw_.size(); ++i) centred[i] = (raw_[i] + earlierRaw[i] + 1) / 2;
  }
  // Follow reads raw_, so the average takes its place for that call; the second swap restores the
  // measured depth, which Raw() must still return unaveraged.
  raw_.swap(centred);
  Follow();
  raw_.swap(centred);
}

int32_t MaxDisparity(int32_t width, int32_t ratio) {
  // At width 1920, ratio 100 gives 60 pixels and anything from 200 up gives 120.
  return width * std::clamp(ratio, 0, 200) / 3200;
}

namespace {

// Writes one view plane: sample x of a row comes from the source row at
// x * kSubpel + shift[x] (1/16 pixel), the picture's edge columns repeated.
void WarpRow(const uint8_t* src, uint8_t* dst, int32_t width, const int32_t* shift) {
  for (int32_t x = 0; x < width; ++x) {
    const int32_t pos = x * kSubpel + shift[x];
    // For x = 10 and a shift of 24, pos is 184: whole is 11 and fraction 8, an even mix of samples
    // 11 and 12.
    const int32_t whole = pos >> kSubpelBits, fraction = pos & (kSubpel - 1);
    const int32_t left = src[std::clamp(whole, 0, width - 1)];
    const int32_t right = src[std::clamp(whole + 1, 0, width - 1)];
    dst[x] = static_cast<uint8_t>((left * (kSubpel - fraction) + right * fraction + kSubpel / 2) / kSubpel);
  }
}

void WriteFirstView(const Picture& p, uint8_t* const* first, const int32_t* pitches) {
  CopyPlane(p.Y.data(), p.Width, first[0], pitches[0], p.Width, p.Height);
  CopyPlane(p.U.data(), p.Width / 2, first[1], pitches[1], p.Width / 2, p.Height / 2);
  CopyPlane(p.V.data(), p.Width / 2, first[2], pitches[2], p.Width / 2, p.Height / 2);
}

}  // namespace

void RenderDepthViews(const Picture& p, const DepthMap& depth, int32_t maxDisparity,
                      uint8_t* const* first, const int32_t* firstPitches, uint8_t* const* second,
                      const int32_t* secondPitches) {
  WriteFirstView(p, first, firstPitches);
  const int32_t width = p.Width, height = p.Height, chromaWidth = width / 2;
  const int32_t block = DepthMap::kBlock, half = block / 2;
  std::vector<int32_t> column(depth.Cols()), shift(width), chromaShift(chromaWidth);
  for (int32_t y = 0; y < height; ++y) {
    // The depth between block centres, first down the block rows (in 1/16
    // of a block), then along the row.
    const int32_t fy = std::clamp(y - half, 0, (depth.Rows() - 1) * block);
    // Row 20 gives fy = 12, so block row 0 weighs 4 and row 1 weighs 12. Rows above the first
    // centre or below the last clamp to that centre's depth.
    const int32_t by = fy / block, wy = fy % block, by1 = std::min(by + 1, depth.Rows() - 1);
    for (int32_t bx = 0; bx < depth.Cols(); ++bx)
      column[bx] = depth.At(bx, by) * (block - wy) + depth.At(bx, by1) * wy;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t fx = std::clamp(x - half, 0, (depth.Cols() - 1) * block);
      const int32_t bx = fx / block, wx = fx % block, bx1 = std::min(bx + 1, depth.Cols() - 1);
      const int64_t weighted = int64_t{column[bx]} * (block - wx) + int64_t{column[bx1]} * wx;  // depth * 256
      // Depth 128 everywhere makes weighted 32768; with maxDisparity 60 the shift is 480, or 30
      // pixels.
      shift[x] = static_cast<int32_t>(weighted * maxDisparity * kSubpel /
                                      (int64_t{DepthMap::kNear} * block * block));
    }
    WarpRow(p.Y.data() + y * width, second[0] + y * secondPitches[0], width, shift.data());
    // One chroma row is made per two luma rows; at an odd height the last luma row has no chroma
    // row and is skipped.
    if (y % 2 == 0 && y / 2 < height / 2) {
      for (int32_t x = 0; x < chromaWidth; ++x) chromaShift[x] = shift[2 * x] / 2;
      const int32_t row = y / 2;
      WarpRow(p.U.data() + row * chromaWidth, second[1] + row * secondPitches[1], chromaWidth,
              chromaShift.data());
      WarpRow(p.V.data() + row * chromaWidth, second[2] + row * secondPitches[2], chromaWidth,
              chromaShift.data());
    }
  }
}

void RenderShiftedViews(const Picture& p, int32_t maxDisparity, uint8_t* const* first,
                        const int32_t* firstPitches, uint8_t* const* second,
                        const int32_t* secondPitches) {
  WriteFirstView(p, first, firstPitches);
  const int32_t width = p.Width, chromaWidth = width / 2;
  // Halving before scaling keeps the chroma shift on whole samples: 5 pixels become 2, or 32
  // sixteenths, so the warp copies without blending.
  std::vector<int32_t> shift(width, maxDisparity * kSubpel),
      chromaShift(chromaWidth, maxDisparity / 2 * kSubpel);
  for (int32_t y = 0; y < p.Height; ++y)
    WarpRow(p.Y.data() + y * width, second[0] + y * secondPitches[0], width, shift.data());
  for (int32_t r = 0; r < p.Height / 2; ++r) {
    WarpRow(p.U.data() + r * chromaWidth, second[1] + r * secondPitches[1], chromaWidth, chromaShift.data());
    WarpRow(p.V.data() + r * chromaWidth, second[2] + r * secondPitches[2], chromaWidth, chromaShift.data());
  }
}

}  // namespace plenar
