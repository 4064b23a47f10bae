/*
 * Drives a wxWidgets program from a script, step by step, on a timer that is armed again at each
 * tick. start() parses the script and installs the active runner; onTimer() then runs steps from
 * next_ until one returns false, because it must wait or because the events it caused have to run
 * first. Steps move the script on before they send events, since a handler can open a modal loop
 * whose ticks carry on with the next step. Dialogs are tracked by pushDialog() and popDialog(),
 * and message boxes fetch their answers through takeAnswer(). Results go to the Transcript, and a
 * step that fails ends the process with code 3.
 */
#include "platform/wxui/ScriptRunner.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/popupwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "platform/wxui/Transcript.h"
#include "platform/wxui/Wxui.h"

namespace wxui {
namespace {

using Kind = ScriptStep::Kind;

// Returns a reference so that start() can assign through it; null until a script has been started.
ScriptRunner*& Active() {
  static ScriptRunner* runner = nullptr;
  return runner;
}

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// The four names map to the standard wx ids; with other text the step's own number is used.
int ButtonId(const ScriptStep& s) {
  if (s.text == "ok") return wxID_OK;
  if (s.text == "cancel") return wxID_CANCEL;
  if (s.text == "yes") return wxID_YES;
  if (s.text == "no") return wxID_NO;
  return s.id;
}

// The rows of a list control, list box or choice; false for another kind of control.
bool Rows(wxWindow* w, std::vector<std::string>* rows) {
  rows->clear();
  if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
    // A list without columns still has its item text in column 0, so at least one column is read.
    const int columns = std::max(1, list->GetColumnCount());
    for (long r = 0; r < list->GetItemCount(); ++r) {
      std::string row;
      for (int c = 0; c < columns; ++c) row += (c ? " | " : "") + Utf8(list->GetItemText(r, c));
      rows->push_back(row);
    }
    return true;
  }
  // List boxes, choices and combo boxes share this interface, so one cast serves them all.
  if (auto* items = dynamic_cast<wxItemContainerImmutable*>(w)) {
    for (unsigned i = 0; i < items->GetCount(); ++i) rows->push_back(Utf8(items->GetString(i)));
    return true;
  }
  return false;
}

// The combo box is tested before the choice because wxComboBox derives from wxChoice in some
// ports; the other way round, typed text that matches no row would be lost.
std::string TextOf(wxWindow* w) {
  if (auto* text = dynamic_cast<wxTextCtrl*>(w)) return Utf8(text->GetValue());
  if (auto* combo = dynamic_cast<wxComboBox*>(w)) return Utf8(combo->GetValue());
  if (auto* check = dynamic_cast<wxCheckBox*>(w)) return check->GetValue() ? "1" : "0";
  if (auto* choice = dynamic_cast<wxChoice*>(w)) return Utf8(choice->GetStringSelection());
  return Utf8(w->GetLabel());
}

// Popups that the window's controls show (tips, drop-downs) are windows of their own on the display.
bool HasShownPopup(wxWindow* w) {
  // Searches the whole tree below the window; a popup that exists but is hidden does not count.
  for (wxWindow* child : w->GetChildren()) {
    if (auto* popup = dynamic_cast<wxPopupWindow*>(child); popup && popup->IsShown()) return true;
    if (HasShownPopup(child)) return true;
  }
  return false;
}

std::string ClassName(wxWindow* w) { return w->GetClassInfo() ? Utf8(w->GetClassInfo()->GetClassName()) : "?"; }

// One control of the "windows" list: its id, kind, client size and rows, and its label.
std::string ControlLine(wxWindow* w) {
  std::string kind;
  std::vector<std::string> rows;
  const bool listed = Rows(w, &rows);
  if (dynamic_cast<wxButton*>(w))
    kind = "button";
  else if (dynamic_cast<wxCheckBox*>(w))
    kind = "check";
  else if (auto* text = dynamic_cast<wxTextCtrl*>(w))
    kind = text->IsEditable() ? "text" : "textro";
  else if (dynamic_cast<wxComboBox*>(w))
    kind = "combo";
  else if (dynamic_cast<wxChoice*>(w))
    kind = "choice";
  else if (dynamic_cast<wxListCtrl*>(w))
    kind = "listctrl";
  else if (dynamic_cast<wxListBox*>(w))
    kind = "listbox";
  else if (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxToolBar*>(w))
    kind = "static";
  else
    kind = "window";
  const wxSize size = w->GetClientSize();
  std::string label = Utf8(w->GetLabel());
  // A control has to stay on one line of the list, so line breaks in its label become spaces.
  std::replace(label.begin(), label.end(), '\n', ' ');
  // A button with id 100 and a client area of 80 x 25 gives "control 100 button 80 25 0 wxButton |
  // OK"; the third number is the row count, 0 for controls without rows.
  return "control " + std::to_string(w->GetId()) + " " + kind + " " + std::to_string(size.x) + " " + std::to_string(size.y) + " " +
         std::to_string(listed ? rows.size() : 0) + " " + ClassName(w) + " | " + label;
}

void ListControls(wxWindow* w, std::string* out) {
  for (wxWindow* child : w->GetChildren()) {
    // A hidden child takes its whole subtree with it, and a dialog owned by this window is not
    // part of its layout.
    if (!child->IsShown() || child->IsTopLevel()) continue;
    if (auto* tools = dynamic_cast<wxToolBar*>(child)) {
      // Tools are not child windows, so the recursion would miss them; IsButton() leaves out
      // separators and embedded controls.
      for (size_t i = 0; i < tools->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = tools->GetToolByPos(static_cast<int>(i));
        if (tool && tool->IsButton() && tool->IsEnabled())
          *out += "tool " + std::to_string(tool->GetId()) + " | " + Utf8(tool->GetShortHelp()) + "\n";
      }
    }
    // A disabled control is left out together with its children, which take no input either.
    if (!child->IsEnabled()) continue;
    *out += ControlLine(child) + "\n";
    ListControls(child, out);
  }
}

// Submenus are flattened: their entries appear, their own titles do not. Disabled items are listed
// too; press() checks that state when a command is sent.
void ListMenu(wxMenu* menu, std::string* out) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    if (item->IsSubMenu()) {
      ListMenu(item->GetSubMenu(), out);
      continue;
    }
    std::string label = Utf8(item->GetItemLabelText());
    *out += "menu " + std::to_string(item->GetId()) + " | " + label + "\n";
  }
}

}  // namespace

