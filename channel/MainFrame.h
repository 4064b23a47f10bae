#pragma once
// The main window: the lobby view over the chat, the channel menu built from the inis of the
// program's folder, the toolbar, and the chat command menu's lines. As the document's frame it
// hands every command to the active view (the lobby's current page) before its own handlers.
#include <string>
#include <vector>

#include <wx/docview.h>

#include "channel/ChannelIni.h"

class CChatFrame;
class CHWGChanDoc;
class CLobbyView;
class wxSplitterWindow;

class CMainFrame : public wxDocParentFrame {
 public:
  explicit CMainFrame(CHWGChanDoc* doc);
  ~CMainFrame() override;

  CLobbyView* GetLobbyView() const { return lobbyView_; }
  CChatFrame* GetChatFrame() const { return chat_; }
  const std::vector<channel::ChannelEntry>& GetChannels() const { return channels_; }
  // Destroys the lobby view and makes a new one for the document (a channel switch).
  void RebuildLobbyView();
  // A channel switch to the ini: nothing when it is the open one.
  void SwitchChannel(const std::string& path);

 private:
  void BuildMenus();
  void BuildToolBar();
  void LayOutPanes();
  void OnSize(wxSizeEvent&);
  void OnClose(wxCloseEvent&);
  void OnChannel(wxCommandEvent&);
  void OnChatCommand(wxCommandEvent&);
  void OnUpdateChatCommand(wxUpdateUIEvent&);
  void OnWhisper(wxCommandEvent&);
  void OnSubmitNews(wxCommandEvent&);
  void OnUpdateSubmitNews(wxUpdateUIEvent&);
  void OnSettings(wxCommandEvent&);
  void OnExit(wxCommandEvent&);
  void OnUpdatePageCommand(wxUpdateUIEvent&);
  void OnFileNew(wxCommandEvent&);
  void OnFileOpen(wxCommandEvent&);

  CHWGChanDoc* doc_;
  wxSplitterWindow* split_ = nullptr;
  CLobbyView* lobbyView_ = nullptr;
  CChatFrame* chat_ = nullptr;
  std::vector<channel::ChannelEntry> channels_;
};
