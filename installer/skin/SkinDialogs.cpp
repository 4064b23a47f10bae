/*
 * Builds the installer's dialogs on wxWidgets and paints their frames, buttons, boxes and progress
 * bar itself. A click on a painted button sends a button event up to the dialog, which passes the
 * control's id to the virtual OnCommand. The base version ends the modal loop with that id;
 * derived dialogs override it to store options, open a page or ask for a cancel. Painting takes a
 * similar path through the virtual PaintBody. Positions are given in dialog units and become
 * pixels through the base dialog's font measures, so these must be set before a control is added.
 */
#include "installer/skin/SkinDialogs.h"

#include <cstdio>
#include <cstdlib>

#include <wx/artprov.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/icon.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "installer/InstallerFlow.h"
#include "installer/InstallerState.h"
#include "installer/SetupVariables.h"
#include "installer/Strings.h"
#include "installer/skin/Skin.h"
#include "platform/process/Process.h"
#include "platform/version/Version.h"
#include "platform/wxui/Wxui.h"

namespace installer {

namespace {

wxString Text(const std::string& s) { return wxString::FromUTF8(s); }
wxString Text(const char* s) { return wxString::FromUTF8(s); }

// Falls back to the normal font when no skin is loaded, so text can still be drawn.
wxFont SkinFont(const char* name) { return Skin() ? Skin()->Font(name) : *wxNORMAL_FONT; }
// Gives an invalid bitmap when no skin is loaded; callers must not count on a usable size.
wxBitmap SkinBitmap(const char* name) { return Skin() ? Skin()->Bitmap(name) : wxBitmap(); }

// The event is handled before this returns, so the dialog's OnCommand, EndModal included, has
// already run by then.
void SendCommand(wxWindow* control) {
  wxCommandEvent ev(wxEVT_BUTTON, control->GetId());
  ev.SetEventObject(control);
  control->HandleWindowEvent(ev);  // a command event goes on to the parent
}

}  // namespace

// ---- SkinButton ----

SkinButton::SkinButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size, bool check)
    : wxControl(parent, id, pos, size, wxBORDER_NONE), check_(check) {
  SetLabel(label);
  // wxAutoBufferedPaintDC requires this style; it also stops the system from erasing the
  // background first, which would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Paint(dc);
  });
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { Press(e.GetPosition()); });
  // The second press of a double click arrives as this event, not as a left-down, so a push button
  // has to treat it as a press. For a box held_ stays false, and the release that follows toggles
  // nothing.
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
    if (!check_) Press(e.GetPosition());  // a box ignores double clicks
  });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { Move(e.GetPosition()); });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { Release(e.GetPosition()); });
  // wxWidgets expects a window that captures the mouse to handle losing it. The button goes back
  // to rest without a command, and a box keeps its check state.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    held_ = pressed_ = false;
    Refresh();
  });
  // The caption's colour depends on the focus, so both focus events repaint; Skip leaves the
  // default focus handling in place.
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    Refresh();
    e.Skip();
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    Refresh();
    e.Skip();
  });
}

// Sends no command, so a dialog can set a start value without triggering its own OnCommand.
void SkinButton::SetChecked(bool checked) {
  checked_ = checked;
  Refresh();
}

// The right and bottom edges are outside: in a control 50 wide, x 49 is inside and x 50 is not.
bool SkinButton::Inside(const wxPoint& p) const { return wxRect(GetSize()).Contains(p); }

// A disabled button ignores the press. Capture and focus are taken only by a button that is on
// screen, but the held state is set either way, so Press and Release also work as direct calls.
void SkinButton::Press(const wxPoint&) {
  if (!IsEnabled()) return;
  if (IsShownOnScreen()) {
    if (!HasCapture()) CaptureMouse();
    SetFocus();
  }
  held_ = pressed_ = true;
  Refresh();
}

void SkinButton::Move(const wxPoint& p) {
  // The pressed look only while the cursor is inside; a box ignores moves.
  if (!held_ || check_) return;
  const bool inside = Inside(p);
  // Repaints only when the cursor crosses the edge. held_ stays true outside, so coming back shows
  // the pressed look again.
  if (inside != pressed_) {
    pressed_ = inside;
    Refresh();
  }
}

