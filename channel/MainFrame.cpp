/*
 * Runs the main window: it splits the frame between the lobby view and the chat, builds the menu
 * and toolbar, and routes commands to the document, the chat client and the application. Commands
 * arrive under two numbers, and CommandOf brings a menu id back to the command number before it is
 * used. Switching channel, a new document and opening a file all replace the lobby view first and
 * load afterwards. Closing takes the window apart in a fixed order, and only from the main event
 * loop.
 */
#include "channel/MainFrame.h"

#include <wx/artprov.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/toolbar.h>

#include "channel/ChatCommands.h"
#include "channel/ChatFrame.h"
#include "channel/HWGChanApp.h"
#include "channel/LobbyAbstract.h"
#include "channel/Resource.h"
#include "channel/Texts.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/wxui/Wxui.h"

namespace {
wxString T(int id) { return wxString::FromUTF8(channel::Text(id)); }

// Resolves links and dots so that two spellings of one file compare equal. realpath fails for a
// file that does not exist; the path then stands for itself. The buffer it returns is malloc'ed
// and has to be freed.
std::string SameFileKey(const std::string& hostPath) {
  char* real = ::realpath(hostPath.c_str(), nullptr);
  if (!real) return hostPath;
  std::string out = real;
  std::free(real);
  return out;
}
}  // namespace

CMainFrame::CMainFrame(CHWGChanDoc* doc)
    : wxDocParentFrame(doc->GetDocumentManager(), nullptr, wxID_ANY, T(IDS_APP_TITLE), wxGetClientDisplayRect().GetPosition(),
                       wxGetClientDisplayRect().GetSize()),
      doc_(doc) {
  // The channels: every ini of the working directory (the program's folder) with a title.
  channels_ = channel::ListChannels(pproc::CurrentDir());
  // Each channel needs a command number within the reserved range, so a longer list is cut to fit.
  if (channels_.size() > size_t(ID_CHANNEL_LAST - ID_CHANNEL_FIRST + 1)) channels_.resize(ID_CHANNEL_LAST - ID_CHANNEL_FIRST + 1);
  BuildMenus();
  BuildToolBar();

  split_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_NOBORDER | wxSP_LIVE_UPDATE);
  split_->SetSashInvisible(true);
  lobbyView_ = new CLobbyView;
  lobbyView_->CreateView(split_, doc_);
  chat_ = new CChatFrame(split_, doc_);
  split_->SplitHorizontally(lobbyView_->GetWindow(), chat_);
  // A gravity of 1.0 gives the upper pane all of a change in height; LayOutPanes then sets the
  // proportion again.
  split_->SetSashGravity(1.0);
  LayOutPanes();

  wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'N', MenuId(ID_FILE_NEW)}, {wxACCEL_CTRL, 'O', MenuId(ID_FILE_OPEN)}};
  SetAcceleratorTable(wxAcceleratorTable(2, keys));

  Bind(wxEVT_SIZE, &CMainFrame::OnSize, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  // Each command under its number (scripts, other windows) and under its menu id.
  auto on = [this](const auto& type, auto handler, int first, int last) {
    Bind(type, handler, this, first, last);
    // One binding is enough where MenuId leaves the number unchanged. For a range, the mapped ids
    // must run on in the same order as the commands.
    if (MenuId(first) != first) Bind(type, handler, this, MenuId(first), MenuId(last));
  };
  on(wxEVT_MENU, &CMainFrame::OnChannel, ID_CHANNEL_FIRST, ID_CHANNEL_LAST);
  for (const channel::ChatCommand& c : channel::ChatCommands()) {
    on(wxEVT_MENU, &CMainFrame::OnChatCommand, c.id, c.id);
    on(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateChatCommand, c.id, c.id);
  }
  on(wxEVT_MENU, &CMainFrame::OnWhisper, ID_CHAT_WHISPER, ID_CHAT_WHISPER);
  on(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateChatCommand, ID_CHAT_WHISPER, ID_CHAT_WHISPER);
  on(wxEVT_MENU, &CMainFrame::OnSubmitNews, ID_SUBMIT_NEWS, ID_SUBMIT_NEWS);
  on(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateSubmitNews, ID_SUBMIT_NEWS, ID_SUBMIT_NEWS);
  on(wxEVT_MENU, &CMainFrame::OnSettings, ID_SETTINGS, ID_SETTINGS);
  on(wxEVT_MENU, &CMainFrame::OnExit, ID_EXIT, ID_EXIT);
  on(wxEVT_MENU, &CMainFrame::OnFileNew, ID_FILE_NEW, ID_FILE_NEW);
  on(wxEVT_MENU, &CMainFrame::OnFileOpen, ID_FILE_OPEN, ID_FILE_OPEN);
  // The web page's and the game list's commands reach the active view first; with no page up they
  // are off.
  for (int id : {ID_BACK, ID_FORWARD, ID_REFRESH_PAGE, ID_REFRESH_GAMES, ID_JOIN_GAME, ID_CREATE_GAME})
    on(wxEVT_UPDATE_UI, &CMainFrame::OnUpdatePageCommand, id, id);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildMenus() {
  auto* hwgc = new wxMenu;
  hwgc->Append(MenuId(ID_LOBBIES), T(IDS_MENU_LOBBIES));
  hwgc->AppendSeparator();
  hwgc->Append(MenuId(ID_SETTINGS), T(IDS_MENU_SETTINGS));
  hwgc->Append(MenuId(ID_EXIT), T(IDS_MENU_EXIT));
  // The channels take the placeholder's place, in list order.
  size_t at = 0;
  // With the placeholder at position 0 and two channels, these go in at 0 and 1 and push it to 2.
  // It is therefore deleted by its id, not by the position found here.
  hwgc->FindChildItem(MenuId(ID_LOBBIES), &at);
  for (size_t i = 0; i < channels_.size(); ++i)
    hwgc->Insert(at + i, MenuId(ID_CHANNEL_FIRST + int(i)), wxString::FromUTF8(channels_[i].title));
  hwgc->Delete(MenuId(ID_LOBBIES));
  std::string listed;
  for (size_t i = 0; i < channels_.size(); ++i)
    listed += (i ? " | " : "") + std::to_string(ID_CHANNEL_FIRST + int(i)) + " " + channels_[i].title;
  wxui::Note("channel menu: " + listed);
  auto* bar = new wxMenuBar;
  bar->Append(hwgc, T(IDS_MENU_HWGC));
  SetMenuBar(bar);
}

void CMainFrame::BuildToolBar() {
  wxToolBar* tools = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL);
  const wxSize size(16, 16);
  tools->AddTool(MenuId(ID_BACK), "Back", wxArtProvider::GetBitmap(wxART_GO_BACK, wxART_TOOLBAR, size), "Back");
  tools->AddTool(MenuId(ID_FORWARD), "Forward", wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_TOOLBAR, size), "Forward");
  tools->AddTool(MenuId(ID_REFRESH_PAGE), "Refresh", wxArtProvider::GetBitmap(wxART_REDO, wxART_TOOLBAR, size), "Refresh");
  tools->AddSeparator();
  tools->AddTool(MenuId(ID_REFRESH_GAMES), "Refresh Games", wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_TOOLBAR, size), "Refresh Games");
  tools->AddTool(MenuId(ID_JOIN_GAME), "Join Game", wxArtProvider::GetBitmap(wxART_GO_DIR_UP, wxART_TOOLBAR, size), "Join Game");
  tools->AddTool(MenuId(ID_CREATE_GAME), "Create Game", wxArtProvider::GetBitmap(wxART_NEW, wxART_TOOLBAR, size), "Create Game");
  // The toolbar shows the added tools only once it is realized.
  tools->Realize();
}

