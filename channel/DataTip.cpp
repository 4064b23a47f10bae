#include "channel/DataTip.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/eventfilter.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <vector>

#include "platform/wxui/Wxui.h"

namespace {

// The shared part of all tips: the one shown and the key filter, there while any tip lives.
class TipKeys : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    if ((event.GetEventType() == wxEVT_KEY_DOWN || event.GetEventType() == wxEVT_CHAR_HOOK) && shown) shown->OnAnyKey();
    return Event_Skip;
  }
  TFXDataTip* shown = nullptr;
  int tips = 0;
};

TipKeys& Keys() {
  static TipKeys keys;
  return keys;
}

}  // namespace

TFXDataTip::TFXDataTip(wxWindow* owner) : wxPopupWindow(owner, wxBORDER_NONE), owner_(owner), timer_(this) {
  // Opaque: a popup on a display without a compositor has nothing to blend with (GTK's themes give
  // tooltips a translucent background).
  const wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK), text = wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT);
  SetBackgroundColour(wxColour(back.Red(), back.Green(), back.Blue()));
  SetForegroundColour(wxColour(text.Red(), text.Green(), text.Blue()));
  SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_TIMER, &TFXDataTip::OnTimer, this);
  Bind(wxEVT_PAINT, &TFXDataTip::OnPaint, this);
  Bind(wxEVT_MOTION, &TFXDataTip::OnMotion, this);
  Bind(wxEVT_LEFT_DOWN, &TFXDataTip::OnClick, this);
  Bind(wxEVT_RIGHT_DOWN, &TFXDataTip::OnClick, this);
  Bind(wxEVT_MIDDLE_DOWN, &TFXDataTip::OnClick, this);
  Bind(wxEVT_LEFT_DCLICK, &TFXDataTip::OnClick, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &TFXDataTip::OnCaptureLost, this);
  Bind(wxEVT_SET_FOCUS, &TFXDataTip::OnActivated, this);
  if (Keys().tips++ == 0) wxEvtHandler::AddFilter(&Keys());
}

TFXDataTip::~TFXDataTip() {
  HideTip();
  if (--Keys().tips == 0) wxEvtHandler::RemoveFilter(&Keys());
}

void TFXDataTip::EnableTip(bool on) {
  state_.Enable(on);
  if (!on) HideTip();
}

void TFXDataTip::SetTip(const wxPoint& clientPoint, const std::string& text) {
  const wxSize client = owner_->GetClientSize();
  const bool inside = clientPoint.x >= 0 && clientPoint.y >= 0 && clientPoint.x < client.x && clientPoint.y < client.y;
  const wxPoint screen = owner_->ClientToScreen(clientPoint);
  if (state_.SetTip({screen.x, screen.y}, inside, text)) timer_.StartOnce(channel::DataTipState::kDelayMs);
}

void TFXDataTip::OnTimer(wxTimerEvent&) {
  timer_.Stop();
  const wxPoint cursor = wxGetMousePosition();
  if (state_.TimerFired({cursor.x, cursor.y})) ShowTip();
}

std::vector<std::string> TFXDataTip::Lines() const {
  wxClientDC dc(const_cast<TFXDataTip*>(this));
  dc.SetFont(GetFont());
  return channel::BreakTipLines(state_.Text(), [&dc](const std::string& s) { return dc.GetTextExtent(wxString::FromUTF8(s)).x; });
}

void TFXDataTip::ShowTip() {
  if (Keys().shown && Keys().shown != this) Keys().shown->HideTip();
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  int width = 0, height = 0;
  for (const std::string& line : Lines()) {
    const wxSize size = dc.GetTextExtent(line.empty() ? wxString(" ") : wxString::FromUTF8(line));
    width = std::max(width, size.x);
    height += size.y;
  }
  const channel::TipPoint anchor = state_.Anchor();
  SetSize(anchor.x + channel::DataTipState::kOffset.x, anchor.y + channel::DataTipState::kOffset.y, width + 8, height + 4);
  drawnSaid_ = false;
  Show();
  Raise();
  Keys().shown = this;
  if (!HasCapture()) CaptureMouse();
  Update();
  // Where the tip lies in the owner's main window, and its colours, for what looks at the window's picture.
  wxRect r = GetScreenRect();
  if (wxWindow* top = wxGetTopLevelParent(owner_)) r.Offset(-top->GetScreenPosition());
  auto hex = [](const wxColour& c) { return std::string(c.GetAsString(wxC2S_HTML_SYNTAX).Mid(1).Lower().utf8_str()); };
  wxui::Note("data tip: " + state_.Text().substr(0, state_.Text().find('\n')) + " at " + std::to_string(r.x) + " " + std::to_string(r.y) +
             " " + std::to_string(r.width) + " " + std::to_string(r.height) + " (" + hex(GetForegroundColour()) + " on " +
             hex(GetBackgroundColour()) + ")");
}

void TFXDataTip::HideTip() {
  if (state_.Shown()) wxui::Note("data tip: hidden");
  state_.Hide();
  timer_.Stop();
  if (HasCapture()) ReleaseMouse();
  if (IsShown()) Hide();
  if (Keys().shown == this) Keys().shown = nullptr;
}

void TFXDataTip::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  dc.SetTextForeground(GetForegroundColour());
  int y = 1;
  for (const std::string& line : Lines()) {
    const wxString text = wxString::FromUTF8(line);
    dc.DrawText(text, 1 + 4, y + 2);
    y += dc.GetTextExtent(line.empty() ? wxString(" ") : text).y;
  }
  // The tip reaches the screen some time after it was shown: what looks at its picture waits for this.
  if (!drawnSaid_) wxui::Note("data tip: drawn");
  drawnSaid_ = true;
}

void TFXDataTip::OnMotion(wxMouseEvent& event) {
  const wxPoint screen = ClientToScreen(event.GetPosition());
  if (!state_.MouseMoved({screen.x, screen.y})) HideTip();
}

void TFXDataTip::OnClick(wxMouseEvent& event) {
  // The click belongs to the owner's window under the pointer, at the same place in it: a list's
  // rows lie in a child of the list, which alone selects and activates them.
  const wxPoint screen = ClientToScreen(event.GetPosition());
  HideTip();
  wxWindow* target = wxFindWindowAtPoint(screen);
  bool inOwner = false;
  for (wxWindow* w = target; w && !inOwner; w = w->IsTopLevel() ? nullptr : w->GetParent()) inOwner = w == owner_;
  if (!inOwner) target = owner_;
  wxMouseEvent passed(event);
  passed.SetEventObject(target);
  passed.SetId(target->GetId());
  passed.SetPosition(target->ScreenToClient(screen));
  target->GetEventHandler()->ProcessEvent(passed);
}

void TFXDataTip::OnActivated(wxFocusEvent&) {
  // Should the tip be made the active window all the same, the activation goes on to the owner.
  const bool shown = state_.Shown();
  HideTip();
  owner_->SetFocus();
  if (shown) wxui::Note("data tip: activation passed to the owner");
}

void TFXDataTip::OnCaptureLost(wxMouseCaptureLostEvent&) { HideTip(); }
