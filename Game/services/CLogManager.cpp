/*
 * Sends printf-style text to channel files and, when switched on, copies it to a debugger sink or
 * stderr. Text of every channel passes through Write, which formats it once and serves both
 * outputs according to the channel's flags. Init opens the seven fixed channels, applies the
 * settings, then replays the lines Write held back; they are kept only if HoldEarlyLines ran
 * before them. Open and close markers take the same path with force_ raised. A file failure goes
 * to ReportFileFailure and logging continues.
 */
#include "services/CLogManager.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"

namespace {
// Formats into a string; the file gets the whole text whatever its length.
std::string FormatAll(const char* format, va_list args) {
  // Texts of up to 1023 characters fit here with their NUL. At 1024, vsnprintf has cut the last
  // character, so the text is formatted again into a string of n + 1 bytes.
  char stackBuf[1024];
  va_list copy;
  // vsnprintf uses up the list it is given, so each pass works on its own copy of args.
  va_copy(copy, args);
  int n = std::vsnprintf(stackBuf, sizeof stackBuf, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof stackBuf) return std::string(stackBuf, n);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  va_copy(copy, args);
  std::vsnprintf(s.data(), s.size(), format, copy);
  va_end(copy);
  s.resize(n);
  return s;
}

// The index is the channel number, so the order must match the enum from ChFatal to ChHeap.
const char* const kChannelFiles[7] = {"fatal.log", "log.log", "eai.log", "tai.log", "net.log", "text.log", "heap.log"};
}  // namespace

// Built on the first call, so code that runs before main can log too; its destructor closes the
// channels at exit.
CLogManager& theLogManager() {
  static CLogManager manager;
  return manager;
}

CLogManager::CLogManager() {
  const char* env = std::getenv("KORVANE_LOG_STDERR");
  debuggerOutput_ = env && std::strcmp(env, "1") == 0;
}

CLogManager::~CLogManager() { CloseAll(); }

void CLogManager::Init(const LogSettings& s) {
  failureReported_ = false;
  pfs::MakeDir("logs");
  for (int i = 0; i < 7; ++i) {
    if (OpenAt(i, kChannelFiles[i]) < 0) ReportFileFailure("cannot create", kChannelFiles[i], errno);
  }
  // Flags are set after opening because OpenAt resets them and the setters refuse a channel
  // without a file. ChFatal is not listed, so it keeps the defaults: file and debugger on, no
  // flush after each line.
  const struct { int ch; int disableLog, disableTrace; } flags[] = {
      {ChGeneral, s.Log_DisableGeneral, s.Trace_DisableGeneral}, {ChEai, s.Log_DisableEai, s.Trace_DisableEai},
      {ChTai, s.Log_DisableTai, s.Trace_DisableTai},             {ChNet, s.Log_DisableNet, s.Trace_DisableNet},
      {ChText, 0, 0}};
  for (const auto& f : flags) {
    SetToFile(f.ch, f.disableLog == 0);
    SetToDebugger(f.ch, f.disableTrace == 0);
    SetFlush(f.ch, false);
  }
  SetToFile(ChHeap, s.MemGuard_LogEnable != 0);
  SetToDebugger(ChHeap, false);
  SetFlush(ChHeap, true);

  // Holding ends before the replay, so a line whose channel failed to open is discarded instead of
  // being held again.
  holding_ = false;
  std::vector<HeldLine> held;
  held.swap(held_);
  heldBytes_ = 0;
  // The text is already formatted; passing it through "%s" keeps a percent sign in it from being
  // read as a conversion.
  for (const HeldLine& line : held) Print(line.channel, "%s", line.text.c_str());
  if (droppedBytes_ > 0)
    Print(ChGeneral, "CLogManager: %zu bytes of the lines written before the logs opened are lost\n", droppedBytes_);
  droppedBytes_ = 0;
}

void CLogManager::HoldEarlyLines() { holding_ = true; }

void CLogManager::ReportFileFailure(const char* what, const std::string& name, int err) {
  // One message covers all failures until the next Init clears the flag, so a full disk does not
  // flood stderr.
  if (failureReported_) return;
  failureReported_ = true;
  std::fprintf(stderr, "%s: %s the log file logs\\%s: %s\n", program_invocation_short_name, what, name.c_str(),
               std::strerror(err));
}

// Takes the lowest channel without a file, which can be one of the fixed seven if that one is
// closed. Returns -1 when all 16 are in use.
int CLogManager::OpenChannel(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kChannels; ++i)
    if (!channels_[i].file) return OpenAt(i, name);
  return -1;
}

int CLogManager::OpenAt(int channel, const char* name) {
  if (!Valid(channel) || channels_[channel].file) return -1;
  std::string path = std::string("logs\\") + name;
  pfs::File* f = pfs::Open(path.c_str(), pfs::Mode::Write);
  if (!f) return -1;
  // Clears the name and flags left by an earlier use of this channel. The file must be set before
  // Marker, since Write skips channels that are not open.
  channels_[channel] = Channel{};
  channels_[channel].file = f;
  channels_[channel].name = name;
  Marker(channel, "\n[Open]  ");
  return channel;
}

