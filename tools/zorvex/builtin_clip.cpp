/*
 * Draws a synthetic test clip one frame at a time. The constructor fills a brightness texture and
 * two half-size colour textures once, from hashed noise and tile arithmetic. Render then copies a
 * moving window out of them, paints a shaded ball over it and adds grain. It changes no member and
 * works out all motion from the frame index, so frames may be drawn in any order.
 */
#include "builtin_clip.h"

#include <math.h>

namespace zvtool {

namespace {

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Smooth value noise on a lattice of the given cell size, 0..1.
double ValueNoise(double x, double y, double cell, uint32_t seed) {
  const double fx = x / cell, fy = y / cell;
  const int ix = static_cast<int>(floor(fx)), iy = static_cast<int>(floor(fy));
  const double tx = fx - ix, ty = fy - iy;
  auto at = [&](int cx, int cy) {
    return (Hash(static_cast<uint32_t>(cx) * 73856093U ^ static_cast<uint32_t>(cy) * 19349663U ^ seed) & 0xFFFF) /
           65535.0;
  };
  // Easing weights with zero slope at both ends, so neighbouring cells join without a crease: tx
  // 0.25 gives 0.0625 * 2.5 = 0.15625, tx 0.5 gives 0.5.
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
  const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

BuiltinClip::BuiltinClip()
    : luma_(size_t{kTexWidth} * kTexHeight), cb_(luma_.size() / 4), cr_(luma_.size() / 4) {
  for (uint32_t y = 0; y < kTexHeight; ++y) {
    for (uint32_t x = 0; x < kTexWidth; ++x) {
      // Tiles of two brightnesses with mortar lines, over rolling noise and a
      // fine diagonal grating: flat areas, sharp edges and fine detail.
      const uint32_t row = y / 32;
      // Odd rows shift by half a tile, as in brickwork. At x 30, y 40: row 1, col (30 + 24) / 48 =
      // 1, an even sum, so the base level is 100.
      const uint32_t col = (x + (row % 2) * 24) / 48;
      const bool mortar = y % 32 < 2 || (x + (row % 2) * 24) % 48 < 2;
      double level = ((row + col) % 2 ? 150 : 100) + 40 * (ValueNoise(x, y, 64, 1) - 0.5) +
                 25 * (ValueNoise(x, y, 9, 2) - 0.5) + 12 * sin((x + y) * 2 * kPi / 7.0);
      if (mortar) level = 40;
      luma_[size_t{y} * kTexWidth + x] = Clamp(static_cast<int>(lround(level)));
    }
  }
  for (uint32_t y = 0; y < kTexHeight / 2; ++y) {
    for (uint32_t x = 0; x < kTexWidth / 2; ++x) {
      const size_t i = size_t{y} * (kTexWidth / 2) + x;
      cb_[i] = Clamp(static_cast<int>(lround(128 + 40 * (ValueNoise(x, y, 40, 3) - 0.5) - 12)));
      cr_[i] = Clamp(static_cast<int>(lround(128 + 40 * (ValueNoise(x, y, 40, 4) - 0.5) + 10)));
    }
  }
}

void BuiltinClip::Render(uint32_t index, Picture* picture) const {
  if (picture->layout() != Layout::Planar420 || picture->width() != kWidth || picture->height() != kHeight)
    picture->Allocate(Layout::Planar420, kWidth, kHeight);
  const double seconds = index / static_cast<double>(kRateNum);
  // A slow pan plus a shake of about three pixels made of a few unrelated
  // wobbles, kept even so that the chroma moves with the luma.
  const double shake_x = 2.0 * sin(2 * kPi * 3.1 * seconds) + 1.2 * sin(2 * kPi * 7.3 * seconds + 1.0);
  const double shake_y = 1.8 * sin(2 * kPi * 4.3 * seconds + 0.5) + 1.0 * sin(2 * kPi * 9.1 * seconds + 2.0);
  // Over kFrames frames the pan stays within 36..222 across and 36..66 down, which keeps the 640 x
  // 360 window inside the 1024 x 512 texture. A longer clip or a faster pan needs a larger
  // texture.
  const int pan_x = static_cast<int>(lround(40 + 60 * seconds + shake_x)) & ~1;
  const int pan_y = static_cast<int>(lround(40 + 8 * seconds + shake_y)) & ~1;
  // The ball moves on its own, across the picture.
  const double ball_x = 80 + 160 * seconds, ball_y = 180 + 90 * sin(2 * kPi * 0.4 * seconds), radius = 36;

  for (uint32_t y = 0; y < kHeight; ++y) {
    const uint8_t* tex = &luma_[size_t(y + pan_y) * kTexWidth + pan_x];
    uint8_t* out = picture->y() + size_t{y} * picture->pitch();
    for (uint32_t x = 0; x < kWidth; ++x) {
      int level = tex[x];
      const double dx = x - ball_x, dy = y - ball_y, d2 = dx * dx + dy * dy;
      // The outer three pixels form a dark rim; inside it the brightness falls from 210 at the
      // centre to 156 where d2 reaches 33 * 33 = 1089.
      if (d2 < radius * radius) level = d2 > (radius - 3) * (radius - 3) ? 30 : 210 - static_cast<int>(d2 / 20);
      // Triangular noise of about +-6, new in every frame.
      const uint32_t noise = Hash(index * 0x9E3779B9U ^ (y * kWidth + x));
      // Two bytes sum to 0..510, which the integer division turns into 0..12, hence -6..6.
      level += static_cast<int>((noise & 0xFF) + ((noise >> 8) & 0xFF)) / 40 - 6;
      out[x] = Clamp(level);
    }
  }
  for (uint32_t y = 0; y < kHeight / 2; ++y) {
    const size_t base = size_t(y + pan_y / 2) * (kTexWidth / 2) + pan_x / 2;
    uint8_t* u = picture->u() + size_t{y} * picture->chroma_pitch();
    uint8_t* v = picture->v() + size_t{y} * picture->chroma_pitch();
    for (uint32_t x = 0; x < kWidth / 2; ++x) {
      // A chroma sample covers two by two luma pixels, so its position is doubled to test it
      // against the same circle in luma units.
      const double dx = 2 * x + 1 - ball_x, dy = 2 * y + 1 - ball_y;
      const bool ball = dx * dx + dy * dy < radius * radius;
      u[x] = ball ? 90 : cb_[base + x];
      v[x] = ball ? 200 : cr_[base + x];
    }
  }
}

}  // namespace zvtool
