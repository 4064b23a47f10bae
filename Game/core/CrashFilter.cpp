/*
 * Records a fault and leaves a marker that a later start can act on. InstallCrashFilter works out
 * the marker's host path and registers the handler; on a fault CrashFilter writes to the log
 * channels, then the marker, then shows a message box unless the program runs headless. Source
 * lines appear only between ImageInit and ImageCleanup, which switch the lookup on and off.
 * RunCrashReporter finds the marker and starts the reporter program.
 */
#include "core/CrashFilter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/CGameApp.h"
#include "platform/app/App.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "services/CLogManager.h"

namespace {
struct CrashState {
  bool imageReady = false;
  char flagHostPath[4096] = {};  // resolved before any fault: the handler must not allocate for it
};
CrashState& S() {
  static CrashState s;
  return s;
}

void HandlerThunk(const pcrash::CrashInfo& info) { CrashFilter(info); }
}  // namespace

void InstallCrashFilter() {
  std::string host;
  // A path that cannot be resolved or does not fit leaves the buffer empty, and CrashFilter then
  // writes no marker.
  if (pfs::ResolveForCreate("logs\\crash_flag.log", &host) && host.size() < sizeof S().flagHostPath)
    std::memcpy(S().flagHostPath, host.c_str(), host.size() + 1);
  pcrash::Install(HandlerThunk);
}

void LookupSourceLine(uintptr_t address, SourceLineInfo* out) {
  // The result is reset first, so each early return leaves line -1, which callers test for.
  out->file.clear();
  out->line = -1;
  out->displacement = 0;
  if (!S().imageReady) return;
  pcrash::SourceLine sl;
  if (!pcrash::LookupSourceLine(address, &sl)) return;
  out->file = sl.file;
  out->line = sl.line;
  out->displacement = sl.displacement;
}

void ProfilerReport() { LogGeneral("\nProfiler not enabled\n"); }

int CrashFilter(const pcrash::CrashInfo& info) {
  SourceLineInfo line;
  LookupSourceLine(info.address, &line);
  CLogManager& log = theLogManager();
  for (int ch = 0; ch <= 6; ++ch) {
    if (line.line >= 0)
      log.Print(ch, "Program crashed in %s at line %d (+%d bytes)\n", line.file.c_str(), line.line, line.displacement);
    log.Print(ch, "Exception (%d) 0x%08x at 0x%08lx\n", theCrashCount, info.code,
              static_cast<unsigned long>(info.address));
    log.CloseChannel(ch);
  }
  // Raised only after the loop, so all seven channels show the same crash number.
  ++theCrashCount;
  char text[256];
  std::snprintf(text, sizeof text, "Exception 0x%08x at 0x%08lx\n\nLog files flushed, press OK to exit\n\n", info.code,
                static_cast<unsigned long>(info.address));
  ProfilerReport();
  // The running game is not saved from here: its state may be what faulted, and the save code is
  // not safe inside a fault handler.
  if (S().flagHostPath[0]) pcrash::WriteMarkerFile(S().flagHostPath);
  if (!papp::IsHeadless()) {
    pcrash::EndChildrenOnTerm();
    papp::FaultMessageBox(text, "KV4 Internal Error");
  }
  return 1;
}

// Besides switching the lookup on, this translates a list of hexadecimal addresses, one per line
// of xlat.in, into xlat.out. Without the input file nothing more happens.
void ImageInit() {
  LogGeneral("ImageInit: ");
  S().imageReady = true;
  LogGeneral("OK\n");
  pfs::File* in = pfs::Open("xlat.in", pfs::Mode::Read);
  if (!in) return;
  std::vector<uint8_t> data(static_cast<size_t>(pfs::Size(in) > 0 ? pfs::Size(in) : 0));
  if (!data.empty()) pfs::Read(in, data.data(), data.size());
  pfs::Close(in);
  std::string outText;
  std::string text(data.begin(), data.end());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline still counts: for "10\n20" the second search finds nothing,
    // end becomes 5 and pos 6, which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string lineText = text.substr(pos, end - pos);
    pos = end + 1;
    unsigned long address = 0;
    char buf[512];
    // A blank line fails here too, so each input line gives one output line.
    if (std::sscanf(lineText.c_str(), "%lx", &address) != 1) {
      outText += "Error reading address\n";
      continue;
    }
    SourceLineInfo sl;
    LookupSourceLine(address, &sl);
    if (sl.line < 0) {
      outText += "No debug info available\n";
    } else {
      std::snprintf(buf, sizeof buf, "%8lx -> %s : %d+%d bytes\n", address, sl.file.c_str(), sl.line, sl.displacement);
      outText += buf;
    }
  }
  pfs::WriteFileAtomic("xlat.out", outText.data(), outText.size());
}

void ImageCleanup() { S().imageReady = false; }

void WriteCrashFlag() {
  pfs::File* f = pfs::Open("logs\\crash_flag.log", pfs::Mode::Write);
  if (f) pfs::Close(f);
}

void DeleteCrashFlag() { pfs::Delete("logs\\crash_flag.log"); }

void RunCrashReporter() {
  if (!pfs::Exists("logs\\crash_flag.log")) return;
  // Removed before the reporter starts, so a reporter that fails to start is not tried again at
  // the next run.
  DeleteCrashFlag();
  char args[64];
  std::snprintf(args, sizeof args, " Korvane4,\\logs,Message.txt,0,%d", GetLanguageIndex());
  pproc::Process p;
  if (pproc::Start("./Faultpost.exe", pproc::SplitCommandLine(args), "", &p)) pproc::Wait(&p, -1);
}
