// The plane records the filters' kernels take instead of long lists of
// pointers and pitches. Pitches are signed, as the kernels step by them in
// both directions; the views own nothing.
#pragma once

#include <cstdint>

namespace TalZorvex {

// Rows rows of Width samples (for a packed picture, Width pixels), row y at
// Data + y * Pitch.
struct PlaneView {
  uint8_t* Data = nullptr;
  int32_t Pitch = 0;
  uint32_t Width = 0;
  uint32_t Rows = 0;
  uint8_t* Row(intptr_t y) const { return Data + y * Pitch; }
};
struct ConstPlaneView {
  const uint8_t* Data = nullptr;
  int32_t Pitch = 0;
  uint32_t Width = 0;
  uint32_t Rows = 0;
  ConstPlaneView() = default;
  constexpr ConstPlaneView(const uint8_t* data, int32_t pitch, uint32_t width, uint32_t rows)
      : Data(data), Pitch(pitch), Width(width), Rows(rows) {}
  constexpr ConstPlaneView(const PlaneView& v) : Data(v.Data), Pitch(v.Pitch), Width(v.Width), Rows(v.Rows) {}
  const uint8_t* Row(intptr_t y) const { return Data + y * Pitch; }
};

// The three planes of a 4:2:0 picture, or of a band of one, from its first
// row: the chroma planes have half the luma's rows and columns and share one
// pitch. The size travels with the call, which applies one size to all its
// pictures. The const twins take the writable records as they are.
struct Yv12Planes {
  uint8_t* Y = nullptr;
  uint8_t* U = nullptr;
  uint8_t* V = nullptr;
  int32_t PitchY = 0;
  int32_t PitchUV = 0;
};
struct ConstYv12Planes {
  const uint8_t* Y = nullptr;
  const uint8_t* U = nullptr;
  const uint8_t* V = nullptr;
  int32_t PitchY = 0;
  int32_t PitchUV = 0;
  ConstYv12Planes() = default;
  constexpr ConstYv12Planes(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t pitchY,
                            int32_t pitchUV)
      : Y(y), U(u), V(v), PitchY(pitchY), PitchUV(pitchUV) {}
  constexpr ConstYv12Planes(const Yv12Planes& p)
      : Y(p.Y), U(p.U), V(p.V), PitchY(p.PitchY), PitchUV(p.PitchUV) {}
};

}  // namespace TalZorvex