void SkinButton::Release(const wxPoint& p) {
  // The capture is given back before any return and before the command, which may open or end a
  // dialog.
  if (HasCapture()) ReleaseMouse();
  if (!held_) return;  // pressed elsewhere: no command
  held_ = pressed_ = false;
  // The check state changes before the command is sent, so a handler that calls IsChecked sees the
  // new value.
  if (check_) checked_ = !checked_;
  Refresh();
  if (Inside(p)) SendCommand(this);
}

void SkinButton::DrawCaption(wxDC& dc, wxRect r) {
  dc.SetFont(SkinFont("textFontBold"));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const wxString text = GetLabelText();
  if (IsEnabled()) {
    dc.SetTextForeground(skin::Colour(HasFocus() ? skin::kFocusText : skin::kText));
    dc.DrawLabel(text, r, wxALIGN_CENTRE);
    return;
  }
  // A disabled caption is drawn twice, the second time 2 pixels right and down in the shadow
  // colour. The rectangle is passed by value, so the shift stays in here.
  dc.SetTextForeground(skin::Colour(skin::kText));
  dc.DrawLabel(text, r, wxALIGN_CENTRE);
  r.Offset(2, 2);
  dc.SetTextForeground(skin::Colour(skin::kShadowText));
  dc.DrawLabel(text, r, wxALIGN_CENTRE);
}

void SkinButton::Paint(wxDC& dc) {
  const wxSize size = GetSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  if (check_) {
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    DrawBevel(dc, 0, 0, 17, 16, skin::kDark, kSunken);
    if (checked_) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(LightBrush());
      // The mark keeps 4 pixels free on each side of the 17 by 16 box: it starts at (4, 4) and is
      // 9 wide and 8 high.
      dc.DrawRectangle(4, 4, 17 - 8, 16 - 8);
    }
    DrawCaption(dc, wxRect(size));
    return;
  }
  dc.SetBrush(DarkBrush());
  dc.DrawRectangle(0, 0, size.x, size.y);
  DrawBevel(dc, 0, 0, size.x, size.y, skin::kDark, pressed_ ? kSunken : kRaised);
  wxRect r(size);
  // The caption moves with the sunken bevel, so the whole face seems to go down.
  if (pressed_) r.Offset(2, 2);
  DrawCaption(dc, r);
}

// ---- SkinProgress ----

SkinProgress::SkinProgress(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize s = GetSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, s.x, s.y);
    dc.SetBrush(wxBrush(skin::Colour(skin::kDark)));
    // Multiplying first keeps the integer division useful: 240 pixels at 33 percent give 7920 /
    // 100 = 79, while 33 / 100 would be 0.
    dc.DrawRectangle(0, 0, s.x * value_ / 100, s.y);
  });
}

void SkinProgress::SetValue(int percent) {
  // Clamping keeps the painted bar within the control: 120 becomes 100, and a negative value
  // becomes 0.
  value_ = std::clamp(percent, 0, 100);
  Refresh();
}

// ---- SkinnedDialog ----

SkinnedDialog::SkinnedDialog(int dialogId, int widthDu, int heightDu, bool chained)
    : wxDialog(nullptr, wxID_ANY, Text(LoadText(3)), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      chained_(chained) {
  SetName(wxString::Format("dialog%d", dialogId));
  // Du reads base_, so it has to be set before the next line and before derived constructors add
  // controls.
  base_ = wxui::DialogBaseOf(wxFont(wxFontInfo(8).FaceName("MS Sans Serif")));
  SetClientSize(Du(0, 0, widthDu, heightDu).GetSize());
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (chained_) {
    const wxImage icon = ResourcePicture(110);
    if (icon.IsOk()) {
      wxIcon i;
      i.CopyFromBitmap(wxBitmap(icon));
      SetIcon(i);
    }
  }
  // The lambda calls the virtual PaintBody at paint time, after construction, so a derived
  // dialog's version is the one that runs.
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintBody(dc);
  });
  Bind(wxEVT_BUTTON, &SkinnedDialog::DispatchCommand, this);
  Bind(wxEVT_MENU, &SkinnedDialog::DispatchCommand, this);  // a script's "command"
  // A press on the body drags the window, as a caption would.
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    // Keeps the distance from the window's corner to the cursor. With the window at (100, 80) and
    // a press at screen (130, 90) it is (30, 10); moving the cursor to (150, 120) then puts the
    // window at (120, 110). Screen coordinates are needed because the window moves under the
    // cursor.
    dragFrom_ = ClientToScreen(e.GetPosition()) - GetPosition();
    CaptureMouse();
  });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    if (HasCapture() && e.LeftIsDown()) Move(ClientToScreen(e.GetPosition()) - dragFrom_);
    e.Skip();
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
    if (HasCapture()) ReleaseMouse();
  });
  // Nothing needs undoing: once the capture is gone, the motion handler's HasCapture test ends the
  // drag.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
  CentreOnScreen();
}

