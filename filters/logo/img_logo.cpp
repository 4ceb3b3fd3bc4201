/*
 * Scales the built-in logo to the picture, keeps it as Y, Cb and Cr planes, and blends those into
 * the source frame in place. Init has to run first: it derives region and scale from the
 * destination size and has BuildFor fill LogoPlanes, LogoWidth and LogoHeight. Process only reads
 * these members while workers draw separate bands, so Init must not run meanwhile.
 */
#include "filters/logo/img_logo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "filters/common/filter_frames.h"
#include "filters/logo/logo_image.h"
#include "filters/logo/logo_picture.h"
#include "platform/memory.h"

namespace TalZorvex {

namespace {

// Full size takes 208 * 80 = 16640 luma bytes plus two chroma planes of 4160, 24960 in all. Init
// caps the scale at 1, so this one allocation fits whatever size BuildFor makes.
constexpr uint32_t kLogoPlaneBytes = LOGO_WIDTH * LOGO_HEIGHT * 3 / 2;
// Logo luma below this is transparent.
constexpr uint8_t kTransparentBelow = 26;
// The logo spans a quarter of the region's width, up to its own size.
constexpr float kWidthShare = 0.25f;

int32_t MakeEven(int32_t v) { return v + (v & 1); }

}  // namespace

CImgLogo::CImgLogo(uint32_t method) : LogoWidth(LOGO_WIDTH), LogoHeight(LOGO_HEIGHT) {
  Method = method;
  LogoPlanes = static_cast<uint8_t*>(platform::AlignedAlloc(kLogoPlaneBytes));
}

CImgLogo::~CImgLogo() { platform::AlignedFree(LogoPlanes); }

bool CImgLogo::BuildFor(float scale) {
  if (!LogoPlanes) return false;
  const uint8_t* picture = kLogoImage;
  uint32_t pitch = kLogoImagePitch;
  uint8_t* resampled = nullptr;
  if (scale == 1.0f) {
    LogoWidth = LOGO_WIDTH;
    LogoHeight = LOGO_HEIGHT;
  } else {
    if (static_cast<float>(LOGO_WIDTH) * scale == static_cast<float>(LogoWidth)) return true;
    // Both sides are made even because a chroma sample covers a 2x2 block. A region 640 wide gives
    // a scale of about 0.769 and a logo of 160 by 62: 80 * 0.769 is 61.5, cut to 61, then rounded
    // up.
    const uint32_t w = (static_cast<uint32_t>(static_cast<float>(LOGO_WIDTH) * scale) + 1) & ~1u;
    const uint32_t h = (static_cast<uint32_t>(static_cast<float>(LOGO_HEIGHT) * scale) + 1) & ~1u;
    resampled = static_cast<uint8_t*>(platform::AlignedAlloc(std::max<size_t>(size_t{w} * h * 3, 1)));
    if (!resampled) {
      // Nothing half-built is ever drawn.
      LogoWidth = LogoHeight = 0;
      return false;
    }
    ResampleBgr24({kLogoImage, static_cast<int32_t>(kLogoImagePitch), LOGO_WIDTH, LOGO_HEIGHT}, scale,
                  {resampled, static_cast<int32_t>(w * 3), w, h});
    LogoWidth = w;
    LogoHeight = h;
    picture = resampled;
    pitch = w * 3;
  }
  // The planes are packed at the current logo size: at 160 by 62, Cb starts at byte 9920 and Cr at
  // 12400. Process computes the same offsets again, so both places must change together.
  const uint32_t lumaBytes = LogoWidth * LogoHeight;
  const int32_t chromaPitch = static_cast<int32_t>(LogoWidth / 2);
  Bgr24ToYv12(picture, static_cast<int32_t>(pitch), LogoWidth, static_cast<int32_t>(LogoHeight),
              {LogoPlanes, LogoPlanes + lumaBytes, LogoPlanes + lumaBytes + lumaBytes / 4,
               static_cast<int32_t>(LogoWidth), chromaPitch});
  platform::AlignedFree(resampled);
  return true;
}

int32_t CImgLogo::Init(const InitParams* params) {
  if (!params) return RESULT_INVALID_ARG;
  // Drawn into the source planes, which go on as this strategy's output.
  OutputPlanes = 0;
  Region = {0, 0, MakeEven(static_cast<int32_t>(params->Destination.Width)),
            MakeEven(static_cast<int32_t>(params->Destination.Height))};
  const float scale = std::min(kWidthShare * static_cast<float>(Region.Right - Region.Left) /
                                   static_cast<float>(LOGO_WIDTH),
                               1.0f);
  // Init succeeds even if the build fails: Process then draws nothing, as either LogoPlanes is
  // null or the logo size is 0.
  if (scale != CachedScale) {
    // A logo that could not be built is tried again at the next Init.
    CachedScale = BuildFor(scale) ? scale : -1.0f;
  }
  Active = 1;
  return RESULT_OK;
}

// The planes and CachedScale stay, so a later Init at the same scale reuses the logo.
int32_t CImgLogo::Uninit() {
  Active = 0;
  return RESULT_OK;
}

// In a 640x480 region a logo 160 wide lands at x = 454 (614.4 - 160, cut) and y = 18 (19.2 cut to
// 19, then made even). Even offsets keep the logo's 2x2 blocks on whole chroma samples of the
// region.
void CImgLogo::Placement(int32_t regionWidth, int32_t regionHeight, int32_t* x, int32_t* y) const {
  *x = static_cast<int32_t>(0.96 * regionWidth - static_cast<double>(LogoWidth)) & ~1;
  *y = static_cast<int32_t>(0.04 * regionHeight) & ~1;
}

int32_t CImgLogo::Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect* srcBand, BandRect*,
                          uint32_t worker) {
  if (!src || !src->Y) return RESULT_INVALID_ARG;
  const FramePlanes frame = {src->Y, src->U, src->V, src->PitchY,
                             src->PitchUV ? src->PitchUV : src->PitchY / 2};
  // Comes before the checks below, so it also runs when there is no logo to draw.
  CompleteDestination(*src, dst, frame, src->Width, src->Height, Method, worker);
  if (!Active || !LogoPlanes || !srcBand) return srcBand ? RESULT_OK : RESULT_INVALID_ARG;

  const int32_t width = static_cast<int32_t>(src->Width);
  const int32_t height = static_cast<int32_t>(src->Height);
  const int32_t rw = Region.Right - Region.Left, rh = Region.Bottom - Region.Top;
  const int32_t xo = (width - rw) / 2, yo = (height - rh) / 2;
  int32_t x, y;
  Placement(rw, rh, &x, &y);
  // Only this band's rows, only inside the frame.
  const BandRows band = ClampBand(srcBand, src->Height);
  const int32_t top = static_cast<int32_t>(band.Top), bottom = static_cast<int32_t>(band.Bottom);
  const int32_t lw = static_cast<int32_t>(LogoWidth), lh = static_cast<int32_t>(LogoHeight);
  const uint8_t* logoY = LogoPlanes;
  const uint8_t* logoCb = LogoPlanes + lw * lh;
  const uint8_t* logoCr = logoCb + lw * lh / 4;
  const int32_t alpha = static_cast<int32_t>(std::lround(Alpha * 10.0f));  // in tenths, exact
  auto blend = [alpha](int32_t logo, int32_t picture) {
    // Alpha 0.3 becomes 3 tenths: logo 200 over picture 100 gives (7 * 200 + 3 * 100) / 10 = 170.
    // The result fits a byte as long as Alpha stays within 0 to 1.
    return static_cast<uint8_t>(((10 - alpha) * logo + alpha * picture) / 10);
  };

  // Clipping is done in logo coordinates: a logo 62 rows high at frame row 18, in a band from 30
  // up to 60, draws its rows 12 to 41.
  const int32_t firstRow = std::max(0, top - (yo + y));
  const int32_t endRow = std::min(lh, bottom - (yo + y));
  const int32_t firstColumn = std::max(0, -(xo + x));
  const int32_t endColumn = std::min(lw, width - (xo + x));
  for (int32_t i = firstRow; i < endRow; ++i) {
    const uint8_t* l = logoY + size_t(i) * lw;
    uint8_t* f = frame.Y + size_t(yo + y + i) * frame.PitchY;
    for (int32_t j = firstColumn; j < endColumn; ++j) {
      if (l[j] >= kTransparentBelow) f[xo + x + j] = blend(l[j], f[xo + x + j]);
    }
  }

  if (!frame.U || !frame.V) return RESULT_OK;
  // A chroma sample blends once, when any luma pixel of its 2x2 logo block
  // is opaque; it is drawn by the band that holds its first luma row.
  const int32_t chromaWidth = width / 2, chromaHeight = height / 2;
  const int32_t cx0 = xo / 2 + x / 2, cy0 = yo / 2 + y / 2;
  for (int32_t bi = 0; bi < lh / 2; ++bi) {
    const int32_t cy = cy0 + bi;
    // With bands split at luma row 31, chroma row 15 (luma 30 and 31) goes to the upper band
    // alone; drawing it in both would blend the logo twice.
    if (cy < 0 || cy >= chromaHeight || 2 * cy < top || 2 * cy >= bottom) continue;
    const uint8_t* l0 = logoY + size_t(2 * bi) * lw;
    const uint8_t* l1 = l0 + lw;
    uint8_t* u = frame.U + size_t(cy) * frame.PitchUV;
    uint8_t* v = frame.V + size_t(cy) * frame.PitchUV;
    for (int32_t bj = std::max(0, -cx0); bj < lw / 2 && cx0 + bj < chromaWidth; ++bj) {
      const int32_t j = 2 * bj;
      if (std::max({l0[j], l0[j + 1], l1[j], l1[j + 1]}) < kTransparentBelow) continue;
      const size_t at = size_t(bi) * (lw / 2) + bj;
      u[cx0 + bj] = blend(logoCb[at], u[cx0 + bj]);
      v[cx0 + bj] = blend(logoCr[at], v[cx0 + bj]);
    }
  }
  return RESULT_OK;
}

}  // namespace TalZorvex
