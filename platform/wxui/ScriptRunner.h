#pragma once
// Runs a UI script (UiScript.h) from a timer of the event loop. The timer is re-armed before each
// step, so that a step that opens a modal dialog (whose event loop runs inside the step) lets the
// script go on inside that loop: that is how a script fills and ends dialogs. A wait past its bound,
// or a step that cannot be done, ends the program with an "error:" line (exit status 3).
#include <chrono>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/timer.h>

#include "platform/wxui/UiScript.h"

class wxDialog;
class wxWindow;

namespace wxui {

class ScriptRunner : public wxEvtHandler {
 public:
  static constexpr int kTickMs = 20;
  // Far above the normal time of a wait: a loaded machine only makes a script slower.
  static constexpr int kDefaultTimeoutMs = 60000;

  // The runner of this process, or null when no script runs.
  static ScriptRunner* active();
  // Reads the script and starts it; false when it cannot be read.
  static bool start(const std::string& path);

  // Answers a message box when the current step is "answer".
  bool takeAnswer(int* answer);
  void pushDialog(wxDialog* dialog);
  void popDialog(wxDialog* dialog);

 private:
  ScriptRunner(std::vector<ScriptStep> steps, std::string path, size_t read, int lines);
  void onTimer(wxTimerEvent& event);
  // Runs the current step; false when it has to wait for the next tick.
  bool step(const ScriptStep& s);
  void advance();
  bool waited(const ScriptStep& s, const std::string& what);
  // A step that cannot be done: skipped under "lenient", else the end of the run.
  bool cannot(const ScriptStep& s, const std::string& why);
  // Reads the lines appended to a followed script; false when there are none yet.
  bool readMore();
  // What input can reach now, into the file (temp file, then rename: the reader never sees half).
  void writeWindows(const ScriptStep& s);
  [[noreturn]] void fail(const ScriptStep& s, const std::string& why);
  wxWindow* activeWindow() const;
  wxWindow* findControl(int id) const;
  void press(wxWindow* where, int id, const ScriptStep& s);
  void quit(int code);
  // A file the script names: a relative name is beside the script.
  std::string beside(const std::string& file) const;

  std::vector<ScriptStep> steps_;
  std::string path_, folder_;
  size_t read_ = 0;    // bytes of the script read so far (whole lines)
  int lines_ = 0;      // lines of the script read so far
  bool following_ = false, lenient_ = false;
  size_t next_ = 0;
  bool started_ = false;  // the current step has begun (its time runs)
  std::chrono::steady_clock::time_point since_;
  size_t stepLines_ = 0, previousStepLines_ = 0;  // transcript lines when this step and the one before began
  int timeoutMs_ = kDefaultTimeoutMs;
  std::vector<wxDialog*> dialogs_;
  wxDialog* closing_ = nullptr;  // ended by the script, not yet closed
  wxTimer timer_;
  bool finished_ = false;
};

}  // namespace wxui
