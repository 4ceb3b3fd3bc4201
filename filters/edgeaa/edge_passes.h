// The tables of edge anti-aliasing. Its two passes over a worker's band
// (edge_rows.h) are the direction pass, which gives every pixel one of
// eight direction codes (a bit each) or 0, and the smoothing pass, which
// confirms the codes and averages each edge pixel with its neighbours along
// the edge.
#pragma once

#include <cstdint>


namespace TalZorvex {

constexpr uint32_t kDirectionTableSide = 512;
constexpr uint8_t kNonEdge = 0xff;

// Fills the 512 x 512 table of direction codes indexed by the quantised
// vertical (row) and horizontal (column) gradient, 255 standing for 0.
void BuildDirectionTable(uint8_t* table);

// The eight neighbours of a pixel, a bit each, in the order of
// NeighbourOffsetTable (rows grow downwards). The widening's link maps hold
// these bits too: the neighbours a pixel is linked to.
enum : uint8_t {
  NEIGHBOUR_DOWN_RIGHT = 0x01,
  NEIGHBOUR_DOWN = 0x02,
  NEIGHBOUR_DOWN_LEFT = 0x04,
  NEIGHBOUR_RIGHT = 0x08,
  NEIGHBOUR_LEFT = 0x10,
  NEIGHBOUR_UP_RIGHT = 0x20,
  NEIGHBOUR_UP = 0x40,
  NEIGHBOUR_UP_LEFT = 0x80,
};
// The direction codes between the horizontal, vertical and diagonal ones
// (2, 8, 32, 128): their edges run through four neighbours, the others' two.
constexpr uint8_t kInBetweenDirections = 0xaa;

// The neighbour bits along an edge of each direction code (0 for any other
// byte), and the offset of each neighbour bit.
extern const uint8_t (&DirectionMaskTable)[256];
struct NeighbourOffset {
  int8_t Dx, Dy;
};
extern const NeighbourOffset NeighbourOffsetTable[8];

}  // namespace TalZorvex