wxRect SkinnedDialog::Du(int x, int y, int w, int h) const { return wxui::DialogRectToPixels(base_, x, y, w, h); }

// Like the other Add methods, this makes a child window that wxWidgets deletes together with the
// dialog, so callers must not delete the result. The text is wrapped to the given width, and the
// control keeps its size whatever the text needs.
wxWindow* SkinnedDialog::AddStatic(int id, const wxString& text, int x, int y, int w, int h, bool visible) {
  const wxRect r = Du(x, y, w, h);
  auto* s = new wxStaticText(this, id, text, r.GetPosition(), r.GetSize(), wxST_NO_AUTORESIZE);
  s->SetFont(SkinFont("textFont"));
  s->SetForegroundColour(skin::Colour(skin::kStaticText));
  s->Wrap(r.width);
  s->Show(visible);
  return s;
}

SkinButton* SkinnedDialog::AddButton(int id, const wxString& label, int x, int y, int w, int h) {
  const wxRect r = Du(x, y, w, h);
  return new SkinButton(this, id, label, r.GetPosition(), r.GetSize());
}

SkinButton* SkinnedDialog::AddCheck(int id, const wxString& label, int x, int y, int w, int h, bool visible) {
  const wxRect r = Du(x, y, w, h);
  auto* b = new SkinButton(this, id, label, r.GetPosition(), r.GetSize(), true);
  b->Show(visible);
  return b;
}

// The field is 2 pixels smaller on each side than asked, and PaintBody inflates it by the same 2
// to place the bevel. A 100 by 20 area holds a 96 by 16 field; change both numbers together.
wxTextCtrl* SkinnedDialog::AddEdit(int id, int x, int y, int w, int h) {
  const wxRect r = Du(x, y, w, h);
  // The sunken bevel is painted around it by the body; the field itself has no frame.
  auto* e = new wxTextCtrl(this, id, "", r.GetPosition() + wxPoint(2, 2), r.GetSize() - wxSize(4, 4), wxBORDER_NONE);
  e->SetFont(SkinFont("editFont"));
  e->SetBackgroundColour(skin::Colour(skin::kLight));
  e->SetForegroundColour(*wxBLACK);
  return e;
}

wxWindow* SkinnedDialog::AddIcon(int id, const wxBitmap& icon, int x, int y, bool visible) {
  // Only the position is in dialog units; the size comes from the bitmap, or is 32 by 32 when
  // there is none.
  const wxRect r = Du(x, y, 0, 0);
  auto* b = new wxStaticBitmap(this, id, icon.IsOk() ? icon : wxBitmap(32, 32), r.GetPosition());
  b->SetBackgroundColour(*wxBLACK);
  b->Show(visible);
  return b;
}

void SkinnedDialog::DispatchCommand(wxCommandEvent& event) { OnCommand(event.GetId()); }

void SkinnedDialog::OnCommand(int id) {
  // EndModal is valid only while the dialog runs modally; otherwise the command is ignored.
  if (IsModal()) EndModal(id);
}

