// The reporter's messages as the monitor receives them.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diag/zorvex_status.h"
#include "status_capture.h"

namespace {

using zvtest::CellText;
using zvtest::Record;
using zvtest::Recorder;

// These tests drive a CZorvexStatus by hand and check the messages a listening Recorder gets from
// it, some byte for byte and others as decoded records. Time comes from this variable, which
// FakeClock returns and the tests set, so rates and durations are exact. Open finds the monitor
// and sends the table header; the general, performance and method rows follow, each placed below
// the rows already reported. Taking messages empties the Recorder, so the tests do that between
// steps to see only what the next call sends.
int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

class StatusTest : public ::testing::Test {
 protected:
  StatusTest() {
    status_.Counter = FakeClock;
    status_.Frequency = 4;  // quarter seconds keep every time exact
    // The clock is a global, so each test has to start it again from zero.
    g_now = 0;
  }
  // A message names its sender by the low 32 bits of the reporter's address.
  uint32_t Sender() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&status_)); }

  // The order of these members matters: the folder must be set before the monitor opens its inbox
  // there. Destruction runs the other way, so the reporter goes first, while the monitor still
  // listens.
  zvtest::ScopedRuntimeFolder runtime_;
  Recorder monitor_;
  CZorvexStatus status_;
};

// Writes each character as its byte and a zero, which is right for ASCII only.
std::vector<uint8_t> Utf16(const char* s) {
  std::vector<uint8_t> b;
  for (; *s; ++s) b.insert(b.end(), {static_cast<uint8_t>(*s), 0});
  return b;
}

TEST_F(StatusTest, OpenSendsTheTableHeaderByteForByte) {
  status_.Open();
  const auto raw = monitor_.TakeRaw();
  ASSERT_EQ(raw.size(), 1u);
  const uint32_t id = Sender();
  std::vector<uint8_t> want = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
          static_cast<uint8_t>(id >> 24)};
  auto add = [&](std::vector<uint8_t> bytes) { want.insert(want.end(), bytes.begin(), bytes.end()); };
  add({42, 0, 0, 0});  // 17 characters: 8 + 2 x 17
  add(Utf16("Quenlab Zorvex SW"));
  // Two bytes end the text and two more zero bytes end the record; the size counts all four.
  add({0, 0, 0, 0});
  // Size 20 is 12 + 2 x 4 for "Name", followed by kind 1, column 0 and width 100.
  add({20, 0, 1, 0, 0, 0, 100, 0});
  add(Utf16("Name"));
  add({0, 0, 0, 0});
  add({22, 0, 1, 0, 1, 0, 200, 0});
  add(Utf16("Value"));
  add({0, 0, 0, 0});
  add({4, 0, 3, 0});  // header end
  // A size of zero tells the receiver that no record follows.
  add({0, 0});
  want.resize(kStatusMessageBytes, 0);
  EXPECT_EQ(raw[0], want);
}

TEST_F(StatusTest, CloseSendsTheClosingMessage) {
  status_.Open();
  monitor_.TakeRaw();
  status_.Close();
  // A second Close sends the same message again, so a receiver must accept a repeated closing.
  status_.Close();
  const auto raw = monitor_.TakeRaw();
  ASSERT_EQ(raw.size(), 2u);
  const uint32_t id = Sender();
  std::vector<uint8_t> want = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                               static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24),
                               4, 0, 4, 0, 0, 0};
  want.resize(kStatusMessageBytes, 0);
  EXPECT_EQ(raw[0], want);
  EXPECT_EQ(raw[1], want);
  EXPECT_NE(status_.Window, nullptr);  // the monitor stays known
}

TEST_F(StatusTest, GeneralBlockNamesTheWorkers) {
  status_.Open();
  status_.ReportGeneral(6);
  const auto messages = monitor_.Take();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].Sender, Sender());
  const std::vector<Record>& r = messages[1].Records;
  // The heading is a single cell, and the two rows below it have a name and a value each: 1 + 2 +
  // 2.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(CellText(r, 0, 0), u"General Attribute:");
  EXPECT_EQ(CellText(r, 1, 0), u"  HW mode");
  EXPECT_EQ(CellText(r, 1, 1), u"CPU");
  EXPECT_EQ(r[2].Size, 18);  // "CPU": 12 + 2 x 3
  EXPECT_EQ(CellText(r, 2, 0), u"  ThreadsNumber");
  EXPECT_EQ(CellText(r, 2, 1), u"6");
  EXPECT_EQ(status_.PerformanceRow, 3);
  EXPECT_EQ(status_.DetailRow, 3);
}

