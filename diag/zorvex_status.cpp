/*
 * Times processed frames, sends a two-column table of results to a monitor window, and appends raw
 * pictures to dump files. Open connects and sends the table's head, the Report methods fill cells,
 * and Close sends the closing record. Each of them packs its records through a StatusBatch, which
 * hands full messages to Send. The row numbers form a chain: ReportGeneral sets PerformanceRow,
 * ReportPerformance derives DetailRow from it, and the method and dump rows hang below that.
 * Timing and file dumps carry on without a monitor.
 */
#include "diag/zorvex_status.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dump_file.h"
#include "platform/memory.h"
#include "platform/monitor_link.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace {

constexpr size_t kTextLimit = kStatusTextChars - 1;  // characters a cell text keeps

// A cell text: at most kTextLimit UTF-16 characters, terminated.
struct Text {
  char16_t chars[kStatusTextChars] = {};
  size_t length = 0;

  void Append(const char16_t* text, size_t count) {
    // Text beyond the limit is dropped silently, which keeps the last element free for the
    // terminator.
    for (size_t i = 0; i < count && length < kTextLimit; ++i) chars[length++] = text[i];
    chars[length] = 0;
  }
  void Append(const char* ascii) {
    for (; *ascii && length < kTextLimit; ++ascii) chars[length++] = static_cast<char16_t>(*ascii);
    chars[length] = 0;
  }
};

Text Ascii(const char* s) {
  Text t;
  t.Append(s);
  return t;
}

Text Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
Text Format(const char* format, ...) {
  // vsnprintf cuts at this size, so the result fits a Text whole.
  char narrow[kStatusTextChars];
  va_list args;
  va_start(args, format);
  vsnprintf(narrow, sizeof(narrow), format, args);
  va_end(args);
  return Ascii(narrow);
}

// A rate whose time is zero (or not yet known) has no value to show.
Text Rate(uint32_t frames, double seconds) {
  // 50 frames in 2 seconds give "25.00 FPS". A zero time yields infinity or NaN here, and the test
  // below catches both.
  const double rate = static_cast<double>(frames) / seconds;
  if (!(seconds > 0.0) || !std::isfinite(rate)) return Ascii("n/a");
  return Format("%.2f FPS", rate);
}

size_t PathLength(const char16_t* path) {
  // The bound also holds for a path that fills its array without a terminator.
  size_t length = 0;
  while (length < kStatusPathChars - 1 && path[length]) ++length;
  return length;
}

// Collects records into status messages, sending a message whenever the
// next record would not fit, and the last one when it goes out of scope.
class StatusBatch {
 public:
  explicit StatusBatch(CZorvexStatus& status) : status_(status) { Start(); }
  ~StatusBatch() {
    // Sending on scope exit means a report method needs no explicit flush; a batch without records
    // sends nothing.
    if (records_) status_.Send(bytes_);
  }
  StatusBatch(const StatusBatch&) = delete;
  StatusBatch& operator=(const StatusBatch&) = delete;

  void Title(const Text& t) { Add(STATUS_REC_TITLE, nullptr, 0, &t); }
  void Column(uint16_t index, uint16_t width, const Text& t) {
    const uint16_t head[2] = {index, width};
    Add(STATUS_REC_COLUMN, head, 2, &t);
  }
  void Cell(uint32_t row, uint32_t column, const Text& t) {
    const uint16_t head[2] = {static_cast<uint16_t>(row), static_cast<uint16_t>(column)};
    Add(STATUS_REC_CELL, head, 2, &t);
  }
  void HeaderEnd() { Add(STATUS_REC_HEADER_END, nullptr, 0, nullptr); }
  void CloseTable() { Add(STATUS_REC_CLOSE, nullptr, 0, nullptr); }