void SkinnedDialog::PaintBody(wxDC& dc) {
  const wxSize size = GetClientSize();
  const int W = size.x, H = size.y;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(chained_ ? *wxBLACK_BRUSH : DarkBrush());
  dc.DrawRectangle(0, 0, W, H);
  // Edit fields: a sunken bevel around each.
  for (wxWindowList::compatibility_iterator n = GetChildren().GetFirst(); n; n = n->GetNext())
    if (auto* edit = dynamic_cast<wxTextCtrl*>(n->GetData()); edit && edit->IsShown()) {
      const wxRect r = edit->GetRect().Inflate(2, 2);
      dc.SetBrush(LightBrush());
      dc.DrawRectangle(r);
      // The bevel takes its right and bottom edges, not a size. GetRight is the last pixel inside,
      // so x 10 and width 100 give 109, and adding 1 gives the edge at 110.
      DrawBevel(dc, r.x, r.y, r.GetRight() + 1, r.GetBottom() + 1, skin::kDark, kSunken);
    }
  if (!chained_) return;
  const auto tileDown = [&](const wxBitmap& b, int x) {
    const int h = GetBitmapSize(b).y;
    // The height test prevents an endless loop: with an empty bitmap y would never advance. The
    // last tile may run past the bottom, where the window clips it.
    for (int y = 0; h > 0 && y < H; y += h) DrawBitmap(dc, b, x, y);
  };
  const auto tileAcross = [&](const wxBitmap& b, int from, int to, int y) {
    const int w = GetBitmapSize(b).x;
    for (int x = from; w > 0 && x < to; x += w) DrawBitmap(dc, b, x, y);
  };
  const wxBitmap left = SkinBitmap("bitmapLeft"), right = SkinBitmap("bitmapRight");
  const wxBitmap topLeft = SkinBitmap("bitmapTopLeft"), topRight = SkinBitmap("bitmapTopRight");
  const wxBitmap title = SkinBitmap("bitmapTitle"), bottomLeft = SkinBitmap("bitmapBottomLeft");
  const wxBitmap bottom = SkinBitmap("bitmapBottom"), bottomRight = SkinBitmap("bitmapBottomRight");
  // From here later pieces cover earlier ones, so the order matters: the side columns come first,
  // then the corners, fills and title over them.
  tileDown(left, 0);
  tileDown(right, W - GetBitmapSize(right).x);
  DrawBitmap(dc, right, W - GetBitmapSize(right).x, 0);
  DrawBitmap(dc, topLeft, 0, 0);
  // This fill runs across the full width; the title, the right fill and the right corner then
  // cover its remainder.
  tileAcross(SkinBitmap("bitmapTopLeftFill"), GetBitmapSize(topLeft).x, W, 0);
  // Centres the title: 600 wide with a title of 200 puts it at 200, and the right fill starts at
  // 400.
  const int titleX = (W - GetBitmapSize(title).x) / 2;
  DrawBitmap(dc, title, titleX, 0);
  tileAcross(SkinBitmap("bitmapTopRightFill"), titleX + GetBitmapSize(title).x, W, 0);
  DrawBitmap(dc, topRight, W - GetBitmapSize(topRight).x, 0);
  DrawBitmap(dc, bottomLeft, 0, H - GetBitmapSize(bottomLeft).y);
  tileAcross(bottom, GetBitmapSize(bottomLeft).x, W, H - GetBitmapSize(bottom).y);
  DrawBitmap(dc, bottomRight, W - GetBitmapSize(bottomRight).x, H - GetBitmapSize(bottomRight).y);
  // The logo's place is in pixels, not dialog units, and it is drawn last, on top of the frame.
  DrawBitmap(dc, SkinBitmap("bitmapLogo"), 15, 30);
}

// ---- Options dialog (106) ----

std::string StoredDestination(const std::string& typed) {
  std::string d = typed.substr(0, 259);
  // Runs after the cut, so a separator left at the end by the cut goes too. Only one is removed:
  // "/a//" becomes "/a/".
  if (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  return d;
}

std::string DefaultDestination() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME gives "/Harwick/HWGC/".
  return std::string(home && *home ? home : "") + "/Harwick/HWGC/";
}

namespace {
// These ids tie the constructor to OnCommand. kHeading belongs to no control: it stands for a
// click on the painted heading.
constexpr int kEdit = 1014, kBrowse = 1016, kWelcome = 1017, kNetscape = 1019, kExplorer = 1020, kHeading = 1033;
}  // namespace

