// A monitor for the tests: listens where the reporter looks, in a runtime
// folder of the test's own, and decodes what arrives byte by byte.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "diag/zorvex_status.h"
#include "platform/monitor_link.h"

namespace zvtest {

// Points XDG_RUNTIME_DIR at a fresh private folder for the test's life.
class ScopedRuntimeFolder {
 public:
  ScopedRuntimeFolder() {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              ("zv_diag_" + std::to_string(random()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(folder_);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
      had_ = true;
      old_ = old;
    }
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  ~ScopedRuntimeFolder() {
    if (had_) {
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::filesystem::path& path() const { return folder_; }

 private:
  std::filesystem::path folder_;
  bool had_ = false;
  std::string old_;
};

struct Record {
  uint16_t Size = 0;
  uint16_t Kind = 0;
  uint16_t A = 0;  // column index, or row
  uint16_t B = 0;  // column width, or column
  std::u16string Text;
};

struct Message {
  uint32_t Sender = 0;
  std::vector<Record> Records;
};

inline uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Decodes one message, checking its frame: 1024 bytes, records that fit,
// the closing 0 and nothing but zeros after it.
inline Message Decode(const std::vector<uint8_t>& bytes) {
  Message m;
  EXPECT_EQ(bytes.size(), kStatusMessageBytes);
  if (bytes.size() != kStatusMessageBytes) return m;
  m.Sender = Get16(bytes, 0) | (uint32_t{Get16(bytes, 2)} << 16);
  size_t at = 4;
  for (;;) {
    EXPECT_LE(at + 2, bytes.size());
    if (at + 2 > bytes.size()) return m;
    const uint16_t size = Get16(bytes, at);
    if (size == 0) break;
    EXPECT_GE(size, 4);
    EXPECT_LE(at + size, bytes.size());
    if (size < 4 || at + size > bytes.size()) return m;
    Record r;
    r.Size = size;
    r.Kind = Get16(bytes, at + 2);
    size_t text = at + 4;
    if (r.Kind == STATUS_REC_COLUMN || r.Kind == STATUS_REC_CELL) {
      r.A = Get16(bytes, at + 4);
      r.B = Get16(bytes, at + 6);
      text = at + 8;
    }
    if (r.Kind <= STATUS_REC_CELL) {
      size_t p = text;
      while (p + 1 < at + size && Get16(bytes, p) != 0) r.Text.push_back(Get16(bytes, p)), p += 2;
      // The text's terminator and two more zero bytes end the record.
      EXPECT_EQ(size, (text - at) + 2 * (r.Text.size() + 1) + 2) << "record kind " << r.Kind;
    } else {
      EXPECT_EQ(size, 4);
    }
    m.Records.push_back(r);
    at += size;
  }
  for (size_t i = at; i < bytes.size(); ++i) {
    EXPECT_EQ(bytes[i], 0) << "byte " << i << " after the last record";
    if (bytes[i]) break;
  }
  return m;
}

// Listens as the monitor and hands over what arrived. Like a real monitor
// it keeps reading while the engine runs: the engine's sends wait for a
// monitor whose queue is full.
class Recorder {
 public:
  Recorder() : inbox_(std::make_unique<platform::MonitorInbox>(kMonitorTitle)) {
    EXPECT_TRUE(inbox_->ok());
    reader_ = std::thread([this] {
      while (!stop_) {
        bool any;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          any = ReceiveWaiting();
        }
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~Recorder() { Quit(); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Every message sent so far, raw.
  std::vector<std::vector<uint8_t>> TakeRaw() {
    std::lock_guard<std::mutex> lock(mutex_);
    ReceiveWaiting();
    return std::move(received_);
  }
  std::vector<Message> Take() {
    std::vector<Message> out;
    for (const auto& raw : TakeRaw()) out.push_back(Decode(raw));
    return out;
  }
  // Every record sent so far, in order.
  std::vector<Record> TakeRecords() {
    std::vector<Record> out;
    for (const Message& m : Take()) out.insert(out.end(), m.Records.begin(), m.Records.end());
    return out;
  }
  // The monitor goes away.
  void Quit() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    inbox_->Close();
  }

 private:
  // Takes what waits in the queue; false when nothing did.
  bool ReceiveWaiting() {
    bool any = false;
    for (;;) {
      std::vector<uint8_t> b(4096);
      const long n = inbox_->Receive(b.data(), b.size(), 0, nullptr);
      if (n <= 0) return any;
      b.resize(static_cast<size_t>(n));
      received_.push_back(std::move(b));
      any = true;
    }
  }

  std::unique_ptr<platform::MonitorInbox> inbox_;
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> received_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// Cells by (row, column), the last text sent for each.
inline std::u16string CellText(const std::vector<Record>& records, uint16_t row, uint16_t column) {
  std::u16string text;
  bool found = false;
  for (const Record& r : records) {
    if (r.Kind == STATUS_REC_CELL && r.A == row && r.B == column) {
      text = r.Text;
      found = true;
    }
  }
  return found ? text : u"<none>";
}

}  // namespace zvtest
