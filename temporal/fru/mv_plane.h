// The picture containers and the block cost of the frame-rate up-converter's
// motion machinery: padded planes, the three planes of a picture at one
// scale with its block grid and two vector fields, a picture at full and at
// half size, and the sum of absolute differences that every search uses.
#pragma once

#include <cstdint>

namespace TalZorvex {

// The cost that stands for no match: a block that leaves the picture, a cost
// over its limit, or nothing found yet. Larger than any real block cost.
constexpr uint32_t MV_NO_MATCH = 0xFFFFFF;

// A block cost limit that no real cost reaches: the cost is only wanted.
constexpr uint32_t MV_NO_LIMIT = 0x7FFFFFFF;

// MVBlockRecord.Flags bits.
constexpr uint16_t MV_FLAG_CELL_FINAL = 0x01; // this cell's vector is final: no smaller search
constexpr uint16_t MV_FLAG_FINAL = 0x41;      // the vector is final for every cell it covers
constexpr uint16_t MV_FLAG_CHECKED = 0x10;    // confirmed or replaced by the other direction
constexpr uint16_t MV_FLAG_LARGE_MOVE = 0x20; // a component beyond +-4
constexpr uint16_t MV_FLAG_STATIC = 0x80;     // a settled zero pair that matches closer than 1 per pixel
constexpr uint16_t MV_FLAG_STATIC_MARKS = 0x84; // the bits a static pair gets; only MV_FLAG_STATIC is read

// One grid cell of a vector field.
struct MVBlockRecord {
  int16_t MvX;       // whole pixels of the frame's scale, from the block to its match
  int16_t MvY;
  uint32_t Sad;      // match cost of the whole searched block
  uint32_t CellSad;  // Sad scaled to one grid cell
  uint16_t Size;     // cell width in the low byte, height in the high byte
  uint16_t Flags;

  int32_t CellWidth() const { return Size & 0xFF; }
  int32_t CellHeight() const { return Size >> 8; }
};
static_assert(sizeof(MVBlockRecord) == 16, "a vector-field record is 16 bytes");

// One 8-bit plane inside a buffer whose border replicates the edge pixels, so
// that blocks may reach a little outside the picture.
struct MVPlane {
  uint8_t* Buffer = nullptr;  // Pitch x PaddedHeight bytes
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Pitch = 0;          // Width + 2 * PadX
  int32_t PaddedHeight = 0;   // Height + 2 * PadY
  int32_t PadX = 0;
  int32_t PadY = 0;
  int32_t Origin = 0;         // offset of pixel (0, 0): Pitch * PadY + PadX

  MVPlane() = default;
  MVPlane(const MVPlane&) = delete;
  MVPlane& operator=(const MVPlane&) = delete;
  ~MVPlane() { Free(); }

  // Sets the geometry and allocates a zeroed buffer; false when it cannot.
  bool Allocate(int32_t width, int32_t height, int32_t padX, int32_t padY);
  void Free();

  uint8_t* At(int32_t x, int32_t y) { return Buffer + Origin + y * Pitch + x; }
  const uint8_t* At(int32_t x, int32_t y) const { return Buffer + Origin + y * Pitch + x; }

  // Copies Height rows of Width bytes into the picture, then fills the border.
  void Load(const uint8_t* src, int32_t srcPitch);
  // Fills the border from the picture's edge pixels: corners, rows above and
  // below, then the columns left and right of every picture row.
  void PadEdges();
  // Every pixel of this plane becomes the rounded mean of its 2x2 block of
  // src, then the border is filled. src is at least twice this plane's size.
  void Downsample2x_SSE2(const MVPlane& src);
  void Downsample2x_C(const MVPlane& src);
};

// The three planes of a picture at one scale, its block grid and its two
// vector fields.
struct MVFrame {
  MVPlane PlaneY;
  MVPlane PlaneU;  // half width, height and pads (signed divisions)
  MVPlane PlaneV;
  MVBlockRecord* Forward = nullptr;   // vectors into the next frame
  MVBlockRecord* Backward = nullptr;  // vectors into the previous frame
  uint8_t ForwardValid = 0;  // Forward holds a field estimated since the last load
  uint8_t BackwardValid = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t PaddedWidth = 0;
  int32_t PaddedHeight = 0;
  int32_t PadX = 0;
  int32_t PadY = 0;
  int32_t BlockCount = 0;
  int32_t BlockCols = 0;  // ceil(Width / block size)
  int32_t BlockRows = 0;
  int32_t Range = 0;      // vectors with a component of magnitude Range or more are not tried
  uint8_t ChromaMatch = 0;  // the block cost adds the chroma costs

