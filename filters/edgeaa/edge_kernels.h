// The row kernels of the two edge passes and the drivers that walk a band
// with them. The portable kernels define every result; the SSE2 kernels
// (sse2/) give the same bytes, running the portable spans on the columns
// where a neighbour lies outside the picture and on the ragged tail.
#pragma once

#include <cstdint>

#include "filters/edgeaa/edge_rows.h"

namespace TalZorvex {

// The work rows one row's gradients come from: the [1 2 1] sums of the rows
// above and below it, the left-minus-right differences of the rows above,
// at and below it.
struct GradientRows {
  const int16_t* SumAbove;
  const int16_t* SumBelow;
  const int16_t* DiffAbove;
  const int16_t* DiffAt;
  const int16_t* DiffBelow;
};

// One kernel set per tier; each kernel handles one full row of w pixels.
struct EdgeRowKernels {
  // The [1 2 1] sum and the left-minus-right difference of one row.
  void (*HorizontalStep)(const uint8_t* p, uint32_t w, int16_t* sum, int16_t* diff);
  // The codes of one row from its work rows.
  void (*Gradient)(const GradientRows& rows, uint32_t w, const uint8_t* table, uint8_t* out);
  // The vote of one row (its 3x3 windows' commonest code, and the weights),
  // from the code rows above, at and below it.
  void (*Vote)(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t w, uint8_t* weight,
               uint8_t* vote);
  // The continuity of one row (a voted code stays where a neighbour along
  // its edge voted too), from the vote rows above, at and below it.
  void (*Continuity)(const uint8_t* voteUp, const uint8_t* vote, const uint8_t* voteDown, uint32_t w,
                     uint8_t* code, uint8_t* weight);
  // The widening over the band's window.
  void (*Widening)(const EdgeSmoothArgs& a);
  // The smoothing of one row along its edges; s is the source row, its
  // neighbours pitch away.
  void (*Smooth)(const uint8_t* s, intptr_t pitch, uint32_t w, const uint8_t* code, const uint8_t* weight,
                 uint8_t* d);
};

extern const EdgeRowKernels kEdgeRowKernels_C;
extern const EdgeRowKernels kEdgeRowKernels_SSE2;

void RunEdgeDirection(const EdgeDirectionArgs& args, const EdgeRowKernels& k);
void RunEdgeSmooth(const EdgeSmoothArgs& args, const EdgeRowKernels& k);

// The portable rules on the columns from .. to - 1 of a row.
void HorizontalStepSpan_C(const uint8_t* p, uint32_t w, int16_t* sum, int16_t* diff, uint32_t from,
                          uint32_t to);
void GradientSpan_C(const GradientRows& rows, const uint8_t* table, uint8_t* out, uint32_t from, uint32_t to);
void VoteSpan_C(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t w, uint8_t* weight,
                uint8_t* vote, uint32_t from, uint32_t to);
void ContinuitySpan_C(const uint8_t* voteUp, const uint8_t* vote, const uint8_t* voteDown, uint32_t w,
                      uint8_t* code, uint8_t* weight, uint32_t from, uint32_t to);
void SmoothSpan_C(const uint8_t* s, intptr_t pitch, uint32_t w, const uint8_t* code, const uint8_t* weight,
                  uint8_t* d, uint32_t from, uint32_t to);

}  // namespace TalZorvex