ScriptRunner* ScriptRunner::active() { return Active(); }

bool ScriptRunner::start(const std::string& path) {
  // Binary mode keeps source.size() equal to the offset in the file, which readMore() seeks to
  // later.
  std::ifstream in(path, std::ios::binary);
  std::string error;
  std::vector<ScriptStep> steps;
  std::string source;
  if (!in) {
    error = "cannot read " + path;
  } else {
    std::stringstream text;
    text << in.rdbuf();
    source = text.str();
    if (!ParseScript(source, &steps, &error)) error = path + ": " + error;
  }
  // Unlike a failing step, a script that cannot be read or parsed does not end the process here:
  // the caller gets false and no runner is installed.
  if (!error.empty()) {
    Transcript::get().write("error: " + error);
    std::fprintf(stderr, "UI script: %s\n", error.c_str());
    return false;
  }
  // A followed script goes on after what was read here.
  const int lines = static_cast<int>(std::count(source.begin(), source.end(), '\n'));
  Active() = new ScriptRunner(std::move(steps), path, source.size(), lines);
  // Nothing runs yet; the first step waits until an event loop delivers the timer event.
  Active()->timer_.StartOnce(kTickMs);
  return true;
}

ScriptRunner::ScriptRunner(std::vector<ScriptStep> steps, std::string path, size_t read, int lines)
    : steps_(std::move(steps)), path_(std::move(path)), read_(read), lines_(lines), timer_(this) {
  // "a/b.txt" gives the folder "a" and "b.txt" gives "."; "/b.txt" gives an empty folder, which
  // beside() still turns into a path from the root.
  const size_t cut = path_.find_last_of('/');
  folder_ = cut == std::string::npos ? "." : path_.substr(0, cut);
  Bind(wxEVT_TIMER, &ScriptRunner::onTimer, this);
}

