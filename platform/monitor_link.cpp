/*
 * Carries messages between processes as datagrams over a local socket whose file lies in a folder
 * closed to other users. Both ends get the path from MonitorAddress: MonitorInbox binds it and
 * reads from it, ConnectMonitor connects to it and hands back a SocketLink that sends. The
 * descriptor belongs to the object that holds it and is closed with it.
 */
#include "platform/monitor_link.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <new>

namespace platform {

namespace {

// A folder only this user can enter: owned by the user, a real folder (not
// a link to one), closed to group and others.
bool PrivateFolder(const std::string& dir) {
  // lstat does not follow a link, so a link to a folder fails S_ISDIR.
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  // One byte stays free for the ending zero: with the 108 bytes of Linux, a path of 107 fits and
  // one of 108 is refused.
  if (path.empty() || path.size() >= sizeof(addr->sun_path)) return false;
  memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

bool ConnectTo(int fd, const sockaddr_un& addr) {
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

class SocketLink final : public MonitorLink {
 public:
  explicit SocketLink(int fd) : fd_(fd) {}
  ~SocketLink() override { close(fd_); }

  bool Send(const void* message, size_t size) override {
    for (;;) {
      // MSG_NOSIGNAL turns a broken connection into EPIPE instead of a SIGPIPE, which by default
      // ends the process.
      const ssize_t n = send(fd_, message, size, MSG_NOSIGNAL);
      if (n >= 0) return true;
      switch (errno) {
        case EINTR:
          continue;
        case ECONNREFUSED:
        case ECONNRESET:
        case ENOTCONN:
        case EPIPE:
        case ENOENT:
          return false;
        default:
          // Out of buffers and the like: this message is lost, the monitor
          // is still there.
          return true;
      }
    }
  }

 private:
  int fd_;
};

}  // namespace

std::string MonitorAddress(const char* title, bool create) {
  // A slash in the title would lead out of the checked folder.
  if (!title || !*title || strchr(title, '/')) return std::string();
  std::string dir;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && PrivateFolder(runtime)) {
    dir = runtime;
  } else {
    dir = "/tmp/zorvex-" + std::to_string(static_cast<unsigned long>(getuid()));
    // The result is not looked at: the folder may exist already, and PrivateFolder decides either
    // way.
    if (create) mkdir(dir.c_str(), 0700);
    if (!PrivateFolder(dir)) return std::string();
  }
  std::string path = dir + "/" + title;
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return std::string();
  return path;
}

MonitorLink* ConnectMonitor(const char* title) {
  sockaddr_un addr;
  // An address that could not be formed is empty, and FillAddress refuses it.
  if (!FillAddress(MonitorAddress(title, false), &addr)) return nullptr;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (!ConnectTo(fd, addr)) {
    close(fd);
    return nullptr;
  }
  MonitorLink* link = new (std::nothrow) SocketLink(fd);
  if (!link) close(fd);
  return link;
}

MonitorInbox::MonitorInbox(const char* title) {
  const std::string path = MonitorAddress(title, true);
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const int on = 1;
  // Asks the kernel to attach the sender's credentials, which Receive looks for.
  setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    bool taken = false;
    if (errno == EADDRINUSE) {
      // Left by a monitor that died: nobody answers there any more.
      const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      const bool live = probe >= 0 && ConnectTo(probe, addr);
      // Only a refused connection counts as a dead address. errno must be read before the close,
      // which may change it.
      const bool stale = probe >= 0 && !live && errno == ECONNREFUSED;
      if (probe >= 0) close(probe);
      taken = stale && unlink(path.c_str()) == 0 &&
              bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    if (!taken) {
      close(fd);
      return;
    }
  }
  // Set only after a successful bind, so Close never unlinks an address this inbox did not bind.
  fd_ = fd;
  address_ = path;
}

MonitorInbox::~MonitorInbox() { Close(); }

void MonitorInbox::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(address_.c_str());
}

long MonitorInbox::Receive(void* buffer, size_t capacity, int timeoutMs, uint32_t* senderProcess) {
  if (fd_ < 0) return -1;
  pollfd p = {fd_, POLLIN, 0};
  int ready;
  do {
    // poll takes a negative timeout as endless, so it becomes 0 here.
    ready = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return -1;
  if (ready == 0) return 0;

  iovec iov = {buffer, capacity};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t n;
  do {
    // MSG_TRUNC gives the datagram's full length: 300 bytes into a buffer of 100 return 300 with
    // 100 copied. MSG_DONTWAIT keeps the call from blocking if the message is gone since poll.
    n = recvmsg(fd_, &msg, MSG_TRUNC | MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN ? 0 : -1;
  if (senderProcess) {
    *senderProcess = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred cred;
        memcpy(&cred, CMSG_DATA(c), sizeof(cred));
        *senderProcess = static_cast<uint32_t>(cred.pid);
      }
    }
  }
  // An empty datagram carries nothing: it counts as none.
  return n == 0 ? 0 : static_cast<long>(n);
}

}  // namespace platform