void CMainFrame::LayOutPanes() {
  // The chat keeps a sixth of the height.
  const int height = split_->GetClientSize().y;
  // A height of 600 puts the sash at 500 and leaves 100 for the chat. Before the first layout the
  // height can be zero, and the sash is left alone.
  if (height > 0) split_->SetSashPosition(height - height / 6);
}

void CMainFrame::OnSize(wxSizeEvent& event) {
  event.Skip();
  // Deferred until the frame's default handling, let through by Skip, has resized the splitter; at
  // this moment its client size is still the old one.
  CallAfter([this] { LayOutPanes(); });
}

// Swaps in an empty lobby view and leaves loading to the caller. The focus moves to the player
// list first so that it is not in a window about to be destroyed. The splitter gets the new window
// before the old view is deleted, as ReplaceWindow does not destroy the old one and the splitter
// must not be left pointing at a dead pane.
void CMainFrame::RebuildLobbyView() {
  chat_->GetPlayerList()->SetFocus();
  wxWindow* old = lobbyView_->GetWindow();
  auto* fresh = new CLobbyView;
  fresh->CreateView(split_, doc_);
  split_->ReplaceWindow(old, fresh->GetWindow());
  delete lobbyView_;  // destroys its window, and detaches the plug-in
  lobbyView_ = fresh;
  LayOutPanes();
  Refresh();
}

