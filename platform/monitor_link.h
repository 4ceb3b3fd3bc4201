// The road from an engine to the performance monitor on this machine.
//
// A monitor listens as a local datagram socket named by its title in the
// user's own runtime folder ($XDG_RUNTIME_DIR, or else /tmp/zorvex-<uid>,
// made 0700), so only the user's own processes reach it. Each message is one
// datagram. A send that finds the monitor gone tells the sender so, and the
// link stays dead even if a new monitor starts under the same title.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The sending end, owned by whoever connected it.
class MonitorLink {
 public:
  virtual ~MonitorLink() = default;
  // Delivers one message, waiting while the monitor's queue is full. False
  // when the monitor is gone.
  virtual bool Send(const void* message, size_t size) = 0;
};

// The monitor listening under title, or null when there is none.
MonitorLink* ConnectMonitor(const char* title);

// Where a monitor titled title listens. Empty when the user has no private
// runtime folder (one owned by someone else, or open to others, is refused);
// create makes the /tmp fallback folder when it is missing.
std::string MonitorAddress(const char* title, bool create);

// The receiving end: what a monitor program listens with.
class MonitorInbox {
 public:
  // Listens under title; a stale address left by a monitor that died is
  // taken over, a live one is not. ok() tells whether it worked.
  explicit MonitorInbox(const char* title);
  ~MonitorInbox();
  MonitorInbox(const MonitorInbox&) = delete;
  MonitorInbox& operator=(const MonitorInbox&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& address() const { return address_; }

  // Waits up to timeoutMs (0: do not wait) for one message and copies at
  // most capacity bytes of it into buffer. Returns the message's full size,
  // 0 when none came, -1 on failure. *senderProcess (optional) receives the
  // sending process's id.
  long Receive(void* buffer, size_t capacity, int timeoutMs, uint32_t* senderProcess);

  // Stops listening and frees the address: later sends find no monitor.
  void Close();

 private:
  int fd_ = -1;
  std::string address_;
};

}  // namespace platform
