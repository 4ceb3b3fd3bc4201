// The monitor's board, fed with what a real reporter sends.
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "diag/zorvex_status.h"
#include "status_capture.h"
#include "status_table.h"

namespace {

using zvtest::Recorder;

// These tests feed monitor::StatusBoard with messages and check the tables it keeps and the text
// drawn from them. The first test uses a real CZorvexStatus, whose messages a Recorder collects
// and ApplyAll hands to the board in order of arrival. The others build messages byte by byte, so
// they can send sizes, texts and cell positions of their own choosing. Board state carries over
// between Apply calls, so the order of messages within a test matters.
void ApplyAll(monitor::StatusBoard& board, Recorder& r, uint32_t process) {
  for (const auto& m : r.TakeRaw()) EXPECT_TRUE(board.Apply(m.data(), m.size(), process));
}

// Matches a whole line, because the text must have a newline on both sides. Trailing spaces on the
// screen would therefore make a check fail.
bool Has(const std::string& screen, const std::string& line) {
  return screen.find("\n" + line + "\n") != std::string::npos;
}

TEST(MonitorBoard, ShowsEachEnginesTableAsItsReporterSendsIt) {
  // Must come before the Recorder, which opens its inbox in the runtime folder set here.
  zvtest::ScopedRuntimeFolder runtime;
  Recorder wire;
  monitor::StatusBoard board;
  {
    CZorvexStatus s;
    s.Open();
    s.ReportGeneral(4);
    s.MethodInfo = 1;
    // The first number is a mask: bit 0 lets the 1 through as E-1, and bit 1 lets the 2 through as
    // L-2.
    const ParamRecord p = {0x3, 1, 2, 0};
    // Counts one frame, which the screen must show as Processed Frame Number 1.
    s.FrameDone();
    s.ReportMethod(2, &p);
    ApplyAll(board, wire, 77);
    ASSERT_EQ(board.engines().size(), 1u);
    const std::string screen = monitor::Render(board, "here");
    EXPECT_TRUE(Has(screen, "  Name                      Value")) << screen;
    EXPECT_TRUE(Has(screen, "  General Attribute:")) << screen;
    EXPECT_TRUE(Has(screen, "    HW mode                 CPU")) << screen;
    EXPECT_TRUE(Has(screen, "    ThreadsNumber           4")) << screen;
    // The reporter sends this value as "1 " with a trailing space. The line ends right after the
    // digit here, so rendering drops the space.
    EXPECT_TRUE(Has(screen, "    Processed Frame Number  1")) << screen;
    EXPECT_TRUE(Has(screen, "  M-Dn                      E-1, L-2")) << screen;
    EXPECT_NE(screen.find("Quenlab Zorvex SW (process 77, engine "), std::string::npos);
    EXPECT_EQ(screen.find("closed"), std::string::npos);
  }
  // Destroyed: its closing message, twice from a chain, closes one table.
  ApplyAll(board, wire, 77);
  ASSERT_EQ(board.engines().size(), 1u);
  // A closed engine keeps its table on the board and is only marked.
  EXPECT_TRUE(board.engines()[0].closed);
  EXPECT_NE(monitor::Render(board, "here").find(" - closed"), std::string::npos);
}

TEST(MonitorBoard, RefusesBrokenMessagesAndDefusesTheirTexts) {
  monitor::StatusBoard board;
  std::vector<uint8_t> m(monitor::kMessageBytes, 0);
  EXPECT_FALSE(board.Apply(m.data(), m.size() - 1, 1));
  EXPECT_TRUE(board.Apply(m.data(), m.size(), 1));  // no records: nothing to show
  // The size field is little-endian, so F0 04 is 0x04F0, or 1264 bytes, which is more than the
  // whole message holds.
  m[4] = 0xF0;  // a record running past the message's end
  m[5] = 0x04;
  m[6] = monitor::kCell;
  EXPECT_FALSE(board.Apply(m.data(), m.size(), 1));
  m[4] = 2;  // shorter than its own header
  m[5] = 0;
  EXPECT_FALSE(board.Apply(m.data(), m.size(), 1));
  // Neither the refused messages nor the empty one may leave an engine entry behind.
  EXPECT_TRUE(board.engines().empty());

  // A cell whose text carries an escape sequence cannot steer the terminal.
  const char16_t text[] = u"\x1b[2Jx";
  // Clears what the earlier cases left, which also sets row 0, column 0 and the zeros that end the
  // text.
  std::fill(m.begin(), m.end(), 0);
  // The record takes 22 bytes: 8 for size, kind, row and column, 10 for five characters, and 4
  // closing zeros.
  const size_t size = 12 + 2 * 5;
  m[4] = size;
  m[6] = monitor::kCell;
  // The text starts 8 bytes into the record, at message byte 12. Only low bytes are written, which
  // is enough for ASCII.
  for (size_t i = 0; i < 5; ++i) m[12 + 2 * i] = static_cast<uint8_t>(text[i]);
  EXPECT_TRUE(board.Apply(m.data(), m.size(), 1));
  ASSERT_EQ(board.engines().size(), 1u);
  // Only the escape character becomes a question mark; the printable rest of the sequence stays.
  EXPECT_EQ(board.engines()[0].cells.at({0, 0}), "?[2Jx");
}

// A status message of cells (row, column, text) from sender.
std::vector<uint8_t> CellMessage(uint32_t sender,
                                 const std::vector<std::tuple<uint16_t, uint16_t, std::u16string>>& cells) {
  std::vector<uint8_t> m(monitor::kMessageBytes, 0);
  for (int i = 0; i < 4; ++i) m[i] = static_cast<uint8_t>(sender >> (8 * i));
  size_t at = 4;
  auto put16 = [&](size_t where, uint16_t v) {
    m[where] = static_cast<uint8_t>(v);
    m[where + 1] = static_cast<uint8_t>(v >> 8);
  };
  for (const auto& [row, column, text] : cells) {
    const size_t size = 8 + 2 * (text.size() + 1);
    // Keeps two bytes free for the zero size that ends the records. Cells that no longer fit are
    // dropped.
    if (at + size + 2 > m.size()) break;
    put16(at, static_cast<uint16_t>(size));
    put16(at + 2, monitor::kCell);
    put16(at + 4, row);
    put16(at + 6, column);
    for (size_t i = 0; i < text.size(); ++i) put16(at + 8 + 2 * i, text[i]);
    at += size;
  }
  return m;
}

// Texts that would reorder the line around them on screen are defused like
// escapes.
TEST(MonitorBoard, DefusesBidirectionalControls) {
  // Each control turns into exactly one question mark, while the accented letter and the dash come
  // out as their UTF-8 bytes.
  const struct {
    std::u16string text;
    std::string shown;
  } cases[] = {
      {u"a\u202Eb", "a?b"},        {u"\u202Ax\u202C", "?x?"}, {u"\u2066x\u2069", "?x?"},
      {u"\u2067\u2068", "??"},     {u"\u200Fy\u200E", "?y?"}, {u"\u061Cz", "?z"},
      {u"\u00E9\u2013", "\xC3\xA9\xE2\x80\x93"},  // other characters stay
  };
  for (const auto& c : cases) {
    monitor::StatusBoard board;
    const std::vector<uint8_t> m = CellMessage(1, {{0, 0, c.text}});
    ASSERT_TRUE(board.Apply(m.data(), m.size(), 1));
    ASSERT_EQ(board.engines().size(), 1u);
    EXPECT_EQ(board.engines()[0].cells.at({0, 0}), c.shown);
  }
}

// What --plain prints per update: each table that changed, once; and a
// sender's distinct cells cannot make the grid of a table grow past its
// bounds, however many it sends.
TEST(MonitorBoard, PrintsEachChangedTableOncePerUpdate) {
  monitor::StatusBoard board;
  // Both senders report from process 5, so the board has to tell tables apart by sender as well.
  for (uint32_t sender : {1u, 2u}) {
    const std::vector<uint8_t> m = CellMessage(sender, {{0, 0, u"engine"}, {0, 1, u"x"}});
    ASSERT_TRUE(board.Apply(m.data(), m.size(), 5));
  }
  const std::string both = monitor::RenderChanges(board);
  EXPECT_NE(both.find("engine 00000001"), std::string::npos) << both;
  EXPECT_NE(both.find("engine 00000002"), std::string::npos) << both;
  // The first call marked the tables as printed, so with no new message there is nothing to print.
  EXPECT_EQ(monitor::RenderChanges(board), "");

  const std::vector<uint8_t> m = CellMessage(2, {{1, 0, u"again"}});
  ASSERT_TRUE(board.Apply(m.data(), m.size(), 5));
  const std::string second = monitor::RenderChanges(board);
  EXPECT_EQ(second.find("engine 00000001"), std::string::npos) << second;
  // The first and the last place of the heading are the same, so the table is not printed twice.
  EXPECT_EQ(second.find("engine 00000002"), second.rfind("engine 00000002")) << second;
  EXPECT_NE(second.find("again"), std::string::npos) << second;

  // Cells on a diagonal far beyond a reporter's table: only those inside the
  // bounds are kept.
  size_t printed = 0;
  for (uint16_t k = 0; k < 296; ++k) {
    std::vector<std::tuple<uint16_t, uint16_t, std::u16string>> cells;
    for (uint16_t i = 0; i < 40; ++i) {
      // No position repeats: k = 295 and i = 39 give 11839, which still fits 16 bits.
      const uint16_t at = static_cast<uint16_t>(40 * k + i);
      cells.emplace_back(at, at, u"x");
    }
    const std::vector<uint8_t> d = CellMessage(3, cells);
    // Cells outside the bounds are dropped without refusing the message that carries them.
    ASSERT_TRUE(board.Apply(d.data(), d.size(), 5));
    printed += monitor::RenderChanges(board).size();
  }
  for (const auto& e : board.engines()) {
    for (const auto& [key, text] : e.cells) {
      EXPECT_LT(key.first, monitor::kMaxRows);
      EXPECT_LT(key.second, monitor::kMaxColumns);
    }
  }
  // The limit of 1 MiB covers the output of all 296 updates together.
  EXPECT_LT(printed, size_t{1} << 20);
}

TEST(MonitorBoard, KeepsOnlyTheLatestClosedEngines) {
  monitor::StatusBoard board;
  for (uint32_t engine = 1; engine <= 7; ++engine) {
    std::vector<uint8_t> m(monitor::kMessageBytes, 0);
    m[0] = static_cast<uint8_t>(engine);
    m[4] = 4;
    m[6] = monitor::kHeaderEnd;
    ASSERT_TRUE(board.Apply(m.data(), m.size(), 9));
    m[6] = monitor::kClose;
    // Engine 7 stays open, so the board sees six closed engines and one open one.
    if (engine != 7) {
      ASSERT_TRUE(board.Apply(m.data(), m.size(), 9));
    }
  }
  ASSERT_EQ(board.engines().size(), monitor::StatusBoard::kKeptClosed + 1);
  // Engines 1 and 2 closed first and are the ones dropped, which leaves sender 3 at the front.
  EXPECT_EQ(board.engines().front().sender, 3u);
  EXPECT_FALSE(board.engines().back().closed);
}

}  // namespace
