// A small window program for the tests of platform/wxui: a window of a known colour, a button that
// asks a question in a message box, a menu command that opens a dialog for a name, a list box.
#include <wx/wx.h>

#include "platform/wxui/Wxui.h"

namespace {

constexpr uint32_t kBackground = 0x00C06020;  // a Windows colour value: blue C0, green 60, red 20
enum { kPanel = 1000, kAsk = 1003, kShown = 1005, kName = 1012, kRooms = 1018, kOpenName = 4001 };

class ProbeFrame : public wxFrame {
 public:
  ProbeFrame() : wxFrame(nullptr, wxID_ANY, "UI layer", wxPoint(0, 0), wxSize(400, 300)) {
    auto* menu = new wxMenu;
    menu->Append(kOpenName, "&Name...");
    auto* bar = new wxMenuBar;
    bar->Append(menu, "&File");
    SetMenuBar(bar);
    auto* panel = new wxPanel(this, kPanel);
    panel->SetBackgroundColour(wxui::ColourFromRef(kBackground));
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
  wxStaticText* shown_ = nullptr;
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
