#pragma once
// A delayed tip over a window's rows: a borderless popup that never takes the focus, shown when the
// cursor rests half a second on the point that was set.
#include <string>

#include <wx/popupwin.h>
#include <wx/timer.h>

#include "channel/DataTipRules.h"

class TFXDataTip : public wxPopupWindow {
 public:
  explicit TFXDataTip(wxWindow* owner);
  ~TFXDataTip() override;

  void EnableTip(bool on);
  // A point in the owner's client coordinates and the text; see DataTipState::SetTip.
  void SetTip(const wxPoint& clientPoint, const std::string& text);
  void HideTip();
  bool IsTipShown() const { return state_.Shown(); }
  // A key pressed anywhere in the program (the event filter of the tips).
  void OnAnyKey() { HideTip(); }
  // Never by a click or the keyboard: the owner keeps the focus.
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

 private:
  void ShowTip();
  void OnTimer(wxTimerEvent&);
  void OnPaint(wxPaintEvent&);
  void OnMotion(wxMouseEvent&);
  void OnClick(wxMouseEvent&);
  void OnActivated(wxFocusEvent&);
  void OnCaptureLost(wxMouseCaptureLostEvent&);
  std::vector<std::string> Lines() const;

  wxWindow* owner_;
  channel::DataTipState state_;
  wxTimer timer_;
  bool drawnSaid_ = false;  // the first drawing of this showing is told once
};