OptionsDialog::OptionsDialog() : SkinnedDialog(106, 360, 205) {
  AddStatic(kWelcome, Text(LoadText(19)), 49, 23, 241, 61);
  AddEdit(kEdit, 58, 106, 232, 12)->SetValue(Text(DefaultDestination()));
  AddButton(kBrowse, "&Browse...", 297, 106, 50, 12);
  // Created hidden, and nothing shows them: the options keep their start values.
  AddCheck(kExplorer, "Install Internet Explorer ActiveX Control", 58, 150, 182, 10, false)->SetChecked(true);
  ExpandVariables("%NSPlugin%\\");
  // An empty variable leaves only the backslash, so a first character other than that means a
  // plug-in folder is known.
  const bool netscape = !ExpandedText().empty() && ExpandedText()[0] != '\\';
  AddCheck(kNetscape, "Install Netscape Plugin", 58, 162, 182, 10, false)->SetChecked(netscape);
  AddButton(1, Text(LoadText(27)), 240, 179, 50, 12);
  AddButton(2, Text(LoadText(26)), 297, 179, 50, 12);
  // wxWidgets calls the handler bound last first, so this one sees the press before the base's
  // drag handler and can keep a click on the heading from starting a drag.
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    if (Du(269, 12, 69, 14).Contains(e.GetPosition())) {
      OnCommand(kHeading);
      return;
    }
    e.Skip();  // the body's drag
  });
}

void OptionsDialog::PaintBody(wxDC& dc) {
  // The base fills the whole body, so it has to paint before the texts below.
  SkinnedDialog::PaintBody(dc);
  // Heading 1015: opaque, white on blue; 1021 stays hidden; 1033 transparent in blue.
  const wxRect dest = Du(49, 92, 304, 10);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(Skin() ? Skin()->Brush("blueBrush") : wxBrush(skin::Colour(skin::kBlue)));
  dc.DrawRectangle(dest);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(SkinFont("textFontBold"));
  dc.SetTextForeground(*wxWHITE);
  dc.DrawLabel(Text(LoadText(25)), dest, wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
  dc.SetFont(SkinFont("titleFont"));
  dc.SetTextForeground(skin::Colour(skin::kBlue));
  dc.DrawLabel("INSTALLATION", Du(269, 12, 69, 14), wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
}

void OptionsDialog::OnCommand(int id) {
  auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kEdit));
  if (id == kBrowse) {
    std::string folder;
    // The typed text stays unless the browser is set, reports success and returns a folder.
    if (browse && browse(LoadText(21), &folder) && !folder.empty()) edit->SetValue(Text(folder));
    return;
  }
  if (id == kHeading) {
    AboutBox about(theInstaller().ownPath);
    wxui::ShowModal(about);
    return;
  }
  // Clicks on the boxes end here: each box keeps its own state, which is read below.
  if (id != 1 && id != 2) return;
  InstallerState& s = theInstaller();
  // Install and Cancel both store the fields, and do so before EndModal, so the caller finds them
  // in the state once the modal loop returns.
  s.destFolder = StoredDestination(std::string(edit->GetValue().utf8_str()));
  s.installNetscapePlugin = static_cast<SkinButton*>(FindWindow(kNetscape))->IsChecked();
  s.installIEControl = static_cast<SkinButton*>(FindWindow(kExplorer))->IsChecked();
  if (IsModal()) EndModal(id);
}

// ---- About box (132) ----

std::string AboutText(const std::string& ownPath) {
  pver::FileVersion v;
  // A failed read may have left parts filled in, so the version is reset to its defaults.
  if (!pver::ReadFileVersion(ownPath, &v)) v = pver::FileVersion();
  char text[512];
  // Each 32-bit half packs two numbers: high 0x00010002 and low 0x00030004 print as 1.2.3.4.
  std::snprintf(text, sizeof text, "Harwick Game Channel Installation\n\nVersion %d.%d.%d.%d\n\nInstalls the Harwick Game Channel programs and libraries.",
                int(v.high >> 16), int(v.high & 0xFFFF), int(v.low >> 16), int(v.low & 0xFFFF));
  return text;
}

AboutBox::AboutBox(const std::string& ownPath) : SkinnedDialog(132, 284, 117) {
  AddStatic(1034, Text(AboutText(ownPath)), 47, 18, 225, 74);
  AddIcon(1035, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX), 15, 55);
  AddButton(2, "Close", 222, 92, 50, 12);
}

// ---- Browser download dialog (116) ----

std::string BrowserDialog::HelpPage() {
  const char* page = std::getenv("KORVANE_WEBENGINE_HELP_URL");
  return page && *page ? page : "https://webkitgtk.org/";
}