void CMainFrame::SwitchChannel(const std::string& path) {
  // The given path is mapped to a host path before comparing. With no ini open the check is passed
  // over and the switch goes ahead.
  if (!doc_->GetIniPath().empty() && SameFileKey(pfs::MapWindowsPath(path)) == SameFileKey(doc_->GetIniPath())) return;
  RebuildLobbyView();
  wxGetApp().OpenDocumentFile(path);
}

void CMainFrame::OnChannel(wxCommandEvent& event) {
  // A number below the first channel wraps to a huge index and fails the range check like one past
  // the end.
  const size_t index = size_t(CommandOf(event.GetId()) - ID_CHANNEL_FIRST);
  if (index < channels_.size()) SwitchChannel(channels_[index].path);
}

void CMainFrame::OnChatCommand(wxCommandEvent& event) {
  std::string line;
  // Nothing is sent when no line can be made for the command and the selected name.
  if (channel::ChatLineFor(CommandOf(event.GetId()), chat_->GetPlayerList()->GetSelectedName(), &line))
    doc_->GetChatClient().sendChat(line.c_str());
}

void CMainFrame::OnUpdateChatCommand(wxUpdateUIEvent& event) {
  event.Enable(channel::ChatCommandEnabled(CommandOf(event.GetId()), chat_->GetPlayerList()->HasSelection()));
}

void CMainFrame::OnWhisper(wxCommandEvent&) {
  // Checked here as well as in the update handler, since a command can arrive without its menu
  // item. The line is only put into the chat input for the user to finish.
  if (!chat_->GetPlayerList()->HasSelection()) return;
  chat_->PutInChatLine(channel::WhisperLine(chat_->GetPlayerList()->GetSelectedName()));
}

void CMainFrame::OnSubmitNews(wxCommandEvent&) {
  const std::string cwd = pproc::CurrentDir();
  wxFileDialog dialog(this, T(IDS_SUBMIT_NEWS), wxString(), wxString(), "*.*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() == wxID_OK) {
    const std::string path(dialog.GetPath().utf8_str());
    const channel::NewsOutcome outcome = channel::SubmitNews(doc_->GetMetaClient(), path);
    wxui::MessageBox(this, wxString::FromUTF8(outcome.message), wxString::FromUTF8(path));
  }
  // Restores the working directory after a cancel too, in case the dialog changed it.
  pproc::SetCurrentDir(cwd);
}

// Only the lowest bit of the rights counts: 0x06 leaves the command off, 0x07 turns it on.
void CMainFrame::OnUpdateSubmitNews(wxUpdateUIEvent& event) { event.Enable((doc_->GetMetaClient().rights() & 0x01) != 0); }

void CMainFrame::OnSettings(wxCommandEvent&) {}

void CMainFrame::OnExit(wxCommandEvent&) { Close(); }

void CMainFrame::OnUpdatePageCommand(wxUpdateUIEvent& event) { event.Enable(false); }

void CMainFrame::OnFileNew(wxCommandEvent&) {
  RebuildLobbyView();
  wxGetApp().NewDocument();
}

void CMainFrame::OnFileOpen(wxCommandEvent&) {
  wxFileDialog dialog(this, wxString(), wxString(), wxString(), "*.ini", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  // Cancelling returns before the rebuild, so the present lobby view stays.
  if (dialog.ShowModal() != wxID_OK) return;
  RebuildLobbyView();
  wxGetApp().OpenDocumentFile(std::string(dialog.GetPath().utf8_str()));
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  // A modal dialog is a child of this window that lives on the stack of the code that opened it:
  // it ends first, and the window goes once that code has left it and the main loop runs again
  // (destroyed from inside the dialog's loop, the window would free the dialog with it).
  bool modal = false;
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal()) {
      // The loop goes on after a hit, so nested modal dialogs are all told to end.
      dialog->EndModal(wxID_CANCEL);
      modal = true;
    }
  if (modal || wxEventLoopBase::GetActive() != wxTheApp->GetMainLoop()) {
    if (event.CanVeto()) event.Veto();
    // The retry passes through this same check, so it repeats until the main loop is the active
    // one. Being forced, it cannot be vetoed by other code.
    CallAfter([this] { Close(true); });
    return;
  }
  // As closing the document does: the view goes first (detach), then the document's contents.
  wxWindow* old = lobbyView_->GetWindow();
  // Unsplit only hides the pane and lets go of it; the window is still there for the view to
  // destroy.
  split_->Unsplit(old);
  delete lobbyView_;
  // Destroy deletes a top-level window later, so until then GetLobbyView must give null and not a
  // dead view.
  lobbyView_ = nullptr;
  doc_->DeleteContents();
  doc_->GetChatClient().close();
  Destroy();
}
