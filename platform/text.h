// UTF-8 and UTF-16 text, the two encodings that meet at the system's edges.
#pragma once

#include <string>

namespace platform {

std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace platform