 private:
  void Start() {
    // Add relies on this clearing: it writes no terminators, and the zero size that ends the
    // record list is simply the untouched bytes behind the last record.
    std::memset(bytes_, 0, sizeof(bytes_));
    Put32(0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&status_)));
    used_ = 4;
    records_ = 0;
  }
  void Put16(size_t at, uint16_t v) {
    // Low byte first whatever the machine's own order: 0x1234 is stored as 34 12.
    bytes_[at] = static_cast<uint8_t>(v);
    bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    Put16(at, static_cast<uint16_t>(v));
    Put16(at + 2, static_cast<uint16_t>(v >> 16));
  }
  // A record: u16 size, u16 kind, the head words, then the text with its
  // terminator and two more zero bytes.
  void Add(uint16_t kind, const uint16_t* head, size_t headWords, const Text* text) {
    // A cell holding "CPU" takes 4 bytes of size and kind, 4 of row and column, 8 of text with
    // terminator and 2 of padding, 18 in all.
    const size_t size = 4 + 2 * headWords + (text ? 2 * (text->length + 1) + 2 : 0);
    // The list's closing u16 0 must still fit behind the record.
    if (used_ + size + 2 > kStatusMessageBytes) {
      // The record moves whole into a fresh message, since Start puts used_ back to 4; a record is
      // not split between two messages.
      status_.Send(bytes_);
      Start();
    }
    Put16(used_, static_cast<uint16_t>(size));
    Put16(used_ + 2, kind);
    size_t at = used_ + 4;
    for (size_t i = 0; i < headWords; ++i, at += 2) Put16(at, head[i]);
    if (text) {
      for (size_t i = 0; i < text->length; ++i, at += 2) Put16(at, text->chars[i]);
    }
    used_ += size;  // the zero bytes are already there
    ++records_;
  }

  CZorvexStatus& status_;
  uint8_t bytes_[kStatusMessageBytes];
  size_t used_ = 0;
  size_t records_ = 0;
};

// Tags of the first eight chain positions; later ones show their number.
const char* const kPositionTags[8] = {"M-Dl", "M-Db", "M-Dn", "M-Rs",
                                      "M-Rss", "M-Rsb", "M-Sp", "M-Sps"};

Text PositionTag(uint32_t position) {
  if (position < 8) return Ascii(kPositionTags[position]);
  // Position 8 is the first to get a number, "M-8".
  return Format("M-%u", position);
}

// Bytes of a dump's blocks for a geometry: Y height x pitch, U and V each
// exactly their plane. Zero for a geometry that names no bytes or more than
// this process can hold.
void BlockSizes(int32_t height, int32_t pitch, size_t* luma, size_t* chroma) {
  *luma = *chroma = 0;
  // Height 5 and pitch 7 give 35 luma bytes and 2 x 3 = 6 per chroma plane, where a quarter of 35
  // would be 8.
  if (height <= 0 || pitch <= 0) return;
  const uint64_t bytes = static_cast<uint64_t>(height) * static_cast<uint64_t>(pitch);
  // Each chroma plane is at most a quarter of the luma, so this bound also lets KeepSourcePicture
  // add all three sizes without overflow.
  if (bytes > SIZE_MAX / 2) return;
  *luma = static_cast<size_t>(bytes);
  // A chroma plane is (height / 2) rows of (pitch / 2) bytes; a quarter of
  // height x pitch runs past it at an odd height or pitch.
  *chroma = static_cast<size_t>(height / 2) * static_cast<size_t>(pitch / 2);
}

}  // namespace

CZorvexStatus::CZorvexStatus()
    : Frequency(platform::CounterFrequency()), Counter(platform::QueryCounter) {}

CZorvexStatus::~CZorvexStatus() {
  // The closing record has to go out while Window still exists.
  Close();
  delete Window;
  Window = nullptr;
  platform::AlignedFree(source_);
}

void CZorvexStatus::Send(const uint8_t (&message)[kStatusMessageBytes]) {
  if (!Window) return;
  if (!Window->Send(message, kStatusMessageBytes)) {
    // A failed send drops the link, so the rest of the batch and later reports return early until
    // Open connects again.
    delete Window;
    Window = nullptr;
  }
}

