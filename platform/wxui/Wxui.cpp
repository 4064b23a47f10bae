/*
 * Puts message boxes and modal dialogs behind functions that a running script can answer and that
 * record the outcome in the transcript. MessageBox takes its answer from the script, from the
 * style's default or from a real box, in that order of choice. ShowModal tells the runner about a
 * dialog for as long as it is open. StartScript sets up the runner that both of them look for.
 */
#include "platform/wxui/Wxui.h"

#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include "platform/wxui/ScriptRunner.h"
#include "platform/wxui/Transcript.h"

namespace wxui {
namespace {

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// wxTheApp is null until the application object exists, and no box can be shown before that. A
// variable that is set but empty counts as no display.
bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wxTheApp && ((x && *x) || (wayland && *wayland));
}

// The toolkit's box for a style; its answer in the style's own terms.
int ShowBox(wxWindow* owner, const wxString& text, const wxString& caption, unsigned style) {
  // The low four bits of the style choose the buttons, the next four the icon.
  const unsigned set = style & 0xF;
  long flags = 0;
  switch (set) {
    case kOkCancel:
    case kRetryCancel: flags = wxOK | wxCANCEL; break;
    case kYesNo: flags = wxYES_NO; break;
    case kYesNoCancel:
    case kAbortRetryIgnore: flags = wxYES_NO | wxCANCEL; break;
    default: flags = wxOK; break;
  }
  switch (style & 0xF0) {
    case kIconStop: flags |= wxICON_ERROR; break;
    case kIconQuestion: flags |= wxICON_QUESTION; break;
    case kIconExclamation: flags |= wxICON_WARNING; break;
    case kIconInformation: flags |= wxICON_INFORMATION; break;
    default: break;
  }
  // The first button is the default without a flag, so only the others need one. Abort, Retry and
  // Ignore are shown on the Yes, No and Cancel buttons, hence a default of Retry becomes
  // wxNO_DEFAULT.
  const int def = DefaultAnswer(style);
  if (def == kIdCancel || def == kIdIgnore) flags |= wxCANCEL_DEFAULT;
  if (def == kIdNo || (set == kAbortRetryIgnore && def == kIdRetry)) flags |= wxNO_DEFAULT;
  wxMessageDialog box(owner, text, caption, flags);
  if (set == kAbortRetryIgnore) box.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
  if (set == kRetryCancel) box.SetOKCancelLabels("&Retry", wxID_CANCEL);
  // Undoes the relabelling: a click on "Retry" returns wxID_NO in an abort-retry-ignore box but
  // wxID_OK in a retry-cancel box, and both become kIdRetry.
  switch (box.ShowModal()) {
    case wxID_OK: return set == kRetryCancel ? kIdRetry : kIdOk;
    case wxID_YES: return set == kAbortRetryIgnore ? kIdAbort : kIdYes;
    case wxID_NO: return set == kAbortRetryIgnore ? kIdRetry : kIdNo;
    case wxID_CANCEL: return set == kAbortRetryIgnore ? kIdIgnore : kIdCancel;
    default: return DefaultAnswer(style);
  }
}

std::string ResultName(int result) {
  switch (result) {
    case wxID_OK: return "ok";
    case wxID_CANCEL: return "cancel";
    case wxID_YES: return "yes";
    case wxID_NO: return "no";
    default: return std::to_string(result);
  }
}

}  // namespace

int MessageBox(wxWindow* owner, const wxString& text, const wxString& caption, unsigned style) {
  int answer = 0;
  std::string how;
  // The runner is asked before the display is checked, so a scripted run does not depend on one
  // here.
  if (ScriptRunner* runner = ScriptRunner::active()) {
    if (!runner->takeAnswer(&answer)) {
      answer = DefaultAnswer(style);
      how = " (default)";
    }
  } else if (!HaveDisplay()) {
    answer = DefaultAnswer(style);
    how = " (no display)";
    std::fprintf(stderr, "MessageBox: %s: %s -> %s\n", Utf8(caption).c_str(), Utf8(text).c_str(), AnswerName(answer));
  } else {
    answer = ShowBox(owner, text, caption, style);
  }
  Transcript::get().write("box: " + Utf8(caption) + " | " + Utf8(text) + " -> " + AnswerName(answer) + how);
  return answer;
}

int ShowModal(wxDialog& dialog) {
  ScriptRunner* runner = ScriptRunner::active();
  if (runner) runner->pushDialog(&dialog);
  // Blocks until the dialog ends. The dialog has to be pushed before this, because the script's
  // steps run inside this call and look for it. The title is read afterwards, so the transcript
  // shows the one it had at the end.
  const int result = dialog.ShowModal();
  if (runner) runner->popDialog(&dialog);
  Transcript::get().write("dialog: " + Utf8(dialog.GetTitle()) + " -> " + ResultName(result));
  return result;
}

// True means that nothing failed, not that a script runs: it is also the result when no script is
// named or one is already active.
bool StartScript() {
  if (ScriptRunner::active()) return true;
  const char* path = std::getenv("KORVANE_UI_SCRIPT");
  if (!path || !*path) return true;
  // A failed assertion of the toolkit would open a dialog that no script answers: it is written
  // down instead, and the run goes on.
  wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg) {
    const std::string text = Utf8(file) + ":" + std::to_string(line) + " " + Utf8(func) + ": " + Utf8(cond) + " " + Utf8(msg);
    Transcript::get().write("assert: " + text);
    std::fprintf(stderr, "wx assertion: %s\n", text.c_str());
  });
  return ScriptRunner::start(path);
}

bool ScriptActive() { return ScriptRunner::active() != nullptr; }

void Note(const std::string& text) { Transcript::get().write("note: " + text); }

}  // namespace wxui
