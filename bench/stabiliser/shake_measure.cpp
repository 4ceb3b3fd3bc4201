// The measuring side of the stabilisers' comparison (compare_stabilisers.sh):
//   shake_measure make random|handheld W H FRAMES OUT.y4m PATH.txt
//     writes a shaky clip: crops of a textured still along a slow pan plus
//     jitter in [-6, 6] (independent per frame, or a hand-held shake), and
//     the camera's position per frame;
//   shake_measure measure PATH.txt LEFT TOP NAME=FILE.y4m:SECONDS ...
//     registers every frame of each output against the still to find where
//     it shows the scene, and prints one table row per output: its residual
//     jitter against the known pan, its steadiness between frames (ITF over
//     the area inside LEFT and TOP margins) and its frames per second.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stabiliser/shaky_clip.h"

namespace {

using TalZorvex::Frame;
using TalZorvex::Jitter;
using TalZorvex::Still;

constexpr int kMargin = 64;      // still border around the camera path
constexpr int kSearch = 48;      // registration range around the known position
constexpr uint32_t kSeed = 2026;

struct PathFile {
  int w = 0, h = 0, stillW = 0, stillH = 0;
  std::vector<int> x, y;          // the camera's crop position per frame
  std::vector<double> panX, panY; // the intended, smooth part of it
};

void Pan(int n, double* x, double* y) {
  *x = kMargin + n * 0.5;
  *y = kMargin + n * 0.2;
}

bool WriteY4m(FILE* f, const Frame& frame) {
  fputs("FRAME\n", f);
  return fwrite(frame.Y.data(), 1, frame.Y.size(), f) == frame.Y.size() &&
         fwrite(frame.U.data(), 1, frame.U.size(), f) == frame.U.size() &&
         fwrite(frame.V.data(), 1, frame.V.size(), f) == frame.V.size();
}

int Make(const std::string& kind, int w, int h, int frames, const char* out, const char* pathName) {
  const int stillW = w + 2 * kMargin + frames / 2 + 8, stillH = h + 2 * kMargin + frames / 5 + 8;
  const Still still(stillW, stillH, kSeed);
  FILE* f = fopen(out, "wb");
  FILE* p = fopen(pathName, "w");
  if (!f || !p) return 1;
  fprintf(f, "YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n", w, h);
  fprintf(p, "%d %d %d %d %d\n", w, h, stillW, stillH, frames);
  Frame frame(w, h);
  uint32_t s = 12345;
  for (int n = 0; n < frames; ++n) {
    int jx = int((s = s * 1103515245u + 12345u) >> 16) % 13 - 6;
    int jy = int((s = s * 1103515245u + 12345u) >> 16) % 13 - 6;
    if (kind == "handheld") {
      jx = int(std::lround(3 * std::sin(n * 0.698) + 3 * std::sin(n * 0.483 + 1)));
      jy = int(std::lround(3 * std::sin(n * 0.483 + 2) + 3 * std::sin(n * 0.698 + 0.5)));
    }
    double px, py;
    Pan(n, &px, &py);
    const int x = int(std::lround(px)) + jx, y = int(std::lround(py)) + jy;
    frame.Crop(still, x, y);
    if (!WriteY4m(f, frame)) return 1;
    fprintf(p, "%d %d\n", x, y);
  }
  return fclose(f) | fclose(p);
}

bool ReadPath(const char* name, PathFile* path) {
  FILE* f = fopen(name, "r");
  int frames = 0;
  if (!f || fscanf(f, "%d %d %d %d %d", &path->w, &path->h, &path->stillW, &path->stillH, &frames) != 5) return false;
  for (int n = 0; n < frames; ++n) {
    int x, y;
    if (fscanf(f, "%d %d", &x, &y) != 2) return false;
    double px, py;
    Pan(n, &px, &py);
    path->x.push_back(x);
    path->y.push_back(y);
    path->panX.push_back(px);
    path->panY.push_back(py);
  }
  fclose(f);
  return true;
}

// The luma planes of a 4:2:0 Y4M stream.
bool ReadLuma(const char* name, int w, int h, std::vector<std::vector<uint8_t>>* frames) {
  FILE* f = fopen(name, "rb");
  if (!f) return false;
  char line[512];
  if (!fgets(line, sizeof line, f) || strncmp(line, "YUV4MPEG2 ", 10) != 0) return false;
  int fw = 0, fh = 0;
  for (char* t = strtok(line + 10, " \n"); t; t = strtok(nullptr, " \n")) {
    if (t[0] == 'W') fw = atoi(t + 1);
    if (t[0] == 'H') fh = atoi(t + 1);
  }
  if (fw != w || fh != h) return false;
  std::vector<uint8_t> chroma(size_t(w) * h / 2);
  while (fgets(line, sizeof line, f) && strncmp(line, "FRAME", 5) == 0) {
    std::vector<uint8_t> y(size_t(w) * h);
    if (fread(y.data(), 1, y.size(), f) != y.size() || fread(chroma.data(), 1, chroma.size(), f) != chroma.size())
      break;
    frames->push_back(std::move(y));
  }
  fclose(f);
  return true;
}

// The sum of absolute differences of the frame's centre half against the
// still at (qx, qy), sampling every step-th pixel.
uint64_t Sad(const std::vector<uint8_t>& luma, int w, int h, const Still& still, int qx, int qy, int step) {
  uint64_t sum = 0;
  for (int y = h / 4; y < 3 * h / 4; y += step) {
    const uint8_t* a = &luma[size_t(y) * w];
    const uint8_t* b = &still.Pixels[size_t(qy + y) * still.W + qx];
    for (int x = w / 4; x < 3 * w / 4; x += step) sum += std::abs(int(a[x]) - int(b[x]));
  }
  return sum;
}

// Where the frame shows the scene, as an offset from the camera's position:
// a coarse search on a sparse grid, then every pixel near its best, and a
// parabola through the best's neighbours for the fraction.
struct Offset {
  int dx, dy;
  double fx, fy;
};
Offset Register(const std::vector<uint8_t>& luma, int w, int h, const Still& still, int px, int py) {
  uint64_t best = UINT64_MAX;
  int bx = 0, by = 0;
  for (int dy = -kSearch; dy <= kSearch; dy += 2)
    for (int dx = -kSearch; dx <= kSearch; dx += 2) {
      const uint64_t s = Sad(luma, w, h, still, px + dx, py + dy, 4);
      if (s < best) best = s, bx = dx, by = dy;
    }
  uint64_t fine[7][7];
  best = UINT64_MAX;
  int cx = bx, cy = by;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      fine[dy + 3][dx + 3] = Sad(luma, w, h, still, px + bx + dx, py + by + dy, 1);
      if (fine[dy + 3][dx + 3] < best) best = fine[dy + 3][dx + 3], cx = bx + dx, cy = by + dy;
    }
  auto vertex = [](double l, double c, double r) {
    const double d = l - 2 * c + r;
    return d > 0 ? 0.5 * (l - r) / d : 0.0;
  };
  const int ix = cx - bx + 3, iy = cy - by + 3;
  Offset o{cx, cy, double(cx), double(cy)};
  if (ix > 0 && ix < 6) o.fx += vertex(double(fine[iy][ix - 1]), double(best), double(fine[iy][ix + 1]));
  if (iy > 0 && iy < 6) o.fy += vertex(double(fine[iy - 1][ix]), double(best), double(fine[iy + 1][ix]));
  return o;
}