void CZorvexStatus::Open() {
  // The counters restart before the connection is tried, because FrameDone uses them with or
  // without a monitor.
  FrameCount = 0;
  ProcessingTicks = 0;
  AddStamp = 0;
  FirstStamp = 0;
  ElapsedSeconds = ProcessingSeconds = LastReportSeconds = 0.0;
  delete Window;
  Window = platform::ConnectMonitor(kMonitorTitle);
  if (!Window) return;
  StatusBatch batch(*this);
  batch.Title(Ascii("Quenlab Zorvex SW"));
  batch.Column(0, 100, Ascii("Name"));
  batch.Column(1, 200, Ascii("Value"));
  batch.HeaderEnd();
}

void CZorvexStatus::Close() {
  if (!Window) return;
  StatusBatch batch(*this);
  batch.CloseTable();
}

void CZorvexStatus::ReportGeneral(uint32_t workerCount) {
  if (Window) {
    StatusBatch batch(*this);
    batch.Cell(0, 0, Ascii("General Attribute:"));
    batch.Cell(1, 0, Ascii("  HW mode"));
    batch.Cell(1, 1, Ascii("CPU"));
    batch.Cell(2, 0, Ascii("  ThreadsNumber"));
    batch.Cell(2, 1, Format("%u", workerCount));
  }
  // Rows 0 to 2 belong to the general block, so the next block starts at row 3 even when nothing
  // was sent.
  PerformanceRow = DetailRow = 3;
}

void CZorvexStatus::FrameDone() {
  const int64_t now = Counter ? Counter() : platform::QueryCounter();
  // A stamp of 0 means no start was recorded: the frame is counted but adds no processing time.
  // Clearing the stamp afterwards stops one interval from being added twice.
  if (AddStamp != 0) ProcessingTicks += now - AddStamp;
  AddStamp = 0;
  ++FrameCount;
  // Without a usable frequency both times stay 0, so the rates read "n/a" and only the first frame
  // triggers a report.
  const double frequency = Frequency > 0 ? static_cast<double>(Frequency) : 0.0;
  // Before any frame was added there is no start to count from.
  ElapsedSeconds = FirstStamp != 0 && frequency > 0.0
                       ? static_cast<double>(now - FirstStamp) / frequency
                       : 0.0;
  ProcessingSeconds = frequency > 0.0 ? static_cast<double>(ProcessingTicks) / frequency : 0.0;
  // The first frame reports at once, later ones at least a second apart: after a report at 0.04 s
  // the next comes with the first frame at 1.04 s or later.
  if (ElapsedSeconds - LastReportSeconds >= 1.0 || FrameCount == 1) {
    ReportPerformance();
    LastReportSeconds = ElapsedSeconds;
  }
}

void CZorvexStatus::ReportPerformance() {
  const uint32_t top = PerformanceRow;
  if (Window) {
    StatusBatch batch(*this);
    batch.Cell(top, 0, Ascii("Performance:"));
    batch.Cell(top + 1, 0, Ascii("  Actual Frame Rate"));
    batch.Cell(top + 1, 1, Rate(FrameCount, ElapsedSeconds));
    batch.Cell(top + 2, 0, Ascii("  Capable Frame Rate"));
    batch.Cell(top + 2, 1, Rate(FrameCount, ProcessingSeconds));
    batch.Cell(top + 3, 0, Ascii("  Processed Frame Number"));
    batch.Cell(top + 3, 1, Format("%u ", FrameCount));
  }
  // The performance block fills four rows, so with PerformanceRow 3 the details start at row 7.
  DetailRow = static_cast<uint16_t>(top + 4);
}

void CZorvexStatus::ReportMethod(uint32_t position, const ParamRecord* settings) {
  if (!MethodInfo || !Window || !settings) return;
  // A field whose mask bit is clear is shown as 0, whatever value the record holds.
  const uint32_t enabled = (settings->Mask & PARAM_MASK_ENABLED) ? settings->Enabled : 0;
  const uint32_t level = (settings->Mask & PARAM_MASK_LEVEL) ? settings->Level : 0;
  const uint32_t detail = DetailRow;
  StatusBatch batch(*this);
  batch.Cell(detail + 3, 0, Ascii("Others:"));
  // The first three detail rows are left to DumpFrame. With DetailRow 7, "Others:" is on row 10
  // and position 2 on row 13.
  batch.Cell(detail + 4 + position, 0, PositionTag(position));
  batch.Cell(detail + 4 + position, 1,
         Format("E-%d, L-%d", static_cast<int>(enabled), static_cast<int>(level)));
}