BrowserDialog::BrowserDialog() : SkinnedDialog(116, 242, 125, false) {
  AddStatic(1022, Text(LoadText(24)), 44, 7, 191, 71);
  AddIcon(1032, wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX), 7, 7, false);
  AddButton(8, "Close", 95, 101, 50, 12);
  const wxRect link = Du(7, 86, 228, 9);
  auto* label = new wxControl(this, 1031, link.GetPosition(), link.GetSize(), wxBORDER_NONE);
  label->SetBackgroundStyle(wxBG_STYLE_PAINT);
  label->SetCursor(wxCursor(ResourcePicture(117)));
  // The handlers outlive this constructor, so the flag they share lives on the heap and is freed
  // with the last handler that holds it.
  auto hover = std::make_shared<bool>(false);
  label->Bind(wxEVT_PAINT, [label, hover](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(label);
    dc.SetBackground(DarkBrush());
    dc.Clear();
    dc.SetFont(wxFontInfo(wxSize(0, 12)).FaceName("Verdana").Bold().Underlined(*hover));
    dc.SetTextForeground(skin::Colour(skin::kLinkText));
    dc.DrawLabel("Microsoft Internet Explorer Download Website", wxRect(label->GetSize()), wxALIGN_CENTRE);
  });
  label->Bind(wxEVT_ENTER_WINDOW, [label, hover](wxMouseEvent&) {
    *hover = true;
    label->Refresh();
  });
  label->Bind(wxEVT_LEAVE_WINDOW, [label, hover](wxMouseEvent&) {
    *hover = false;
    label->Refresh();
  });
  // The link goes through OnCommand under its own id, so a click and a script's command take the
  // same path.
  label->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { OnCommand(1031); });
}

void BrowserDialog::OnCommand(int id) {
  if (id == 1031) {
    // A failure is only logged, and the dialog stays open either way.
    if (!pproc::ShellOpen(HelpPage())) Log("Installer: cannot open %s", HelpPage().c_str());
    return;
  }
  if (id == 8 && IsModal()) EndModal(id);
}

// ---- Progress dialog (101) ----

ProgressDialog::ProgressDialog(const std::string& title, const std::string& text) : SkinnedDialog(101, 299, 92) {
  SetTitle(Text(title));
  AddStatic(wxID_ANY, Text(text), 7, 7 + 14, 285, 46 - 14);  // below the frame's top
  const wxRect r = Du(30, 55, 240, 10);
  bar_ = new SkinProgress(this, 1000, r.GetPosition(), r.GetSize());
  AddButton(2, Text(LoadText(26)), 242, 68, 50, 14);
  // Closing from the window menu is ignored.
  Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
    // Veto is allowed only when CanVeto says so; a forced close cannot be refused.
    if (e.CanVeto()) e.Veto();
  });
}

void ProgressDialog::OnCommand(int id) {
  // Only asks for the cancel; the dialog does not close itself here.
  if (id == 2) RequestCancel();
}

void ProgressDialog::SetValue(int percent) {
  bar_->SetValue(percent);
  // SetValue only queues a repaint; Update paints at once, so the bar also moves while the caller
  // is busy and no events are handled.
  bar_->Update();
}

// ---- Newer-file dialog (102) ----

NewerFileDialog::NewerFileDialog(const std::string& text, const std::string& heading) : SkinnedDialog(102, 285, 183) {
  AddStatic(1003, Text(text), 52, 42, 213, 110);
  AddIcon(1007, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX), 18, 54);
  auto* h = AddStatic(1008, Text(heading), 52, 18, 226, 13);
  h->SetFont(wxFont(wxFontInfo(wxSize(0, 11)).FaceName("MS Sans Serif").Bold()));
  // No OnCommand override is needed: the base ends the dialog with the pressed button's id, which
  // is the answer the caller gets. The buttons stand 55 units apart, 50 for the button and 5 for
  // the gap.
  const struct {
    int id;
    const char* label;
    int x;
  } buttons[] = {{6, "&Yes", 7}, {1004, "Yes to &all", 62}, {7, "&No", 117}, {1005, "N&o to all", 172}, {2, "Cancel", 227}};
  for (const auto& b : buttons) AddButton(b.id, b.label, b.x, 158, 50, 12);
  Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
  });
}

}  // namespace installer
