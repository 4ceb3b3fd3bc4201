// zorvex-monitor: shows, live in the terminal, the table that each running
// engine with the performance report on sends: worker count, actual and
// attainable frame rates, frames processed, dump files and filter settings.
//
// Start it first, then the host: an engine looks for the monitor once, when
// it is created.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/monitor_link.h"
#include "status_table.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr const char* kTitle = "Quenlab Performance";

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: zorvex-monitor [--plain]\n"
               "Shows the performance tables of the engines that report to the monitor\n"
               "titled \"%s\". Engines report when the profile beside the library\n"
               "(libzorvex.log) has [Main] PerformanceProfile=1; start the monitor first.\n"
               "  --plain  print each new table below the last instead of redrawing\n",
               kTitle);
}

// The exit status when the command line ends the program before it
// listens (--help, or an unknown option), else nothing.
std::optional<int> ParseArguments(int argc, char** argv, bool* plain) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plain") == 0) {
      *plain = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "zorvex-monitor: unknown option %s\n", argv[i]);
      Usage(stderr);
      return 2;
    }
  }
  return std::nullopt;
}

void ComplainCannotListen() {
  const std::string where = platform::MonitorAddress(kTitle, false);
  std::fprintf(stderr, "zorvex-monitor: cannot listen at %s: %s\n",
               where.empty() ? "(no private runtime folder)" : where.c_str(),
               where.empty() ? "set XDG_RUNTIME_DIR to a folder only you can use"
                             : "another monitor is already running there");
}

// Shows the board: plain, the tables that changed below what was printed
// before; else the whole board redrawn in place.
void Draw(monitor::StatusBoard& board, bool plain, const std::string& address) {
  if (plain) {
    const std::string tables = monitor::RenderChanges(board);
    if (!tables.empty()) std::printf("%s\n", tables.c_str());
  } else {
    const std::string screen = monitor::Render(board, address);
    // From the top left, each line cleared past its end, then the rest
    // of the screen.
    std::string lines;
    for (char c : screen) lines += c == '\n' ? std::string("\x1b[K\n") : std::string(1, c);
    std::printf("\x1b[H%s\x1b[J", lines.c_str());
  }
  std::fflush(stdout);
}

// Applies each message as it comes and redraws at most every kRedrawGap,
// until a signal stops the monitor or the inbox fails.
void ShowMessages(platform::MonitorInbox* inbox, bool plain) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kRedrawGap = std::chrono::milliseconds(100);
  constexpr int kWaitMilliseconds = 50;  // so that a signal is seen soon
  monitor::StatusBoard board;
  bool changed = true;
  Clock::time_point lastDraw = Clock::now() - kRedrawGap;
  uint8_t message[monitor::kMessageBytes + 1];
  while (!g_stop) {
    uint32_t process = 0;
    const long received = inbox->Receive(message, sizeof(message), kWaitMilliseconds, &process);
    if (received < 0) break;
    if (received > 0) changed |= board.Apply(message, static_cast<size_t>(received), process);
    if (changed && Clock::now() - lastDraw >= kRedrawGap) {
      Draw(board, plain, inbox->address());
      lastDraw = Clock::now();
      changed = false;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool plain = false;
  if (const std::optional<int> status = ParseArguments(argc, argv, &plain)) return *status;

  platform::MonitorInbox inbox(kTitle);
  if (!inbox.ok()) {
    ComplainCannotListen();
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);

  if (plain) {
    std::printf("Quenlab Performance: listening at %s\n", inbox.address().c_str());
  } else {
    std::printf("\x1b[2J");
  }
  ShowMessages(&inbox, plain);
  inbox.Close();
  return 0;
}
