// The RGB rows of the format grid for the RGB-source tests: which cell is
// which entry, its destination planes, and what a conversion writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "pixconv/pixconv_check.h"

namespace rgb_source_check {

using pixconv_check::GuardedPlane;
using pixconv_check::Sealed;

constexpr const char* kRowNames[] = {"RGB32", "RGB24", "RGB565", "RGB555"};
constexpr uint32_t kRowBytesPerPixel[] = {4, 3, 2, 2};
constexpr const char* kColumnNames[] = {"PLANAR420", "YUY2",  "YVYU",   "UYVY",  "VYUY",
                                        "RGB32",     "RGB24", "RGB565", "RGB555"};
constexpr uint32_t kColumnBytesPerPixel[] = {1, 2, 2, 2, 2, 4, 3, 2, 2};

enum class Dst { kPlanar420, kPacked422, kRgb };

// One cell of the RGB rows of the grid: row 0..3 (RGB32, RGB24, RGB565,
// RGB555), column 0..8 (PLANAR420 ... RGB555).
struct Cell {
  uint32_t row;
  uint32_t column;

  PixelConvIndex Entry() const { return static_cast<PixelConvIndex>(57 + 9 * row + column); }
  Dst Kind() const {
    return column == 0 ? Dst::kPlanar420 : column <= 4 ? Dst::kPacked422 : Dst::kRgb;
  }
  uint32_t SrcBytes() const { return kRowBytesPerPixel[row]; }
  std::string Name() const { return std::string(kRowNames[row]) + "_TO_" + kColumnNames[column]; }
};

// Every cell but the same-format diagonal.
inline std::vector<Cell> AllCells() {
  std::vector<Cell> cells;
  for (uint32_t row = 0; row < 4; ++row)
    for (uint32_t column = 0; column < 9; ++column)
      if (column != 5 + row) cells.push_back({row, column});
  return cells;
}

// The destination planes of a conversion (U and V, which share one stride,
// for Planar420 only), `pad` spare bytes after each row.
struct Output {
  Output(const Cell& cell, uint32_t width, uint32_t rows, uint32_t pad)
      : y(width * kColumnBytesPerPixel[cell.column], rows,
          static_cast<int32_t>(std::max(1u, width * kColumnBytesPerPixel[cell.column] + pad))),
        u(Chroma(cell, width), Chroma(cell, rows), static_cast<int32_t>(width / 2 + pad / 2 + 1)),
        v(Chroma(cell, width), Chroma(cell, rows), u.Stride()) {}

  void Fill(uint8_t value) {
    y.Fill(value);
    u.Fill(value);
    v.Fill(value);
  }
  void Randomize(pixconv_check::Rng& rng) {
    y.Randomize(rng);
    u.Randomize(rng);
    v.Randomize(rng);
  }
  void CopyFrom(const Output& o) {
    y.CopyFrom(o.y);
    u.CopyFrom(o.u);
    v.CopyFrom(o.v);
  }
  std::string Diff(const Output& o) const {
    for (auto [mine, theirs, name] :
         {std::tuple{&y, &o.y, "Y"}, std::tuple{&u, &o.u, "U"}, std::tuple{&v, &o.v, "V"}}) {
      const std::string d = mine->Diff(*theirs);
      if (!d.empty()) return std::string(name) + ": " + d;
    }
    return "";
  }

  GuardedPlane y, u, v;

 private:
  static uint32_t Chroma(const Cell& cell, uint32_t n) {
    return cell.Kind() == Dst::kPlanar420 ? n / 2 : 0;
  }
};

// Runs the cell's Plain kernel of `table`, every plane sealed.
inline void ConvertCell(const PixelConvPair* table, const Cell& cell, Output& out,
                        const GuardedPlane& src, uint32_t width, int32_t height) {
  const PixelConvPair& pair = table[cell.Entry()];
  Sealed sealed({&src, &out.y, &out.u, &out.v});
  if (cell.Kind() == Dst::kPlanar420) {
    pair.PlainAs<PackedToPlanarFn>()(out.y.Row0(), out.u.Row0(), out.v.Row0(), out.y.Stride(),
                                     out.u.Stride(), src.Row0(), src.Stride(), width, height);
  } else {
    pair.PlainAs<PackedToPackedFn>()(out.y.Row0(), out.y.Stride(), src.Row0(), src.Stride(), width,
                                     height);
  }
}

// Bytes [0, bytes) of each destination row [0, rows) a conversion writes.
struct Written {
  uint32_t lumaBytes, lumaRows, chromaBytes, chromaRows;
};
inline Written WrittenBy(const Cell& cell, uint32_t width, uint32_t rows) {
  switch (cell.Kind()) {
    case Dst::kPlanar420:
      if (width < 2 || rows < 2) return {0, 0, 0, 0};
      return {width & ~1u, rows & ~1u, width / 2, rows / 2};
    case Dst::kPacked422:
      return {4 * (width / 2), rows, 0, 0};
    default:
      return {width * kColumnBytesPerPixel[cell.column], rows, 0, 0};
  }
}

// Bytes [0, bytes) of rows [0, rows), row after row.
inline std::vector<uint8_t> Bytes(const GuardedPlane& p, uint32_t bytes, uint32_t rows) {
  std::vector<uint8_t> out;
  for (uint32_t r = 0; r < rows; ++r) out.insert(out.end(), p.Row(r), p.Row(r) + bytes);
  return out;
}

// Where p differs from `fill` outside bytes [0, bytes) of rows [0, rows),
// guards and padding included; "" when nowhere.
inline std::string OutsideDiff(const GuardedPlane& p, uint32_t bytes, uint32_t rows, uint8_t fill) {
  GuardedPlane expect(p.RowBytes(), p.Rows(), p.Stride());
  expect.Fill(fill);
  for (uint32_t r = 0; r < rows; ++r) std::memcpy(expect.Row(r), p.Row(r), bytes);
  return p.Diff(expect);
}

// dst's rows are src's in the opposite order.
inline void FlipRows(GuardedPlane& dst, const GuardedPlane& src) {
  for (uint32_t r = 0; r < src.Rows(); ++r)
    std::memcpy(dst.Row(r), src.Row(src.Rows() - 1 - r), src.RowBytes());
}

}  // namespace rgb_source_check
