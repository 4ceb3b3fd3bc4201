// INI profile files with the semantics of private-profile calls: [section]
// lines and key=value lines, names compared without regard to ASCII case,
// blanks around names and values ignored, ';' starting a comment line.
// Paths and texts are UTF-8; the file is UTF-8 (a leading byte-order mark is
// skipped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The value of key in section, without enclosing quotes, cut to maxChars
// UTF-16 characters; fallback when the file, the section or the key is
// missing.
std::u16string ReadProfileString(const std::string& path, const char* section, const char* key,
                                 const std::u16string& fallback, size_t maxChars);

// The value as a decimal number (an optional '-', then digits; reading stops
// at the first other character, a value with no digits reads as 0, a value
// beyond 32 bits as 0xFFFFFFFF), fallback when the key is missing.
uint32_t ReadProfileInt(const std::string& path, const char* section, const char* key,
                        uint32_t fallback);

// Creates or replaces key in section (creating the file and the section when
// missing) and keeps every other line of the file as it was. The new file
// replaces the old one whole, so a reader, or another writer at the same
// time, never sees a half-written file. False when it could not be written.
bool WriteProfileString(const std::string& path, const char* section, const char* key,
                        const std::u16string& value);

}  // namespace platform