  MVFrame() = default;
  MVFrame(const MVFrame&) = delete;
  MVFrame& operator=(const MVFrame&) = delete;
  ~MVFrame() { Free(); }

  // Allocates the planes and both fields, zero-filled; false when it cannot.
  bool Allocate(int32_t blockSize, int32_t width, int32_t height, int32_t padX, int32_t padY,
                int32_t range);
  void Free();
};

// A picture at full and at half size.
struct MVPyramid {
  static constexpr int32_t kLevelCount = 2;

  int32_t LevelCount = kLevelCount;
  MVFrame* Levels[kLevelCount] = {};  // level k is (Width / 2^k) x (Height / 2^k)
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t PadX = 0;
  int32_t PadY = 0;
  MVFrame* Full = nullptr;  // Levels[0]

  MVPyramid() = default;
  MVPyramid(const MVPyramid&) = delete;
  MVPyramid& operator=(const MVPyramid&) = delete;
  ~MVPyramid() { Free(); }

  // Builds every level with the same pads, block size and range; false when
  // an allocation fails (what was built is freed).
  bool Allocate(int32_t width, int32_t height, int32_t padX, int32_t blockSize, int32_t range,
                int32_t padY);
  void Free();

  // Loads a picture into level 0, builds the coarser levels from it and
  // clears every level's valid marks.
  void Load(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t lumaPitch,
            int32_t chromaPitch);
};

// A block of one plane and the plane it is matched against: the Width x
// Height block at (X, Y) of Plane against a displaced block of Other. The
// two planes of a pair have equal geometry, and both blocks are read at
// Plane's pitch.
struct BlockSadArgs {
  const MVPlane* Plane;
  const MVPlane* Other;
  int32_t X, Y;
  int32_t Width, Height;
};

// The sum of absolute differences between the block and the block at
// (X + dx, Y + dy) of Other. Height 16 and 8 take the SIMD kernels (width
// and limit unused); height 32 samples a checkerboard and doubles the sum,
// ending with MV_NO_MATCH once a row leaves the running sum at or above the
// limit; any other height sums Width x Height pixels.
uint32_t BlockSad(const BlockSadArgs& block, int32_t dx, int32_t dy, uint32_t limit);

// A block of one frame and the frame it is matched against: the Width x
// Height block at (X, Y) of Frame against a displaced block of Other. Both
// blocks must lie inside Bounds's picture, and Bounds's ChromaMatch decides
// whether the chroma costs count; every caller passes Frame as Bounds.
struct BlockMatchArgs {
  const MVFrame* Bounds;
  const MVFrame* Frame;
  const MVFrame* Other;
  int32_t X, Y;
  int32_t Width, Height;
};

// The cost of matching the block against the one at (X + dx, Y + dy) of
// Other: MV_NO_MATCH when either block leaves the bounds frame's picture or
// the cost passes the limit; with the bounds frame's ChromaMatch set, the
// luma cost plus twice each chroma cost at half the coordinates. *cost
// receives the cost summed so far.
uint32_t BlockMatchCost(const BlockMatchArgs& block, int32_t dx, int32_t dy, uint32_t* cost,
                        uint32_t limit);

}  // namespace TalZorvex
