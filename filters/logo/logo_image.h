// The built-in logo: 208x80 pixels, BGR24, top row first.
#pragma once

#include <cstdint>

namespace TalZorvex {

constexpr uint32_t LOGO_WIDTH = 208;
constexpr uint32_t LOGO_HEIGHT = 80;
constexpr uint32_t kLogoImagePitch = LOGO_WIDTH * 3;
constexpr uint32_t kLogoImageBytes = kLogoImagePitch * LOGO_HEIGHT;

extern const uint8_t kLogoImage[kLogoImageBytes];

}  // namespace TalZorvex
