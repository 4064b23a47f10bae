#pragma once
// The global log: printf-style texts to numbered channel files under "logs", optionally copied to
// the debugger output (stderr here). Nothing adds prefixes or line breaks: callers begin their
// formats with "\n".
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pfs { struct File; }

// Which channels write where; start-up fills it from the game constants.
struct LogSettings {
  int Log_DisableGeneral = 0, Trace_DisableGeneral = 0;
  int Log_DisableEai = 0, Trace_DisableEai = 0;
  int Log_DisableTai = 0, Trace_DisableTai = 0;
  int Log_DisableNet = 0, Trace_DisableNet = 0;
  int MemGuard_LogEnable = 0;
};

class CLogManager {
 public:
  static constexpr int kChannels = 16;
  static constexpr int kDebugBufferSize = 4096;
  enum { ChFatal = 0, ChGeneral, ChEai, ChTai, ChNet, ChText, ChHeap };

  CLogManager();
  ~CLogManager();
  CLogManager(const CLogManager&) = delete;
  CLogManager& operator=(const CLogManager&) = delete;

  // Creates "logs" and opens the seven channel files, each on its own fixed channel: a file that
  // cannot be created leaves only its channel without a file. Then writes the held lines.
  void Init(const LogSettings& settings = LogSettings());
  // From now until Init, lines for channels that are not open yet are kept (up to kHeldBytes) and
  // written once their channel opens, so that what start-up says before the logs open is not lost.
  void HoldEarlyLines();
  static constexpr size_t kHeldBytes = 64 * 1024;
  int OpenChannel(const char* name);
  int CloseChannel(int channel);
  void CloseAll();
  int SetToFile(int channel, bool flag);
  int SetToDebugger(int channel, bool flag);
  int SetFlush(int channel, bool flag);
  // Puts what the channels hold in their buffers into the files, so that a log read while the game
  // runs (or after it hangs) ends with its last whole line.
  void FlushAll();
  // FlushAll when a second has passed since the last one; the frame driver calls it every frame.
  void FlushIfDue();
  static constexpr int kFlushIntervalMs = 1000;
  void WriteTime(int channel);
  void Write(int channel, const char* format, va_list args);
  void Print(int channel, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool IsOpen(int channel) const;

  // The debugger output: off unless switched on (or KORVANE_LOG_STDERR=1 at start). A sink replaces
  // stderr, for tests.
  void SetDebuggerOutput(bool on) { debuggerOutput_ = on; }
  void SetDebuggerSink(void (*sink)(const char* text)) { debuggerSink_ = sink; }

 private:
  struct Channel {
    pfs::File* file = nullptr;
    std::string name;
    bool toFile = true;
    bool toDebugger = true;
    bool flush = false;
  };
  int OpenAt(int channel, const char* name);
  // A log file that cannot be created or written is told once on stderr; the game goes on.
  void ReportFileFailure(const char* what, const std::string& name, int err);
  void Marker(int channel, const char* text);
  static bool Valid(int channel) { return channel >= 0 && channel < kChannels; }

  Channel channels_[kChannels];
  bool force_ = false;
  bool debuggerOutput_ = false;
  void (*debuggerSink_)(const char*) = nullptr;
  struct HeldLine {
    int channel;
    std::string text;
  };
  bool holding_ = false;
  std::vector<HeldLine> held_;
  size_t heldBytes_ = 0;
  size_t droppedBytes_ = 0;
  bool failureReported_ = false;
  int64_t lastFlushMs_ = 0;
};

CLogManager& theLogManager();

void LogFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogGeneral(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogEai(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogTai(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogNet(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogHeap(const char* format, ...) __attribute__((format(printf, 1, 2)));
