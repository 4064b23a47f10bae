#pragma once
// Running a window program of the channel on an X display of the test's own, so that parallel tests
// never draw over each other's windows, from a temporary program folder of copied files.
#include <string>
#include <vector>

#include "platform/process/Process.h"
#include "support/WaitUntil.h"

namespace testsupport {

// An Xvfb server (1280x1024x24, no TCP, no reset) started with -displayfd, so that it picks a
// free display itself and tells which; ended by the destructor.
class OwnDisplay {
 public:
  OwnDisplay();
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;
  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"

 private:
  pproc::Process server_;
  std::string name_;
};

// A temporary folder laid out as an installation: copies (hard links where the disk allows) of a
// program and its libraries, never symbolic links, because the programs find their folder and
// libraries through /proc/self/exe. Removed by the destructor.
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;
  // Places the host file in the folder under its own name; false when it cannot.
  bool add(const std::string& hostFile);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The bound of a whole scripted run: several of the script's waits, each bounded by a minute (the
// script's own "timeout", unless it sets another).
constexpr int kUiRunMs = 5 * kWaitMs;
// A script of no steps: the run is scripted all the same, so every message box takes its default
// button.
constexpr const char* kNoSteps = "# every message box takes its default button\n";

// One run of a program on a display: its working directory is its folder; the test's folder (work)
// holds its registry (KORVANE_REGISTRY_DIR), HOME and XDG_CONFIG_HOME, the script and transcript,
// and its stdout and stderr. KORVANE_NO_SHELL=1 and NO_AT_BRIDGE=1 are set.
struct UiRun {
  std::string program;  // host path, normally inside a ProgramFolder
  std::vector<std::string> args;
  std::string work;          // the test's folder, created when missing
  std::string script;        // the UI script's text ("" for none)
  std::string transcript;    // host path of the transcript ("" : work/transcript.txt)
  std::vector<std::string> env;  // further NAME=value settings
};

// Starts the run; false when it cannot start.
bool StartUiRun(const OwnDisplay& display, UiRun* run, pproc::Process* out);
// The run's transcript, and what it wrote on stdout and stderr, as text.
std::string ReadTranscript(const UiRun& run);
std::string ReadOutput(const UiRun& run);

}  // namespace testsupport