// One finished frame: the add-frame road stamped add; the frame is done at
// done. add 0: delivered without a new frame.
void Frame(CZorvexStatus& s, int64_t add, int64_t done) {
  if (add) {
    s.AddStamp = add;
    // Set only once, so elapsed time runs from the first frame ever added.
    if (s.FirstStamp == 0) s.FirstStamp = add;
  }
  g_now = done;
  s.FrameDone();
}

TEST_F(StatusTest, PerformanceIsReportedForTheFirstFrameThenOncePerSecond) {
  status_.Open();
  status_.ReportGeneral(2);
  monitor_.Take();

  Frame(status_, 8, 9);  // 0.25 s processing, 0.25 s since the first frame
  std::vector<Record> r = monitor_.TakeRecords();
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(CellText(r, 3, 0), u"Performance:");
  EXPECT_EQ(CellText(r, 4, 0), u"  Actual Frame Rate");
  EXPECT_EQ(CellText(r, 4, 1), u"4.00 FPS");
  EXPECT_EQ(CellText(r, 5, 0), u"  Capable Frame Rate");
  EXPECT_EQ(CellText(r, 5, 1), u"4.00 FPS");
  EXPECT_EQ(CellText(r, 6, 0), u"  Processed Frame Number");
  EXPECT_EQ(CellText(r, 6, 1), u"1 ");
  // The performance block takes four rows, a heading and three values, after the three general
  // ones.
  EXPECT_EQ(status_.DetailRow, 7);

  // Up to 1.0 s of frame time after that report ends at 1.25 s: nothing.
  Frame(status_, 10, 11);
  // Added and done at the same tick, so this frame counts but adds no processing time. Elapsed
  // time is (12 - 8) / 4 = 1.0 s.
  Frame(status_, 12, 12);
  EXPECT_TRUE(monitor_.TakeRecords().empty());
  EXPECT_DOUBLE_EQ(status_.ElapsedSeconds, 1.0);

  // 1.25 s: due. Four frames in 1.25 s; 0.75 s of processing.
  Frame(status_, 12, 13);
  r = monitor_.TakeRecords();
  // 4 frames / 1.25 s = 3.20 for the actual rate. The capable rate divides by processing time
  // alone: 4 / 0.75 = 5.33.
  EXPECT_EQ(CellText(r, 4, 1), u"3.20 FPS");
  EXPECT_EQ(CellText(r, 5, 1), u"5.33 FPS");
  EXPECT_EQ(CellText(r, 6, 1), u"4 ");
  EXPECT_DOUBLE_EQ(status_.LastReportSeconds, 1.25);
}

TEST_F(StatusTest, ADeliveryWithoutANewFrameAddsNoProcessingTime) {
  Frame(status_, 4, 6);
  EXPECT_DOUBLE_EQ(status_.ProcessingSeconds, 0.5);
  // The first FrameDone cleared AddStamp. Had the 4 stayed, this call would add another (9 - 4) /
  // 4 = 1.25 s of processing.
  Frame(status_, 0, 9);  // the up-converter's second output
  EXPECT_EQ(status_.FrameCount, 2u);
  EXPECT_DOUBLE_EQ(status_.ProcessingSeconds, 0.5);
  EXPECT_DOUBLE_EQ(status_.ElapsedSeconds, 1.25);
  EXPECT_EQ(status_.AddStamp, 0);
}

TEST_F(StatusTest, RatesWithoutTimeShowNoNumber) {
  status_.Open();
  monitor_.Take();
  Frame(status_, 0, 5);  // nothing was ever added
  const std::vector<Record> r = monitor_.TakeRecords();
  // No general block was sent, so the performance heading is at row 0 and its values start at row
  // 1.
  EXPECT_EQ(CellText(r, 1, 1), u"n/a");
  EXPECT_EQ(CellText(r, 2, 1), u"n/a");
  EXPECT_EQ(CellText(r, 3, 1), u"1 ");
}

