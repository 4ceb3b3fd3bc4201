/*
 * Supplies the base behaviour a filter inherits: level and extra value are stored and reported,
 * the valid area is the whole destination, and the remaining calls succeed without doing anything.
 */
#include "chain/strategy.h"

namespace TalZorvex {

int32_t IStrategy::SetParam(const ParamRecord* record) {
  if (!record) return RESULT_OK;
  // A field whose mask bit is clear keeps its earlier value.
  if (record->Mask & PARAM_MASK_LEVEL) Level = record->Level;
  if (record->Mask & PARAM_MASK_EXTRA) Extra = record->Extra;
  return RESULT_OK;
}

int32_t IStrategy::GetParam(ParamRecord* out) {
  if (!out) return RESULT_OK;
  out->Mask = PARAM_MASK_ENABLED | PARAM_MASK_LEVEL | PARAM_MASK_EXTRA;
  out->Enabled = Enabled;
  out->Level = Level;
  out->Extra = Extra;
  return RESULT_OK;
}

int32_t IStrategy::Reset() { return RESULT_OK; }

int32_t IStrategy::Notify(uint32_t, void*) { return RESULT_OK; }

int32_t IStrategy::GetSourceFrame(FormatDesc*, PlaneSet*, uint32_t) { return RESULT_OK; }

int32_t IStrategy::GetInfo(const InitParams* params, ValidRect* out) {
  // Unlike in the parameter calls above, a null pointer is a failure here.
  if (!params || !out) return RESULT_FAILED;
  out->Top = 0;
  out->Left = 0;
  out->Bottom = params->Destination.Height;
  out->Right = params->Destination.Width;
  return RESULT_OK;
}

}  // namespace TalZorvex
