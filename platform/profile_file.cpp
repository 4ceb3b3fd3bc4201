#include "platform/profile_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sync.h"
#include "platform/text.h"

namespace platform {

namespace {

// Whole file into *content; a missing file reads as empty with *exists
// false. False when the file is there but cannot be read.
bool ReadWhole(const std::string& path, std::string* content, bool* exists) {
  content->clear();
  *exists = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  *exists = true;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n > 0) {
      content->append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return i == a.size() && !b[i];
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& s, size_t from, size_t to) {
  while (from < to && Blank(s[from])) ++from;
  while (to > from && Blank(s[to - 1])) --to;
  return s.substr(from, to - from);
}

// One line of a profile, by its place in the text and what it says.
struct Line {
  size_t begin;  // first byte
  size_t end;    // the byte after the line's text (its '\n' or the end)
  enum Kind { kOther, kSection, kKey } kind;
  std::string name;   // section or key name
  size_t valueBegin;  // key lines: the value, untrimmed
};

class LineWalker {
 public:
  explicit LineWalker(const std::string& text) : text_(text) {
    // A UTF-8 byte-order mark is not part of the first line.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
  }
  bool Next(Line* line) {
    if (pos_ >= text_.size()) return false;
    size_t nl = text_.find('\n', pos_);
    if (nl == std::string::npos) nl = text_.size();
    line->begin = pos_;
    line->end = nl;
    line->kind = Line::kOther;
    line->name.clear();
    pos_ = nl + 1;
    size_t b = line->begin;
    while (b < nl && Blank(text_[b])) ++b;
    if (b < nl && text_[b] == '[') {
      const size_t close = text_.find(']', b);
      if (close != std::string::npos && close < nl) {
        line->kind = Line::kSection;
        line->name = Trim(text_, b + 1, close);
      }
    } else if (b < nl && text_[b] != ';') {
      const size_t eq = text_.find('=', b);
      if (eq != std::string::npos && eq < nl) {
        line->kind = Line::kKey;
        line->name = Trim(text_, b, eq);
        line->valueBegin = eq + 1;
      }
    }
    return true;
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

// Finds key in the first section called section. *found tells whether the
// key is there; *keyLine is its line. *sectionFound, *insertAt: where a new
// key of that section goes (after its last key, or after its header).
struct Lookup {
  bool sectionFound = false;
  bool found = false;
  Line keyLine = {};
  size_t insertAt = 0;
};

Lookup Find(const std::string& text, const char* section, const char* key) {
  Lookup r;
  LineWalker walker(text);
  Line line;
  bool inSection = false;
  while (walker.Next(&line)) {
    if (line.kind == Line::kSection) {
      if (r.sectionFound) break;
      inSection = SameName(line.name, section);
      if (inSection) {
        r.sectionFound = true;
        r.insertAt = line.end;
      }
    } else if (inSection && line.kind == Line::kKey) {
      r.insertAt = line.end;
      if (SameName(line.name, key)) {
        r.found = true;
        r.keyLine = line;
        return r;
      }
    }
  }
  return r;
}

// The value without blanks around it and without one pair of enclosing
// quotes.
std::string ValueOf(const std::string& text, const Line& line) {
  std::string v = Trim(text, line.valueBegin, line.end);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

bool FindValue(const std::string& path, const char* section, const char* key,
               std::string* value) {
  if (!section || !key) return false;
  std::string text;
  bool exists;
  if (!ReadWhole(path, &text, &exists) || !exists) return false;
  const Lookup r = Find(text, section, key);
  if (!r.found) return false;
  *value = ValueOf(text, r.keyLine);
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes text to a new file beside path and renames it over path, so that
// the profile is at every moment either the old file or the new one.
bool ReplaceWhole(const std::string& path, const std::string& text, bool exists) {
  static uint32_t serial = 0;
  mode_t mode = 0666;
  struct stat st;
  if (exists && stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  const std::string temp = path + ".tmp-" + std::to_string(getpid()) + "-" +
                           std::to_string(InterlockedIncrement(&serial) - 1);
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text);
  if (ok && exists) ok = fchmod(fd, mode) == 0;
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

std::u16string ReadProfileString(const std::string& path, const char* section, const char* key,
                                 const std::u16string& fallback, size_t maxChars) {
  std::string value;
  std::u16string out = FindValue(path, section, key, &value) ? Utf8ToUtf16(value) : fallback;
  if (out.size() > maxChars) {
    size_t cut = maxChars;
    // Never keep half of a surrogate pair.
    if (cut > 0 && out[cut - 1] >= 0xD800 && out[cut - 1] < 0xDC00) --cut;
    out.resize(cut);
  }
  return out;
}

uint32_t ReadProfileInt(const std::string& path, const char* section, const char* key,
                        uint32_t fallback) {
  std::string value;
  if (!FindValue(path, section, key, &value) || value.empty()) return fallback;
  size_t i = 0;
  const bool negative = value[0] == '-';
  if (negative) ++i;
  uint64_t n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    n = n * 10 + static_cast<uint64_t>(value[i] - '0');
    if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
  }
  const uint32_t v = static_cast<uint32_t>(n);
  return negative ? 0u - v : v;
}

bool WriteProfileString(const std::string& path, const char* section, const char* key,
                        const std::u16string& value) {
  if (path.empty() || !section || !*section || !key || !*key) return false;
  const std::string v = Utf16ToUtf8(value);
  // A line break would end the line and start another entry.
  if (v.find_first_of("\r\n") != std::string::npos) return false;

  std::string text;
  bool exists;
  // A file that is there but cannot be read is never replaced.
  if (!ReadWhole(path, &text, &exists)) return false;
  const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string entry = std::string(key) + "=" + v;
  const Lookup r = Find(text, section, key);
  std::string updated;
  if (r.found) {
    // Keep a '\r' that ends the old line.
    size_t end = r.keyLine.end;
    if (end > r.keyLine.begin && text[end - 1] == '\r') --end;
    if (text.compare(r.keyLine.begin, end - r.keyLine.begin, entry) == 0) return true;
    updated = text.substr(0, r.keyLine.begin) + entry + text.substr(end);
  } else if (r.sectionFound) {
    size_t at = r.insertAt;
    if (at > 0 && text[at - 1] == '\r') --at;
    // insertAt is the end of a line's text: the new line follows it.
    updated = text.substr(0, at) + eol + entry + text.substr(at);
  } else {
    updated = text;
    if (!updated.empty() && updated.back() != '\n') updated += eol;
    updated += "[" + std::string(section) + "]" + eol + entry + eol;
  }
  return ReplaceWhole(path, updated, exists);
}

}  // namespace platform