// The RMS of the frame-to-frame step of a path relative to the pan, over
// its first frames (a stabiliser's last ones may be left unsmoothed).
double StepError(const std::vector<double>& p, size_t frames) {
  double sum = 0;
  frames = std::min(frames, p.size());
  for (size_t i = 1; i < frames; ++i) sum += (p[i] - p[i - 1]) * (p[i] - p[i - 1]);
  return frames > 1 ? std::sqrt(sum / double(frames - 1)) : 0;
}

// Mean PSNR of consecutive frames inside the margins, an identical pair
// counted as 99 dB; and the number of identical pairs (a whole-pixel shift
// of an exact crop shows the very same pixels again).
double Itf(const std::vector<std::vector<uint8_t>>& frames, int w, int h, int left, int top, int* identical) {
  double sum = 0;
  int count = 0;
  *identical = 0;
  for (size_t n = 1; n < frames.size(); ++n) {
    double se = 0;
    for (int y = top; y < h - top; ++y)
      for (int x = left; x < w - left; ++x) {
        const int d = int(frames[n][size_t(y) * w + x]) - int(frames[n - 1][size_t(y) * w + x]);
        se += d * d;
      }
    const double mse = se / (double(w - 2 * left) * (h - 2 * top));
    sum += mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    *identical += mse == 0;
    ++count;
  }
  return count ? sum / count : 0;
}

