// What the monitor knows of each engine that reports to it: the table that
// the engine's status messages build, cell by cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace monitor {

// The status message as engines send it: 1024 bytes, a u32 sender
// identifier, then records (u16 size, u16 kind, body), ended by a u16 0.
constexpr size_t kMessageBytes = 1024;
enum RecordKind : uint16_t {
  kTitle = 0,      // text
  kColumn = 1,     // u16 column, u16 width, text
  kCell = 2,       // u16 row, u16 column, text
  kHeaderEnd = 3,
  kClose = 4,
};

struct Column {
  uint16_t width = 0;  // as the engine asks for it, in pixels of its own
  std::string name;
};

struct EngineTable {
  uint32_t process = 0;  // the sending process
  uint32_t sender = 0;   // the engine within it
  std::string title;
  std::map<uint16_t, Column> columns;
  std::map<std::pair<uint16_t, uint16_t>, std::string> cells;  // (row, column) -> text
  bool closed = false;
  bool changed = false;  // a message reached it since RenderChanges last showed it
};

// A reporter's table is a few columns of a few dozen rows. Cells and columns
// beyond these are dropped, so that no sender can make a table, which is
// drawn as a whole grid, run to gigabytes.
constexpr uint16_t kMaxRows = 512;
constexpr uint16_t kMaxColumns = 16;

class StatusBoard {
 public:
  // Applies one message from process; false (and nothing changed) for a
  // message that is not a well-formed status message.
  bool Apply(const uint8_t* message, size_t size, uint32_t process);

  // Engines in the order they first reported. Closed engines are kept, the
  // oldest dropped once more than kKeptClosed of them are waiting.
  const std::vector<EngineTable>& engines() const { return engines_; }
  std::vector<EngineTable>& mutable_engines() { return engines_; }
  static constexpr size_t kKeptClosed = 4;

 private:
  EngineTable& Find(uint32_t process, uint32_t sender);
  void DropOldClosed();
  std::vector<EngineTable> engines_;
};

// The board as lines of text for a terminal: a heading, then each engine's
// table with its columns sized to their texts; rows without cells are left
// out.
std::string Render(const StatusBoard& board, const std::string& address);

// The tables that changed since the last call, each once, as Render draws
// them; clears their marks. What --plain prints per update, so that its
// output grows with what the engines send, not with the board's size.
std::string RenderChanges(StatusBoard& board);

}  // namespace monitor