// force_ makes the marker and its time appear even on a channel whose outputs are both off. The
// old value is put back afterwards.
void CLogManager::Marker(int channel, const char* text) {
  bool old = force_;
  force_ = true;
  Print(channel, "%s", text);
  WriteTime(channel);
  force_ = old;
}

int CLogManager::CloseChannel(int channel) {
  if (!IsOpen(channel)) return -1;
  Marker(channel, "\n[Close]  ");
  // Cleared so that a failed close does not report an errno left by an earlier call.
  errno = 0;
  if (!pfs::Close(channels_[channel].file)) ReportFileFailure("cannot write", channels_[channel].name, errno);
  channels_[channel].file = nullptr;
  return 0;
}

void CLogManager::CloseAll() {
  for (int i = 0; i < kChannels; ++i) CloseChannel(i);
}

bool CLogManager::IsOpen(int channel) const { return Valid(channel) && channels_[channel].file; }

int CLogManager::SetToFile(int channel, bool flag) {
  if (!IsOpen(channel)) return -1;
  channels_[channel].toFile = flag;
  return 0;
}

int CLogManager::SetToDebugger(int channel, bool flag) {
  if (!IsOpen(channel)) return -1;
  channels_[channel].toDebugger = flag;
  return 0;
}

int CLogManager::SetFlush(int channel, bool flag) {
  if (!IsOpen(channel)) return -1;
  channels_[channel].flush = flag;
  return 0;
}

namespace {
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void CLogManager::FlushAll() {
  // Stamped on direct calls too, so FlushIfDue waits a full interval after any flush. NowMs uses
  // the steady clock, which setting the system time does not move.
  lastFlushMs_ = NowMs();
  for (Channel& ch : channels_)
    if (ch.file && !pfs::Flush(ch.file)) ReportFileFailure("cannot write", ch.name, errno);
}

void CLogManager::FlushIfDue() {
  if (NowMs() - lastFlushMs_ >= kFlushIntervalMs) FlushAll();
}

void CLogManager::WriteTime(int channel) {
  std::time_t now = std::time(nullptr);
  char buf[64];
  std::tm tmv;
  localtime_r(&now, &tmv);
  // ctime's text: "Www Mmm dd hh:mm:ss yyyy\n"
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y\n", &tmv);
  Print(channel, "%s\n", buf);
}

void CLogManager::Write(int channel, const char* format, va_list args) {
  if (!format || !Valid(channel)) return;
  if (!IsOpen(channel)) {
    if (!holding_) return;
    // Formatted now, because the caller's arguments are gone by the time Init replays the line.
    std::string text = FormatAll(format, args);
    // The limit is tested line by line: with 65000 bytes held, a 600-byte line is dropped (65600 >
    // 65536), but a later one of 500 is still kept.
    if (heldBytes_ + text.size() > kHeldBytes) {
      droppedBytes_ += text.size();
    } else {
      heldBytes_ += text.size();
      held_.push_back({channel, std::move(text)});
    }
    return;
  }
  Channel& ch = channels_[channel];
  bool toFile = ch.toFile || force_;
  bool toDebugger = ch.toDebugger || force_;
  // Leaves before formatting, so a channel with both outputs off costs little.
  if (!toFile && !toDebugger) return;
  std::string text = FormatAll(format, args);
  if (toFile && pfs::Write(ch.file, text.data(), text.size()) != text.size())
    ReportFileFailure("cannot write", ch.name, errno);
  if (toDebugger) {
    // The file already has the whole text; just the debugger copy is cut. A text of 5000
    // characters logs its size to ChFatal and is cut to 4095. That message is short, so the nested
    // Print cannot come back here.
    if (text.size() > kDebugBufferSize - 1) {
      Print(ChFatal, "CLogManager::Write: buffer overflow (%d)\n", static_cast<int>(text.size()));
      text.resize(kDebugBufferSize - 1);
    }
    if (debuggerSink_) {
      debuggerSink_(text.c_str());
    } else if (debuggerOutput_) {
      std::fputs(text.c_str(), stderr);
    }
  }
  if (ch.flush && !pfs::Flush(ch.file)) ReportFileFailure("cannot write", ch.name, errno);
}

void CLogManager::Print(int channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(channel, format, args);
  va_end(args);
}

// Each function hands its va_list to Write, because C++ cannot pass "..." on to Print.
#define KORV_LOG_ENTRY(name, channel)          \
  void name(const char* format, ...) {         \
    va_list args;                              \
    va_start(args, format);                    \
    theLogManager().Write(channel, format, args); \
    va_end(args);                              \
  }
KORV_LOG_ENTRY(LogFatal, CLogManager::ChFatal)
KORV_LOG_ENTRY(LogGeneral, CLogManager::ChGeneral)
KORV_LOG_ENTRY(LogEai, CLogManager::ChEai)
KORV_LOG_ENTRY(LogTai, CLogManager::ChTai)
KORV_LOG_ENTRY(LogNet, CLogManager::ChNet)
KORV_LOG_ENTRY(LogText, CLogManager::ChText)
KORV_LOG_ENTRY(LogHeap, CLogManager::ChHeap)
#undef KORV_LOG_ENTRY