TEST_F(StatusTest, MethodRowsByPosition) {
  status_.Open();
  status_.ReportGeneral(2);
  Frame(status_, 1, 2);
  monitor_.Take();
  // This is 7: three general rows and four performance rows.
  const uint16_t d = status_.DetailRow;

  // Without MethodInfo nothing is sent.
  const ParamRecord full = {0x7, 1, 3, 9};
  status_.ReportMethod(2, &full);
  EXPECT_TRUE(monitor_.TakeRecords().empty());

  status_.MethodInfo = 1;
  // In the first field, bit 0 lets the E value through and bit 1 the L value; a value whose bit is
  // clear shows as 0. Positions 8 and 14 have no name of their own and show their number.
  struct Case {
    uint32_t position;
    ParamRecord settings;
    const char16_t* tag;
    const char16_t* value;
  } cases[] = {
      {2, {0x7, 1, 3, 9}, u"M-Dn", u"E-1, L-3"},
      {2, {0x1, 1, 3, 9}, u"M-Dn", u"E-1, L-0"},
      {0, {0x2, 1, 4, 0}, u"M-Dl", u"E-0, L-4"},
      {7, {0x3, 0, 1, 0}, u"M-Sps", u"E-0, L-1"},
      {8, {0x3, 1, 2, 0}, u"M-8", u"E-1, L-2"},
      {14, {0x3, 1, 0, 0}, u"M-14", u"E-1, L-0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    status_.ReportMethod(c.position, &c.settings);
    const std::vector<Record> r = monitor_.TakeRecords();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(CellText(r, d + 3, 0), u"Others:");
    // Each position has a fixed row: with d = 7, position 2 goes to row 13 and position 14 to row
    // 25. Methods can thus be reported in any order without moving each other.
    EXPECT_EQ(CellText(r, d + 4 + c.position, 0), c.tag);
    EXPECT_EQ(CellText(r, d + 4 + c.position, 1), c.value);
  }
}

TEST_F(StatusTest, AMonitorThatWasNotThereAtOpenIsNeverReached) {
  monitor_.Quit();
  status_.Open();
  EXPECT_EQ(status_.Window, nullptr);
  // Listens under the same title, but only after Open has looked for a monitor, so nothing may
  // reach it.
  Recorder later;
  status_.ReportGeneral(2);
  Frame(status_, 1, 2);
  status_.MethodInfo = 1;
  const ParamRecord p = {0x3, 1, 1, 0};
  status_.ReportMethod(0, &p);
  status_.Close();
  EXPECT_TRUE(later.TakeRaw().empty());
  // The rows still advance, so a table would stay consistent.
  EXPECT_EQ(status_.DetailRow, 7);
}

TEST_F(StatusTest, AMonitorThatQuitIsForgottenForGood) {
  status_.Open();
  monitor_.Take();
  monitor_.Quit();
  // Sending to the closed inbox fails, and that failure is what clears Window.
  status_.ReportGeneral(2);
  EXPECT_EQ(status_.Window, nullptr);
  Recorder again;  // a new monitor under the same title
  Frame(status_, 1, 2);
  status_.Close();
  EXPECT_TRUE(again.TakeRaw().empty());
}

TEST_F(StatusTest, DestructionSendsTheClosingMessage) {
  {
    // A separate reporter, since the fixture's own one lives until the test has ended.
    CZorvexStatus s;
    s.Open();
  }
  const auto messages = monitor_.Take();
  ASSERT_EQ(messages.size(), 2u);
  ASSERT_EQ(messages[1].Records.size(), 1u);
  EXPECT_EQ(messages[1].Records[0].Kind, STATUS_REC_CLOSE);
}

TEST_F(StatusTest, CellTextsKeepAtMost259Characters) {
  status_.Open();
  status_.ReportGeneral(2);
  monitor_.Take();
  for (size_t i = 0; i < 259; ++i) status_.SrcDumpPath[i] = u'a' + (i % 26);
  for (size_t i = 0; i < 259; ++i) status_.DstDumpPath[i] = u'A' + (i % 26);
  // All three plane pointers are null; the message with the path is sent even so.
  const uint8_t* none[3] = {};
  status_.DumpFrame(none, 2, 2, 0);
  status_.DumpFrame(none, 2, 2, 1);
  const auto messages = monitor_.Take();
  ASSERT_EQ(messages.size(), 2u);
  for (const auto& m : messages) {
    ASSERT_EQ(m.Records.size(), 3u);
    const std::u16string& t = m.Records[2].Text;
    // The prefix "[0]: " takes 5 characters, so 5 + 259 = 264 are cut to 259 and the path loses
    // its last five.
    EXPECT_EQ(t.size(), 259u);
    EXPECT_EQ(m.Records[2].Size, 12 + 2 * 259);
  }
  EXPECT_EQ(messages[0].Records[2].Text.substr(0, 7), u"[0]: ab");
  EXPECT_EQ(messages[1].Records[2].Text.substr(0, 7), u"[1]: AB");
}

}  // namespace
