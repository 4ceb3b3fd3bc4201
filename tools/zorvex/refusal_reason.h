// Why the capability query refuses a feature, in words: the machine does not
// offer it, or the sibling library it needs is not beside the engine, or is
// there but cannot serve.
#ifndef ZORVEX_TOOL_REFUSAL_REASON_H
#define ZORVEX_TOOL_REFUSAL_REASON_H

#include <stdint.h>

#include <string>

namespace zvtool {

// For a feature that ZorvexGetCaps has just refused.
std::string RefusalReason(uint32_t feature);

}  // namespace zvtool

#endif  // ZORVEX_TOOL_REFUSAL_REASON_H
