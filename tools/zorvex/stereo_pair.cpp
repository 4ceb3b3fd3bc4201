/*
 * Joins two successive views into one picture of double width, the first on the left, and hands it
 * to sink_. Add copies the first view into left_ and waits; the next call completes the pair
 * through Emit. Finish has to follow the last Add, or a view still waiting is never passed on.
 */
#include "stereo_pair.h"

#include <string.h>

namespace zvtool {

namespace {

// Copies src into columns [x0, x0 + width) of dst, plane by plane.
void Place(const Picture& src, Picture* dst, uint32_t x0) {
  const uint32_t bytesPerPixel = src.layout() == Layout::Packed422 ? 2 : 1;
  for (uint32_t r = 0; r < src.height(); ++r)
    memcpy(dst->y() + size_t{r} * dst->pitch() + x0 * bytesPerPixel, src.y() + size_t{r} * src.pitch(),
           src.row_bytes());
  if (src.layout() != Layout::Planar420) return;
  for (uint32_t r = 0; r < src.height() / 2; ++r) {
    memcpy(dst->u() + size_t{r} * dst->chroma_pitch() + x0 / 2, src.u() + size_t{r} * src.chroma_pitch(),
           src.width() / 2);
    memcpy(dst->v() + size_t{r} * dst->chroma_pitch() + x0 / 2, src.v() + size_t{r} * src.chroma_pitch(),
           src.width() / 2);
  }
}

}  // namespace

bool StereoPairer::Add(const Picture& view, int64_t start, int64_t stop) {
  if (!pending_) {
    if (left_.width() != view.width() || left_.height() != view.height() || left_.layout() != view.layout())
      left_.Allocate(view.layout(), view.width(), view.height());
    Place(view, &left_, 0);
    start_ = start;
    stop_ = stop;
    pending_ = true;
    return true;
  }
  return Emit(view);
}

// An odd last view is paired with itself, so both halves show the same picture.
bool StereoPairer::Finish() { return pending_ ? Emit(left_) : true; }

bool StereoPairer::Emit(const Picture& right) {
  pending_ = false;
  if (pair_.width() != 2 * left_.width() || pair_.height() != left_.height() || pair_.layout() != left_.layout())
    pair_.Allocate(left_.layout(), 2 * left_.width(), left_.height());
  Place(left_, &pair_, 0);
  // For views 8 pixels wide the right one starts at byte 16 of a packed row, or at byte 8 of luma
  // and 4 of chroma.
  Place(right, &pair_, left_.width());
  return sink_(pair_, start_, stop_);
}

}  // namespace zvtool