// Fetches what was appended to the script since the last read. True only when steps were added:
// whole lines that yield none are consumed, but the result is false, so the tick ends and a later
// one looks again.
bool ScriptRunner::readMore() {
  std::ifstream in(path_, std::ios::binary);
  if (!in || !in.seekg(static_cast<std::streamoff>(read_))) return false;
  std::stringstream text;
  text << in.rdbuf();
  std::string more = text.str();
  const size_t eol = more.find_last_of('\n');
  if (eol == std::string::npos) return false;  // no whole line yet
  // A last line still being written is left for a later call: of "a\nb" only "a\n" is taken, and
  // read_ grows by 2.
  more.resize(eol + 1);
  std::vector<ScriptStep> steps;
  std::string error;
  if (!ParseScript(more, &steps, &error, lines_ + 1)) {
    Transcript::get().write("error: " + path_ + ": " + error);
    std::fprintf(stderr, "UI script: %s: %s\n", path_.c_str(), error.c_str());
    // There is no step to blame for a parse error, so this ends the process itself, in the same
    // way as fail().
    std::fflush(nullptr);
    _exit(3);
  }
  read_ += more.size();
  lines_ += static_cast<int>(std::count(more.begin(), more.end(), '\n'));
  steps_.insert(steps_.end(), steps.begin(), steps.end());
  return !steps.empty();
}

// Hands over an answer only when the step now due is an Answer step; otherwise the script stays
// where it is and *answer is left untouched.
bool ScriptRunner::takeAnswer(int* answer) {
  if (finished_ || next_ >= steps_.size() || steps_[next_].kind != Kind::Answer) return false;
  *answer = steps_[next_].number;
  advance();
  return true;
}

void ScriptRunner::pushDialog(wxDialog* dialog) { dialogs_.push_back(dialog); }

