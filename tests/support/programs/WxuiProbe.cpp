// A small window program for the tests of platform/wxui: a window of a known colour, a button that
// asks a question in a message box, a menu command that opens a dialog for a name, a list box, and a
// menu command after which the window, whenever it is drawn again, shows black for a while first
// (as a slow program does before its drawing reaches the screen).
#include <wx/wx.h>

#include "platform/wxui/Wxui.h"

namespace {

constexpr uint32_t kBackground = 0x00C06020;  // a Windows colour value: blue C0, green 60, red 20
enum { kPanel = 1000, kAsk = 1003, kShown = 1005, kName = 1012, kRooms = 1018, kOpenName = 4001, kSlowPaint = 4002 };

class ProbeFrame : public wxFrame {
 public:
  ProbeFrame() : wxFrame(nullptr, wxID_ANY, "UI layer", wxPoint(0, 0), wxSize(400, 300)) {
    auto* menu = new wxMenu;
    menu->Append(kOpenName, "&Name...");
    menu->Append(kSlowPaint, "&Slow paint");
    auto* bar = new wxMenuBar;
    bar->Append(menu, "&File");
    SetMenuBar(bar);
    auto* panel = panel_ = new wxPanel(this, kPanel);
    panel->SetBackgroundColour(wxui::ColourFromRef(kBackground));
    panel->Bind(wxEVT_PAINT, &ProbeFrame::OnPanelPaint, this);
    late_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      drawLate_ = true;
      panel_->Refresh();
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
      slow_ = true;
      wxui::Note("slow paint");
    }, kSlowPaint);
    new wxButton(panel, kAsk, "Ask", wxPoint(8, 8), wxSize(80, 28));
    shown_ = new wxStaticText(panel, kShown, "", wxPoint(100, 14), wxSize(120, 20));
    const wxString rooms[] = {"Lobby", "Veterans"};
    new wxListBox(panel, kRooms, wxPoint(8, 48), wxSize(120, 60), 2, rooms);
    Bind(wxEVT_BUTTON, &ProbeFrame::OnAsk, this, kAsk);
    Bind(wxEVT_MENU, &ProbeFrame::OnOpenName, this, kOpenName);
  }

 private:
  void OnAsk(wxCommandEvent&) {
    const int answer = wxui::MessageBox(this, "Do you like this colour?", "UI layer", wxui::kYesNo | wxui::kIconQuestion);
    wxui::Note(answer == wxui::kIdYes ? "liked" : "not liked");
  }
  void OnOpenName(wxCommandEvent&) {
    wxDialog dialog(this, wxID_ANY, "Name");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* name = new wxTextCtrl(&dialog, kName, "", wxDefaultPosition, wxSize(200, -1));
    sizer->Add(name, 0, wxALL, 8);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL, 8);
    dialog.SetSizerAndFit(sizer);
    if (wxui::ShowModal(dialog) == wxID_OK) shown_->SetLabel(name->GetValue());
  }
  void OnPanelPaint(wxPaintEvent&) {
    wxPaintDC dc(panel_);
    const bool black = slow_ && !drawLate_;
    drawLate_ = false;
    dc.SetBackground(black ? *wxBLACK_BRUSH : wxBrush(panel_->GetBackgroundColour()));
    dc.Clear();
    if (black) late_.StartOnce(600);
  }
  wxPanel* panel_ = nullptr;
  wxStaticText* shown_ = nullptr;
  wxTimer late_;
  bool slow_ = false, drawLate_ = false;
};

class ProbeApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new ProbeFrame;
    frame->Show();
    return wxui::StartScript();
  }
};

}  // namespace

wxIMPLEMENT_APP(ProbeApp);