int Measure(int argc, char** argv) {
  PathFile path;
  if (!ReadPath(argv[2], &path)) {
    fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  const int left = atoi(argv[3]), top = atoi(argv[4]);
  const Still still(path.stillW, path.stillH, kSeed);
  printf("| %-26s | jitter px | sub-px jitter | step px | step px, last 2 out | ITF dB | identical pairs | fps |\n",
         "output");
  printf("|---|---|---|---|---|---|---|---|\n");
  for (int i = 5; i < argc; ++i) {
    const std::string spec = argv[i];
    const size_t eq = spec.find('='), colon = spec.rfind(':');
    if (eq == std::string::npos || colon == std::string::npos || colon < eq) return 2;
    const std::string name = spec.substr(0, eq), file = spec.substr(eq + 1, colon - eq - 1);
    const double seconds = atof(spec.c_str() + colon + 1);
    std::vector<std::vector<uint8_t>> frames;
    if (!ReadLuma(file.c_str(), path.w, path.h, &frames) || frames.size() != path.x.size()) {
      fprintf(stderr, "%s: not %zu frames of %dx%d\n", file.c_str(), path.x.size(), path.w, path.h);
      return 1;
    }
    std::vector<double> sx, sy, fx, fy;
    for (size_t n = 0; n < frames.size(); ++n) {
      const Offset o = Register(frames[n], path.w, path.h, still, path.x[n], path.y[n]);
      sx.push_back(path.x[n] + o.dx - path.panX[n]);
      sy.push_back(path.y[n] + o.dy - path.panY[n]);
      fx.push_back(path.x[n] + o.fx - path.panX[n]);
      fy.push_back(path.y[n] + o.fy - path.panY[n]);
    }
    // SHAKE_TRACK=DIR keeps each output's track for a closer look.
    if (const char* dir = getenv("SHAKE_TRACK")) {
      if (FILE* t = fopen((std::string(dir) + "/" + name + ".track").c_str(), "w")) {
        for (size_t n = 0; n < frames.size(); ++n)
          fprintf(t, "%zu %d %d %.2f %.2f\n", n, path.x[n], path.y[n], sx[n], sy[n]);
        fclose(t);
      }
    }
    char fps[32] = "-";
    if (seconds > 0) snprintf(fps, sizeof fps, "%.1f", double(frames.size()) / seconds);
    int identical = 0;
    const double itf = Itf(frames, path.w, path.h, left, top, &identical);
    const size_t all = frames.size();
    printf("| %-26s | %.3f | %.3f | %.3f | %.3f | %.2f | %d | %s |\n", name.c_str(),
           std::hypot(Jitter(sx), Jitter(sy)), std::hypot(Jitter(fx), Jitter(fy)),
           std::hypot(StepError(sx, all), StepError(sy, all)),
           std::hypot(StepError(sx, all - 2), StepError(sy, all - 2)), itf, identical, fps);
    fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && strcmp(argv[1], "make") == 0)
    return Make(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), argv[6], argv[7]);
  if (argc >= 6 && strcmp(argv[1], "measure") == 0) return Measure(argc, argv);
  fprintf(stderr,
          "usage: shake_measure make random|handheld W H FRAMES OUT.y4m PATH.txt\n"
          "       shake_measure measure PATH.txt LEFT TOP NAME=FILE.y4m:SECONDS ...\n");
  return 2;
}
