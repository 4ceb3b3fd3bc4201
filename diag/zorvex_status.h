// The performance reporter: sends an engine's frame rates, worker count,
// dump paths and filter settings to the external monitor as a small table,
// one 1024-byte status message at a time. Without the monitor, or without
// the profile switch, every report does nothing; no report can fail or
// change the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorvex.h"

namespace platform {
class MonitorLink;
}

// Status message layout: u32 sender identifier, then records back to back,
// each u16 size (header included) and u16 kind, ended by a u16 0; the rest
// of the 1024 bytes is zero. Texts are UTF-16LE with a terminating 0 and two
// further zero bytes counted in the record's size.
constexpr size_t kStatusMessageBytes = 1024;
enum : uint16_t {
  STATUS_REC_TITLE = 0,       // text
  STATUS_REC_COLUMN = 1,      // u16 column, u16 width, text
  STATUS_REC_CELL = 2,        // u16 row, u16 column, text
  STATUS_REC_HEADER_END = 3,  // no body
  STATUS_REC_CLOSE = 4,       // no body
};

// The title the monitor is found by.
constexpr const char* kMonitorTitle = "Quenlab Performance";

constexpr size_t kStatusPathChars = 260;  // dump paths, terminator included
constexpr size_t kStatusTextChars = 260;  // formatted cell texts, terminator included

class CZorvexStatus {
 public:
  CZorvexStatus();
  // Sends the closing message while the monitor is there.
  virtual ~CZorvexStatus();
  CZorvexStatus(const CZorvexStatus&) = delete;
  CZorvexStatus& operator=(const CZorvexStatus&) = delete;

  // Clears the timing, finds the monitor and sends the table's header. An
  // engine that finds no monitor here never reports.
  void Open();
  // Sends the closing message; the monitor stays known.
  void Close();
  // Rows 0 to 2: the general block with the worker count.
  void ReportGeneral(uint32_t workerCount);
  // Ends the timing of one delivered frame; reports the performance block
  // for the first frame and then at most once per second of frame time.
  void FrameDone();
  // The performance block, from PerformanceRow on.
  void ReportPerformance();
  // One filter's row: its chain position's tag and "E-<enabled>, L-<level>".
  // Only while MethodInfo is set. Positions 0 to 7 have their own tags;
  // later ones show "M-<position>".
  void ReportMethod(uint32_t position, const ParamRecord* settings);

  // Appends one picture, planes {Y, U, V}, to the source dump (which 0) or
  // the destination dump (which 1): height x pitch bytes from Y, then
  // (height / 2) x (pitch / 2) bytes from each of U and V, raw, and reports the
  // dump's row. planes null: does nothing. A null plane contributes no bytes;
  // height or pitch not positive writes no bytes. The planes must hold the
  // bytes that the geometry names.
  void DumpFrame(const uint8_t* const planes[3], int32_t height, int32_t pitch, uint32_t which);

  // The source dump shows the chain's input as it entered: the add-frame
  // road hands it over here (while Dump is set) and the get-frame road dumps
  // the kept copy with DumpSourceFrame, so both dump files stay in step
  // whatever the chain's strategies did to the input planes or its size.
  // format is FORMAT_PLANAR420 or FORMAT_PACKED422 (Y only).
  void KeepSourcePicture(const PlaneSet* input, uint32_t height, uint32_t pitch, uint32_t format);
  void DumpSourceFrame();

  char16_t SrcDumpPath[kStatusPathChars] = {};
  char16_t DstDumpPath[kStatusPathChars] = {};
  uint32_t PerformanceProfile = 0;
  platform::MonitorLink* Window = nullptr;  // the monitor, or none
  uint32_t FrameCount = 0;
  int64_t Frequency = 0;        // counter ticks per second
  int64_t ProcessingTicks = 0;  // summed processing time of the frames
  int64_t AddStamp = 0;         // counter at the last AddFrame; 0 once used
  int64_t FirstStamp = 0;       // counter at the first AddFrame; 0 until then
  double ElapsedSeconds = 0.0;  // FirstStamp to the last finished frame
  double ProcessingSeconds = 0.0;
  double LastReportSeconds = 0.0;
  uint16_t PerformanceRow = 0;
  uint16_t DetailRow = 0;
  uint32_t MethodInfo = 0;
  uint32_t Dump = 0;

  // The clock FrameDone reads; tests put their own in.
  int64_t (*Counter)() = nullptr;

  // Sends one whole status message while the monitor is there; a monitor
  // found gone is forgotten for good.
  void Send(const uint8_t (&message)[kStatusMessageBytes]);

 private:
  // The kept source picture (KeepSourcePicture).
  uint8_t* source_ = nullptr;
  size_t sourceBytes_ = 0;
  const uint8_t* sourcePlanes_[3] = {};
  int32_t sourceHeight_ = 0;
  int32_t sourcePitch_ = 0;
};
