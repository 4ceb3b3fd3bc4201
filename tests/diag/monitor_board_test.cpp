// The monitor's board, fed with what a real reporter sends.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diag/zorvex_status.h"
#include "status_capture.h"
#include "status_table.h"

namespace {

using zvtest::Recorder;

void ApplyAll(monitor::StatusBoard& board, Recorder& r, uint32_t process) {
  for (const auto& m : r.TakeRaw()) EXPECT_TRUE(board.Apply(m.data(), m.size(), process));
}

bool Has(const std::string& screen, const std::string& line) {
  return screen.find("\n" + line + "\n") != std::string::npos;
}

TEST(MonitorBoard, ShowsEachEnginesTableAsItsReporterSendsIt) {
  zvtest::ScopedRuntimeFolder runtime;
  Recorder wire;
  monitor::StatusBoard board;
  {
    CZorvexStatus s;
    s.Open();
    s.ReportGeneral(4);
    s.MethodInfo = 1;
    const ParamRecord p = {0x3, 1, 2, 0};
    s.FrameDone();
    s.ReportMethod(2, &p);
    ApplyAll(board, wire, 77);
    ASSERT_EQ(board.engines().size(), 1u);
    const std::string screen = monitor::Render(board, "here");
    EXPECT_TRUE(Has(screen, "  Name                      Value")) << screen;
    EXPECT_TRUE(Has(screen, "  General Attribute:")) << screen;
    EXPECT_TRUE(Has(screen, "    HW mode                 CPU")) << screen;
    EXPECT_TRUE(Has(screen, "    ThreadsNumber           4")) << screen;
    EXPECT_TRUE(Has(screen, "    Processed Frame Number  1")) << screen;
    EXPECT_TRUE(Has(screen, "  M-Dn                      E-1, L-2")) << screen;
    EXPECT_NE(screen.find("Quenlab Zorvex SW (process 77, engine "), std::string::npos);
    EXPECT_EQ(screen.find("closed"), std::string::npos);
  }
  // Destroyed: its closing message, twice from a chain, closes one table.
  ApplyAll(board, wire, 77);
  ASSERT_EQ(board.engines().size(), 1u);
  EXPECT_TRUE(board.engines()[0].closed);
  EXPECT_NE(monitor::Render(board, "here").find(" - closed"), std::string::npos);
}

TEST(MonitorBoard, RefusesBrokenMessagesAndDefusesTheirTexts) {
  monitor::StatusBoard board;
  std::vector<uint8_t> m(monitor::kMessageBytes, 0);
  EXPECT_FALSE(board.Apply(m.data(), m.size() - 1, 1));
  EXPECT_TRUE(board.Apply(m.data(), m.size(), 1));  // no records: nothing to show
  m[4] = 0xF0;  // a record running past the message's end
  m[5] = 0x04;
  m[6] = monitor::kCell;
  EXPECT_FALSE(board.Apply(m.data(), m.size(), 1));
  m[4] = 2;  // shorter than its own header
  m[5] = 0;
  EXPECT_FALSE(board.Apply(m.data(), m.size(), 1));
  EXPECT_TRUE(board.engines().empty());

  // A cell whose text carries an escape sequence cannot steer the terminal.
  const char16_t text[] = u"\x1b[2Jx";
  std::fill(m.begin(), m.end(), 0);
  const size_t size = 12 + 2 * 5;
  m[4] = size;
  m[6] = monitor::kCell;
  for (size_t i = 0; i < 5; ++i) m[12 + 2 * i] = static_cast<uint8_t>(text[i]);
  EXPECT_TRUE(board.Apply(m.data(), m.size(), 1));
  ASSERT_EQ(board.engines().size(), 1u);
  EXPECT_EQ(board.engines()[0].cells.at({0, 0}), "?[2Jx");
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
    if (engine != 7) {
      ASSERT_TRUE(board.Apply(m.data(), m.size(), 9));
    }
  }
  ASSERT_EQ(board.engines().size(), monitor::StatusBoard::kKeptClosed + 1);
  EXPECT_EQ(board.engines().front().sender, 3u);
  EXPECT_FALSE(board.engines().back().closed);
}

}  // namespace