void ScriptRunner::popDialog(wxDialog* dialog) {
  // The dialog that "end" closed is done with now, even when the next dialog comes at its address.
  if (dialog == closing_) closing_ = nullptr;
  // Searched from the innermost dialog outwards, removing one entry at most; a pointer that is not
  // in the list changes nothing.
  for (size_t i = dialogs_.size(); i-- > 0;)
    if (dialogs_[i] == dialog) {
      dialogs_.erase(dialogs_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

// Clearing started_ makes onTimer() restart the clock and note the transcript position for the
// next step.
void ScriptRunner::advance() {
  ++next_;
  started_ = false;
}

void ScriptRunner::onTimer(wxTimerEvent&) {
  if (finished_) return;
  timer_.StartOnce(kTickMs);  // first: a modal loop opened by this step keeps the ticks coming
  // Steps that complete run back to back within one tick. In follow mode the file is read again
  // only once the known steps are used up.
  while (!finished_ && (next_ < steps_.size() || (following_ && readMore()))) {
    // A copy, because a modal loop opened by this step can tick and call readMore(), which may
    // reallocate steps_.
    const ScriptStep s = steps_[next_];
    if (closing_) {
      // The steps after "end" see what the dialog's owner made of its result.
      if (std::find(dialogs_.begin(), dialogs_.end(), closing_) != dialogs_.end()) {
        // started_ is still false here, so since_ dates from an earlier step and the time spent
        // closing counts from there. This calls fail() directly, so the limit ends the process in
        // lenient mode too.
        if (std::chrono::steady_clock::now() - since_ > std::chrono::milliseconds(timeoutMs_))
          fail(steps_[next_ - 1], "the dialog did not close");
        return;
      }
      // Reached when the dialog was never pushed, such as a top window that is itself a dialog;
      // for a pushed one popDialog() has already cleared the pointer.
      closing_ = nullptr;
    }
    if (!started_) {
      started_ = true;
      since_ = std::chrono::steady_clock::now();
      // If the last step began at 40 transcript lines and this one begins at 43,
      // previousStepLines_ becomes 40 and stepLines_ 43.
      previousStepLines_ = stepLines_;
      stepLines_ = Transcript::get().written();
    }
    if (!step(s)) return;
  }
  // The timer was armed again at the top of this tick, so it has to be stopped. The finished_ test
  // keeps the end line from being written after a quit.
  if (!finished_ && next_ >= steps_.size() && !following_) {
    finished_ = true;
    timer_.Stop();
    Transcript::get().write("script: end");
  }
}

// Called while a step's condition does not hold. Within the time limit it returns false, so the
// step is tried again at the next tick; after that cannot() decides between ending the process and
// skipping.
bool ScriptRunner::waited(const ScriptStep& s, const std::string& what) {
  const auto elapsed = std::chrono::steady_clock::now() - since_;
  if (elapsed > std::chrono::milliseconds(timeoutMs_))
    return cannot(s, what + " did not happen within " + std::to_string(timeoutMs_) + " ms");
  return false;
}

bool ScriptRunner::cannot(const ScriptStep& s, const std::string& why) {
  // fail() does not return, so the lines below run in lenient mode only.
  if (!lenient_) fail(s, why);
  Transcript::get().write("skip: line " + std::to_string(s.line) + ": " + why);
  advance();
  return true;
}

void ScriptRunner::fail(const ScriptStep& s, const std::string& why) {
  const std::string line = "line " + std::to_string(s.line) + ": " + why;
  Transcript::get().write("error: " + line);
  std::fprintf(stderr, "UI script: %s\n", line.c_str());
  // _exit() runs no destructors or exit handlers and flushes no stdio buffers, so they are flushed
  // first.
  std::fflush(nullptr);
  _exit(3);
}

// The innermost dialog that is still modal takes the input, so entries no longer modal are passed
// over. Null when there is no such dialog and no top window.
wxWindow* ScriptRunner::activeWindow() const {
  for (size_t i = dialogs_.size(); i-- > 0;)
    if (dialogs_[i]->IsModal()) return dialogs_[i];
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

// A control of the active window wins over one with the same id elsewhere; after that the shown
// top-level windows are searched, so controls of modeless windows can be reached too.
wxWindow* ScriptRunner::findControl(int id) const {
  if (wxWindow* w = activeWindow())
    if (wxWindow* found = w->FindWindow(id)) return found;
  for (wxWindow* top : wxTopLevelWindows)
    if (top->IsShown())
      if (wxWindow* found = top->FindWindow(id)) return found;
  return nullptr;
}

// Tries three routes in turn: a button with this id, the end of a modal dialog, then a menu
// command. Handlers run before this returns, possibly with a whole modal loop inside, which is why
// callers advance first.
void ScriptRunner::press(wxWindow* where, int id, const ScriptStep& s) {
  wxWindow* control = where ? where->FindWindow(id) : nullptr;
  if (auto* button = dynamic_cast<wxButton*>(control)) {
    // The event below goes straight to the handlers, past the toolkit's own refusal of clicks on a
    // disabled button, so the state is tested here.
    if (!button->IsEnabled()) {
      Transcript::get().write("command " + std::to_string(id) + ": disabled");
      return;
    }
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->HandleWindowEvent(click);
    return;
  }
  // Reached when the dialog has no button with this id; outside lenient mode the id itself becomes
  // the modal result.
  if (auto* dialog = dynamic_cast<wxDialog*>(where); dialog && dialog->IsModal() && s.kind == Kind::End) {
    // Lenient (random) input reaches a dialog only as a person can: a button it lacks is its close box.
    if (lenient_)
      dialog->Close();
    else
      dialog->EndModal(id);
    return;
  }
  // A menu command of the window, unless its menu item or its update handler disables it.
  auto* frame = dynamic_cast<wxFrame*>(where);
  wxMenuItem* item = frame && frame->GetMenuBar() ? frame->GetMenuBar()->FindItem(id) : nullptr;
  wxUpdateUIEvent update(id);
  update.SetEventObject(where);
  where->ProcessWindowEvent(update);
  // GetSetEnabled() tells whether a handler gave a state at all; without it, GetEnabled() would be
  // read as a refusal nobody made.
  if ((item && !item->IsEnabled()) || (update.GetSetEnabled() && !update.GetEnabled())) {
    Transcript::get().write("command " + std::to_string(id) + ": disabled");
    return;
  }
  wxCommandEvent command(wxEVT_MENU, id);
  command.SetEventObject(where);
  where->ProcessWindowEvent(command);
}

// True means the script has moved on and the next step may run in this tick. False ends the tick,
// either to try the same step again or to let events run.
bool ScriptRunner::step(const ScriptStep& s) {
  switch (s.kind) {
    case Kind::Answer:
      return waited(s, "a message box");  // takeAnswer moves on when the box comes
    case Kind::End: {
      auto* dialog = dynamic_cast<wxDialog*>(activeWindow());
      if (!dialog) return waited(s, "a modal dialog");
      // closing_ is set before press() because closing may run handlers and further ticks; it
      // holds the following steps back until the dialog is gone.
      advance();
      closing_ = dialog;
      press(dialog, ButtonId(s), s);
      return false;  // the dialog's loop ends once this tick returns
    }
    case Kind::Command: {
      wxWindow* w = activeWindow();
      if (!w) return waited(s, "a window");
      // A button may sit in another window than the active one, so press() is pointed at its
      // parent; other ids go to the active window.
      if (wxWindow* control = findControl(s.id); control && dynamic_cast<wxButton*>(control)) w = control->GetParent();
      advance();
      press(w, s.id, s);
      return false;  // what the command started runs first
    }
    case Kind::Tool: {
      auto* frame = dynamic_cast<wxFrame*>(activeWindow());
      wxToolBar* tools = frame ? frame->GetToolBar() : nullptr;
      if (!tools) return waited(s, "a window with a tool bar");
      wxToolBarToolBase* tool = tools->FindById(s.id);
      // A missing bar is waited for, but a bar without this tool is taken as final.
      if (!tool) return cannot(s, "no tool " + std::to_string(s.id));
      advance();
      // The state a person sees: the tool bar's update as the idle time makes it.
      tools->UpdateWindowUI(wxUPDATE_UI_NONE);
      if (!tool->IsEnabled()) {
        Transcript::get().write("tool " + std::to_string(s.id) + ": disabled");
        return true;
      }
      tools->OnLeftClick(s.id, tool->IsToggled());
      return false;  // what the tool started runs first
    }
    case Kind::Select:
    case Kind::Activate: {
      wxWindow* w = findControl(s.id);
      if (!w) return waited(s, "control " + std::to_string(s.id));
      std::vector<std::string> rows;
      if (!Rows(w, &rows)) return cannot(s, "control " + std::to_string(s.id) + " is no list");
      // The program may still be filling the list, so a missing row is waited for; row 3 needs at
      // least 4 rows.
      if (s.number >= static_cast<int>(rows.size())) return waited(s, "row " + std::to_string(s.number));
      advance();
      if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
        if (s.kind == Kind::Select) {
          list->SetItemState(s.number, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        } else {
          // Sends the event a double click on the row would cause; the selection itself is not
          // changed.
          wxListEvent ev(wxEVT_LIST_ITEM_ACTIVATED, s.id);
          ev.SetEventObject(list);
          ev.m_itemIndex = s.number;
          list->HandleWindowEvent(ev);
        }
      } else if (auto* items = dynamic_cast<wxItemContainer*>(w)) {
        // SetSelection() raises no event, so the one a user's choice would cause is built and sent
        // below.
        items->SetSelection(s.number);
        // Each kind of control reports a selection with its own event type, and a handler bound to
        // one type does not get the others.
        wxEventType type = s.kind == Kind::Activate ? wxEVT_LISTBOX_DCLICK
                           : dynamic_cast<wxListBox*>(w) ? wxEVT_LISTBOX
                           : dynamic_cast<wxComboBox*>(w) ? wxEVT_COMBOBOX
                                                          : wxEVT_CHOICE;
        wxCommandEvent ev(type, s.id);
        ev.SetEventObject(w);
        ev.SetInt(s.number);
        ev.SetString(items->GetString(static_cast<unsigned>(s.number)));
        w->HandleWindowEvent(ev);
      }
      return true;
    }
    case Kind::Click: {
      wxWindow* w = findControl(s.id);
      if (!w) return waited(s, "control " + std::to_string(s.id));
      advance();
      // Press and release go straight to the control's handlers at client coordinates; the real
      // pointer stays where it is, unlike in Move.
      for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent ev(type);
        ev.SetEventObject(w);
        ev.SetId(w->GetId());
        ev.m_x = s.x;
        ev.m_y = s.y;
        ev.m_leftDown = type == wxEVT_LEFT_DOWN;
        w->HandleWindowEvent(ev);
      }
      return true;
    }
    case Kind::Move: {
      wxWindow* w = findControl(s.id);
      if (!w) return waited(s, "control " + std::to_string(s.id));
      advance();
      // Moving the real pointer keeps code that asks for its position in agreement with the event,
      // which is sent by hand so as not to depend on the display reporting the move.
      w->WarpPointer(s.x, s.y);
      wxMouseEvent ev(wxEVT_MOTION);
      ev.SetEventObject(w);
      ev.SetId(w->GetId());
      ev.m_x = s.x;
      ev.m_y = s.y;
      w->HandleWindowEvent(ev);
      return true;
    }
    case Kind::Set: {
      wxWindow* w = findControl(s.id);
      if (!w) return waited(s, "control " + std::to_string(s.id));
      advance();
      const wxString value = wxString::FromUTF8(s.text);
      if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
        text->SetValue(value);
      } else if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        combo->SetValue(value);
      } else if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
        check->SetValue(s.text != "0");
        // SetValue() on a check box raises no event, so the click's event is sent here. Text "0"
        // clears the box; other text checks it.
        wxCommandEvent ev(wxEVT_CHECKBOX, s.id);
        ev.SetEventObject(check);
        ev.SetInt(check->GetValue());
        check->HandleWindowEvent(ev);
      } else if (auto* choice = dynamic_cast<wxChoice*>(w)) {
        // Raises no event; a Select step is the way to have the handlers told.
        choice->SetStringSelection(value);
      } else {
        w->SetLabel(value);
      }
      return true;
    }
    case Kind::List:
    case Kind::Text: {
      wxWindow* w = findControl(s.id);
      if (!w) return waited(s, "control " + std::to_string(s.id));
      advance();
      const std::string id = std::to_string(s.id);
      if (s.kind == Kind::Text) {
        Transcript::get().write("text " + id + ": " + TextOf(w));
        return true;
      }
      std::vector<std::string> rows;
      if (!Rows(w, &rows)) return cannot(s, "control " + id + " is no list");
      Transcript::get().write("list " + id + ": " + std::to_string(rows.size()) + " rows");
      // Rows count from 0, like the row numbers that Select and Activate take.
      for (size_t i = 0; i < rows.size(); ++i) Transcript::get().write("list " + id + "[" + std::to_string(i) + "]: " + rows[i]);
      return true;
    }
    case Kind::WaitLine:
      if (!Transcript::get().holds(s.text)) return waited(s, "the line \"" + s.text + "\"");
      advance();
      return true;
    case Kind::WaitNewLine:
      // Searching from the start of the preceding step, not of this one, finds a line which that
      // step wrote straight away.
      if (!Transcript::get().holds(s.text, previousStepLines_)) return waited(s, "a new line \"" + s.text + "\"");
      advance();
      return true;
    case Kind::WaitFile:
      // Tests only that the name exists, which suits files renamed into place once complete, as
      // writeWindows() does.
      if (::access(beside(s.text).c_str(), F_OK) != 0) return waited(s, "the file " + s.text);
      advance();
      return true;
    case Kind::WaitPixel: {
      wxWindow* w = findControl(s.id);
      if (!w) return waited(s, "control " + std::to_string(s.id));
      const wxSize size = w->GetClientSize();
      // Negative offsets count back from the far edge: -1 in a control 200 pixels wide is column
      // 199, the last one.
      const wxPoint at = w->ClientToScreen(wxPoint(s.x < 0 ? size.x + s.x : s.x, s.y < 0 ? size.y + s.y : s.y));
      uint32_t rgb = 0xFFFFFFFFu;
      if (!ScreenPixel(at.x, at.y, &rgb) || rgb != uint32_t(s.number)) {
        char colours[48];
        std::snprintf(colours, sizeof colours, "%06x (last %06x)", unsigned(s.number), unsigned(rgb & 0xFFFFFF));
        return waited(s, "the colour " + std::string(colours) + " at " + std::to_string(s.x) + " " + std::to_string(s.y) +
                             " of control " + std::to_string(s.id));
      }
      advance();
      return true;
    }
    case Kind::WaitColour: {
      const int n = CountColour(activeWindow(), uint32_t(s.number));
      // s.count is a minimum; the number last found goes into the message for a timeout.
      if (n < s.count) {
        char what[64];
        std::snprintf(what, sizeof what, "%d pixels of %06x (last %d)", s.count, unsigned(s.number), n);
        return waited(s, what);
      }
      advance();
      return true;
    }
    case Kind::Sleep:
      // Returning false instead of blocking keeps the program's event loop running. The time limit
      // does not apply, so a sleep may be longer than it.
      if (std::chrono::steady_clock::now() - since_ < std::chrono::milliseconds(s.number)) return false;
      advance();
      return true;
    case Kind::Shot:
    case Kind::ShotWhen: {
      // The window gets a moment to draw after it was brought to the front.
      wxWindow* w = activeWindow();
      if (!w) return waited(s, "a window");
      if (std::chrono::steady_clock::now() - since_ < std::chrono::milliseconds(300)) {
        // Raising and redrawing happen only in about the first two ticks; the rest of the 300 ms
        // is left for the drawing to reach the screen.
        if (std::chrono::steady_clock::now() - since_ < std::chrono::milliseconds(kTickMs * 2)) {
          // A window with a popup up is in front already; raising it would cover the popup.
          if (!HasShownPopup(w)) w->Raise();
          w->Refresh();
          w->Update();
        }
        return false;
      }
      const std::string path = beside(s.text);
      if (s.kind == Kind::ShotWhen) {
        // The picture itself has to show the colour: a window that is drawn again after the step
        // began shows it only once it has been drawn.
        wxWindow* c = findControl(s.id);
        if (!c) return waited(s, "control " + std::to_string(s.id));
        const wxSize size = c->GetClientSize();
        const wxPoint at = c->ClientToScreen(wxPoint(s.x < 0 ? size.x + s.x : s.x, s.y < 0 ? size.y + s.y : s.y));
        // One pixel first: a whole picture each tick would keep a slow program from drawing.
        uint32_t seen = 0xFFFFFFFFu;
        // Below 0 the picture could not be written, at 0 the colour was not in it and the step is
        // tried again, above 0 it is saved. It stays 0 when the single pixel differs, so no
        // picture is taken then.
        int shot = 0;
        if (ScreenPixel(at.x, at.y, &seen) && seen == uint32_t(s.number)) shot = CaptureWindowShowing(w, at, uint32_t(s.number), path, &seen);
        if (shot < 0) fail(s, "cannot write the picture " + path);
        if (shot == 0) {
          char colours[48];
          std::snprintf(colours, sizeof colours, "%06x (last %06x)", unsigned(s.number), unsigned(seen & 0xFFFFFF));
          return waited(s, "a picture with the colour " + std::string(colours) + " at " + std::to_string(s.x) + " " +
                               std::to_string(s.y) + " of control " + std::to_string(s.id));
        }
        advance();
      } else {
        advance();
        if (!CaptureWindow(w, path)) fail(s, "cannot write the picture " + path);
      }
      Transcript::get().write("shot: " + path);
      return true;
    }
    case Kind::Timeout:
      // Holds for the steps after this one until another Timeout step changes it.
      timeoutMs_ = s.number;
      advance();
      return true;
    case Kind::Quit:
      advance();
      // quit() sets finished_, so the loop in onTimer() stops even though this returns true.
      quit(s.number);
      return true;
    case Kind::Enter: {
      wxWindow* w = findControl(s.id);
      if (!w) return waited(s, "control " + std::to_string(s.id));
      auto* text = dynamic_cast<wxTextCtrl*>(w);
      if (!text) return cannot(s, "control " + std::to_string(s.id) + " is no text field");
      advance();
      // The event carries the field's current text, as handlers expect from a real Enter key.
      wxCommandEvent enter(wxEVT_TEXT_ENTER, s.id);
      enter.SetEventObject(text);
      enter.SetString(text->GetValue());
      text->HandleWindowEvent(enter);
      return false;  // what the line started runs first
    }
    case Kind::Windows:
      advance();
      writeWindows(s);
      return true;
    case Kind::Follow:
      advance();
      // From here on running out of steps does not end the script: onTimer() keeps asking
      // readMore() for more, and a Quit step ends it.
      following_ = true;
      return true;
    case Kind::Lenient:
      advance();
      // No step switches this off again.
      lenient_ = true;
      return true;
  }
  return true;
}