void CZorvexStatus::DumpFrame(const uint8_t* const planes[3], int32_t height, int32_t pitch,
                              uint32_t which) {
  if (!planes || which > 1) return;
  const char16_t* path = which == 0 ? SrcDumpPath : DstDumpPath;
  const size_t pathLength = PathLength(path);

  size_t luma, chroma;
  BlockSizes(height, pitch, &luma, &chroma);
  // A missing plane becomes an empty block, so no bytes are read through a null pointer.
  const platform::ByteBlock blocks[3] = {{planes[0], planes[0] ? luma : 0},
                                         {planes[1], planes[1] ? chroma : 0},
                                         {planes[2], planes[2] ? chroma : 0}};
  platform::AppendToFile(platform::Utf16ToUtf8(std::u16string(path, pathLength)), blocks, 3);

  // The file has been handled by now; a monitor is needed just for the rows that show its path.
  if (!Window) return;
  Text row = Format("[%u]: ", which);
  row.Append(path, pathLength);
  // Pitch comes before height: path "out" with which 1, pitch 720 and height 480 reads "[1]:
  // out_720_480". A very long path can push this tail past the text limit.
  const Text tail = Format("_%d_%d", pitch, height);
  row.Append(tail.chars, tail.length);
  const uint32_t detail = DetailRow;
  StatusBatch batch(*this);
  batch.Cell(detail, 0, Ascii("Dump Info:"));
  batch.Cell(detail + 1 + which, 0, Ascii(" Path"));
  batch.Cell(detail + 1 + which, 1, row);
}

void CZorvexStatus::KeepSourcePicture(const PlaneSet* input, uint32_t height, uint32_t pitch,
                                      uint32_t format) {
  // Forgetting the old planes first means that an early return below leaves DumpSourceFrame with
  // no bytes to write instead of an older picture.
  sourcePlanes_[0] = sourcePlanes_[1] = sourcePlanes_[2] = nullptr;
  sourceHeight_ = static_cast<int32_t>(height);
  sourcePitch_ = static_cast<int32_t>(pitch);
  if (!input || !input->Y || height > INT32_MAX || pitch > INT32_MAX) return;
  size_t luma, chroma;
  BlockSizes(sourceHeight_, sourcePitch_, &luma, &chroma);
  // A packed picture is all in its first plane.
  const bool planar = format == FORMAT_PLANAR420;
  const size_t uBytes = planar && input->U ? chroma : 0;
  const size_t vBytes = planar && input->V ? chroma : 0;
  const size_t total = luma + uBytes + vBytes;
  if (total == 0) return;
  // The buffer grows when needed and is otherwise reused. Its old contents are not wanted, so it
  // is freed before the larger one is allocated.
  if (total > sourceBytes_) {
    platform::AlignedFree(source_);
    source_ = static_cast<uint8_t*>(platform::AlignedAlloc(total));
    // A capacity of 0 after a failed allocation makes the next non-empty picture try again.
    sourceBytes_ = source_ ? total : 0;
    if (!source_) return;
  }
  std::memcpy(source_, input->Y, luma);
  sourcePlanes_[0] = source_;
  if (uBytes) {
    std::memcpy(source_ + luma, input->U, uBytes);
    sourcePlanes_[1] = source_ + luma;
  }
  if (vBytes) {
    // The planes lie without gaps: height 4 and pitch 8 put U at byte 32 and V at byte 40. Without
    // U, uBytes is 0 and V follows the luma directly.
    std::memcpy(source_ + luma + uBytes, input->V, vBytes);
    sourcePlanes_[2] = source_ + luma + uBytes;
  }
}

// Works from the kept copy, so the caller's planes may have changed or gone since
// KeepSourcePicture; the 0 selects SrcDumpPath.
void CZorvexStatus::DumpSourceFrame() { DumpFrame(sourcePlanes_, sourceHeight_, sourcePitch_, 0); }
