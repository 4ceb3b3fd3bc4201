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

// The neighbour bits along an edge of each direction code (0 for any other
// byte), and the offset of each neighbour bit.
extern const uint8_t (&DirectionMaskTable)[256];
struct NeighbourOffset {
  int8_t Dx, Dy;
};
extern const NeighbourOffset NeighbourOffsetTable[8];

}  // namespace TalZorvex