// Lists what a user could act on now: with a modal dialog up, that dialog alone, since it blocks
// the other windows; otherwise the shown top-level windows without popups.
void ScriptRunner::writeWindows(const ScriptStep& s) {
  std::string out;
  wxWindow* active = activeWindow();
  std::vector<wxWindow*> tops;
  if (auto* dialog = dynamic_cast<wxDialog*>(active); dialog && dialog->IsModal()) {
    out += "modal " + Utf8(dialog->GetTitle()) + "\n";
    tops.push_back(dialog);
  } else {
    for (wxWindow* top : wxTopLevelWindows)
      if (top->IsShown() && !dynamic_cast<wxPopupWindow*>(top)) tops.push_back(top);
  }
  for (wxWindow* top : tops) {
    out += "top " + ClassName(top) + " | " + Utf8(top->GetLabel()) + "\n";
    if (auto* frame = dynamic_cast<wxFrame*>(top); frame && frame->GetMenuBar())
      for (size_t i = 0; i < frame->GetMenuBar()->GetMenuCount(); ++i) ListMenu(frame->GetMenuBar()->GetMenu(i), &out);
    ListControls(top, &out);
  }
  // Lets a reader see that the list is complete.
  out += "end\n";
  const std::string path = beside(s.text);
  // Written under another name and then renamed, so a program waiting for the file does not find
  // it half written.
  const std::string temp = path + ".part";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << out;
    // The stream buffers its output, so a write error may show only after the flush; the closing
    // brace then closes the file before the rename.
    if (!file.flush()) fail(s, "cannot write " + temp);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) fail(s, "cannot write " + path);
}

// An absolute name stays as it is; with folder "ui", "a.png" gives "ui/a.png".
std::string ScriptRunner::beside(const std::string& file) const { return file[0] == '/' ? file : folder_ + "/" + file; }

void ScriptRunner::quit(int code) {
  Transcript::get().write("script: quit");
  // Set before the dialogs end, so that no further tick runs another step meanwhile.
  finished_ = true;
  timer_.Stop();
  // Innermost first, because nested modal loops have to end from the inside out.
  for (size_t i = dialogs_.size(); i-- > 0;)
    if (dialogs_[i]->IsModal()) dialogs_[i]->EndModal(wxID_CANCEL);
  // Once the modal loops have ended: the main window closes as the user would close it.
  wxTheApp->CallAfter([code] {
    // With true, a close handler cannot veto.
    if (wxWindow* top = wxTheApp->GetTopWindow()) top->Close(true);
    // Makes the main loop return this code; for 0, closing the window is left to end the program.
    if (code != 0)
      if (wxEventLoopBase* loop = wxTheApp->GetMainLoop()) loop->ScheduleExit(code);
  });
}

}  // namespace wxui
