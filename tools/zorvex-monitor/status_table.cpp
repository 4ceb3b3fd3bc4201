#include "status_table.h"

#include <algorithm>
#include <cstdio>

namespace monitor {

namespace {

uint16_t Get16(const uint8_t* b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Characters that reorder the text around them on screen: the bidirectional
// embeddings, overrides and isolates, and the direction marks.
bool ReordersText(uint32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F || c == 0x061C;
}

// The UTF-16LE text from at up to its terminator or end, as UTF-8; control
// characters and those that reorder text become '?', so that no text can
// move the terminal's cursor or make the table read otherwise than it is.
std::string Text(const uint8_t* b, size_t at, size_t end) {
  std::string out;
  for (; at + 1 < end; at += 2) {
    uint32_t code_point = Get16(b, at);
    if (code_point == 0) break;
    if (code_point >= 0xD800 && code_point < 0xDC00 && at + 3 < end) {
      const uint32_t low = Get16(b, at + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    if (code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point < 0xA0) ||
        (code_point >= 0xD800 && code_point < 0xE000) || ReordersText(code_point)) {
      code_point = '?';
    }
    AppendUtf8(&out, code_point);
  }
  return out;
}

// Characters on screen, for UTF-8 text (each code point one cell).
size_t Cells(const std::string& s) {
  size_t cells = 0;
  for (unsigned char c : s) cells += (c & 0xC0) != 0x80;  // each byte but UTF-8's continuation bytes
  return cells;
}

void Pad(std::string* line, const std::string& text, size_t width) {
  *line += text;
  for (size_t n = Cells(text); n < width; ++n) line->push_back(' ');
}

}  // namespace

EngineTable& StatusBoard::Find(uint32_t process, uint32_t sender) {
  for (EngineTable& e : engines_) {
    if (e.process == process && e.sender == sender && !e.closed) return e;
  }
  // A closed engine's identifier that reports again is a new engine that
  // got the same address: it starts a table of its own.
  EngineTable fresh;
  fresh.process = process;
  fresh.sender = sender;
  engines_.push_back(fresh);
  return engines_.back();
}

void StatusBoard::DropOldClosed() {
  size_t closed = 0;
  for (const EngineTable& e : engines_) closed += e.closed;
  for (auto it = engines_.begin(); closed > kKeptClosed && it != engines_.end();) {
    if (it->closed) {
      it = engines_.erase(it);
      --closed;
    } else {
      ++it;
    }
  }
}

namespace {

constexpr size_t kRecordsAt = 4;  // the records follow the u32 sender identifier

// Whether the records run, each of a size that fits, to the u16 0 that ends
// them.
bool RecordsAreWellFormed(const uint8_t* message, size_t size) {
  size_t at = kRecordsAt;
  for (;;) {
    if (at + 2 > size) return false;
    const uint16_t len = Get16(message, at);
    if (len == 0) return true;
    if (len < 4 || at + len > size) return false;
    at += len;
  }
}

// The table a sender reported to last, closed or not; null when none.
EngineTable* LatestTable(std::vector<EngineTable>* engines, uint32_t process, uint32_t sender) {
  for (auto it = engines->rbegin(); it != engines->rend(); ++it)
    if (it->process == process && it->sender == sender) return &*it;
  return nullptr;
}

// One record of a well-formed message, the one at offset at, into e.
void ApplyRecord(const uint8_t* message, size_t at, EngineTable* e) {
  const size_t end = at + Get16(message, at);
  switch (Get16(message, at + 2)) {
    case kTitle:
      e->title = Text(message, at + 4, end);
      break;
    case kColumn:
      if (end - at >= 8 && Get16(message, at + 4) < kMaxColumns) {
        e->columns[Get16(message, at + 4)] = {Get16(message, at + 6), Text(message, at + 8, end)};
      }
      break;
    case kCell:
      if (end - at >= 8 && Get16(message, at + 4) < kMaxRows && Get16(message, at + 6) < kMaxColumns) {
        e->cells[{Get16(message, at + 4), Get16(message, at + 6)}] = Text(message, at + 8, end);
      }
      break;
    case kClose:
      e->closed = true;
      break;
    default:  // the header's end, or a kind this monitor does not know
      break;
  }
}

}  // namespace

bool StatusBoard::Apply(const uint8_t* message, size_t size, uint32_t process) {
  if (!message || size != kMessageBytes) return false;
  // Check the whole frame before touching the board.
  if (!RecordsAreWellFormed(message, size)) return false;
  const uint32_t sender = Get16(message, 0) | (uint32_t{Get16(message, 2)} << 16);

  // Only a repeated close may reach a table that is already closed.
  size_t records = 0;
  bool onlyClose = true;
  for (size_t at = kRecordsAt; Get16(message, at) != 0; at += Get16(message, at)) {
    ++records;
    onlyClose &= Get16(message, at + 2) == kClose;
  }
  if (records == 0) return true;
  if (onlyClose) {
    if (EngineTable* latest = LatestTable(&engines_, process, sender)) {
      latest->closed = true;
      latest->changed = true;
      DropOldClosed();
      return true;
    }
  }

  EngineTable& e = Find(process, sender);
  for (size_t at = kRecordsAt; Get16(message, at) != 0; at += Get16(message, at)) ApplyRecord(message, at, &e);
  e.changed = true;
  DropOldClosed();
  return true;
}

namespace {

// One engine's table: its title line, the column names, then each row that
// has cells, every column sized to its longest text.
void AppendTable(std::string* out, const EngineTable& e) {
  char who[96];
  std::snprintf(who, sizeof(who), " (process %u, engine %08x)%s", e.process, e.sender,
                e.closed ? " - closed" : "");
  *out += "\n" + (e.title.empty() ? std::string("(untitled)") : e.title) + who + "\n";

  // Columns: the ones announced, and any a cell names.
  std::map<uint16_t, size_t> widths;
  for (const auto& [index, column] : e.columns) widths[index] = Cells(column.name);
  for (const auto& [key, text] : e.cells) {
    size_t& w = widths[key.second];
    w = std::max(w, Cells(text));
  }
  std::string line = "  ";
  for (const auto& [index, width] : widths) {
    auto c = e.columns.find(index);
    Pad(&line, c == e.columns.end() ? std::string() : c->second.name, width + 2);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  *out += line + "\n";

  uint16_t row = 0;
  bool any = false;
  for (const auto& [key, text] : e.cells) {
    if (any && key.first == row) continue;
    row = key.first;
    any = true;
    line = "  ";
    for (const auto& [index, width] : widths) {
      auto cell = e.cells.find({row, index});
      Pad(&line, cell == e.cells.end() ? std::string() : cell->second, width + 2);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    *out += line + "\n";
  }
}

}  // namespace

std::string Render(const StatusBoard& board, const std::string& address) {
  std::string out = "Quenlab Performance: listening at " + address + "\n";
  size_t open = 0;
  for (const EngineTable& e : board.engines()) open += !e.closed;
  out += std::to_string(open) + (open == 1 ? " engine" : " engines") + " reporting\n";
  if (board.engines().empty()) out += "\nWaiting for an engine with the performance report on...\n";
  for (const EngineTable& e : board.engines()) AppendTable(&out, e);
  return out;
}

std::string RenderChanges(StatusBoard& board) {
  std::string out;
  for (EngineTable& e : board.mutable_engines()) {
    if (!e.changed) continue;
    AppendTable(&out, e);
    e.changed = false;
  }
  return out;
}

}  // namespace monitor
