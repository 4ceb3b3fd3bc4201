// Reference-counted root of the engine's objects.
#pragma once

#include <cstdint>

namespace TalZorvex {

class CTalUnknown {
 public:
  CTalUnknown() = default;
  CTalUnknown(const CTalUnknown&) = delete;
  CTalUnknown& operator=(const CTalUnknown&) = delete;
  virtual ~CTalUnknown() = default;

  // Both return the count after the change, at least 1; the Release that
  // reaches 0 destroys the object and returns 0.
  virtual uint32_t AddRef();
  virtual uint32_t Release();

  uint32_t RefCount = 1;
};

}  // namespace TalZorvex
