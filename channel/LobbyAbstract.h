#pragma once
// The plug-in interface of the channel client, shared with the lobby plug-ins that it loads: the
// class keys, LobbyAbstract, the lobby view that a plug-in attaches to, and what a plug-in reads of
// the channel document. Both deliverables are built from this header; the client exports the
// members that it defines (linked with exported symbols), the plug-in imports them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/docview.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "platform/hwgc/ChatClient.h"
#include "platform/hwgc/MetaClient.h"
#include "platform/hwgc/MetaServer.h"
#include "platform/tessera/Factory.h"
#include "platform/tessera/Widget.h"

class CHWGChanDoc;
class CLobbyView;

// The class key of LobbyAbstract, and the key under which a plug-in registers its concrete class
// (with LobbyAbstract's class key as its type key).
constexpr uint64_t kLobbyAbstractClassKey = 0x3A4AAAA3DA1C08A9ull;
constexpr uint64_t kLobbyPluginClassKey = 0x3A4AAABFDC686637ull;

// A game-specific lobby. The document owns the object from its creation to its release and deletes
// it before the library is unloaded; detach may come twice for one attach (the view's end and the
// document's release).
class LobbyAbstract : public Tessera::Widget {
 public:
  LobbyAbstract();
  LobbyAbstract(const LobbyAbstract& other);
  LobbyAbstract& operator=(const LobbyAbstract& other);
  ~LobbyAbstract() override;

  // The channel client's factory of LobbyAbstract (abstract: it makes nothing).
  Tessera::Factory* factory() const override;

  virtual bool attach(CLobbyView* view) = 0;
  virtual bool canCreate() = 0;
  virtual bool create() = 0;
  virtual bool canJoin(const MetaServer::Game& game) = 0;
  virtual bool join(const MetaServer::Game& game) = 0;
  virtual void detach() = 0;

  static Tessera::ClassKey classKey();
  static const char* className();  // "LobbyAbstract"
  static Tessera::ClassKey typeKey();  // Widget's class key
};

// Connects a window that shows the document to it: the document's updates reach the window through
// this view, registered with the document while the window lives. While the view is the document
// manager's current one (the frame's active view), the frame's commands and their enable state go
// to that window first.
class CDocWindowView : public wxView {
 public:
  CDocWindowView(CHWGChanDoc* doc, std::function<void()> onUpdate, wxWindow* commands = nullptr);
  ~CDocWindowView() override;
  void OnDraw(wxDC*) override {}
  // Shows and hides the five tabs; the current tab stays unless it is hidden now, when the first
  // shown tab takes its place.
  void OnUpdate(wxView* sender, wxObject* hint) override;
  bool OnClose(bool) override { return true; }
  // True when this is the document manager's current view.
  bool IsActive() const;

 protected:
  bool TryBefore(wxEvent& event) override;

 private:
  std::function<void()> onUpdate_;
  wxWindow* commands_;
};

// A page of the lobby view, made from its class information by CLobbyView::AddTab. A plug-in
// derives its page from it (with wxIMPLEMENT_DYNAMIC_CLASS) and overrides OnDocUpdate.
class CLobbyPage : public wxPanel {
 public:
  CLobbyPage() = default;
  ~CLobbyPage() override;
  // Creates the window in the parent and binds it to the document.
  virtual bool CreatePage(wxWindow* parent, CHWGChanDoc* doc);
  virtual void OnDocUpdate() {}
  CHWGChanDoc* GetChanDoc() const { return doc_; }
  // The page's view of the document, which the tab window makes the frame's active view.
  CDocWindowView* GetView() const { return view_.get(); }

 private:
  CHWGChanDoc* doc_ = nullptr;
  wxWeakRef<CDocWindowView> view_;  // the document may have deleted it first
  wxDECLARE_DYNAMIC_CLASS(CLobbyPage);
};

// The upper part of the main window, a view of the channel document: a tab window with the web
// pages, the news, the game list and the plug-in's page. It decides on every update which tabs
// show, adds the "&Admin" menu, watches the connections once a second (timer 1) and runs the
// update check once, five seconds after the first update (timer 2).
class CLobbyView : public wxView {
 public:
  CLobbyView();
  // Calls LobbyAbstract::detach when the document has a plug-in, then destroys the window.
  ~CLobbyView() override;

  // Creates the tab window in the parent with the lobby's five tabs, for the document.
  bool CreateView(wxWindow* parent, CHWGChanDoc* doc);
  wxWindow* GetWindow() const { return window_; }
  CHWGChanDoc* GetChanDoc() const;
  // Starts timer 1, attaches the plug-in if there is one, then runs the update.
  virtual void OnInitialUpdate();

  // A new page of the class (derived from CLobbyPage) bound to the document; its index, or -1 when
  // the class makes no page. Its tab is shown (and made current) when visible.
  virtual int AddTab(const wxString& title, const wxClassInfo* viewClass, bool visible);
  // Shows or hides the tab; a shown tab becomes the current one.
  virtual void ShowTab(int index, bool show);
  int GetTabCount() const;
  bool IsTabShown(int index) const;
  wxString GetTabTitle(int index) const;

  void OnDraw(wxDC*) override {}
  // Shows and hides the five tabs; the current tab stays unless it is hidden now, when the first
  // shown tab takes its place.
  void OnUpdate(wxView* sender, wxObject* hint) override;
  bool OnClose(bool) override { return true; }

 private:
  void OnTimer(wxTimerEvent& event);
  void WatchConnections();
  void UpdateAdminMenu(bool admin);

  wxWeakRef<wxWindow> window_;  // the tab window; the splitter may destroy it first
  bool firstUpdate_ = true;
  wxTimer* watch_ = nullptr;  // timer 1
  wxTimer* updateCheck_ = nullptr;  // timer 2
};

// The channel document: one channel ini, its chat and meta connections and its plug-in. The plug-in
// reads the clients, the chat room and the plug-in pointer, and calls UpdateAllViews.
class CHWGChanDoc : public wxDocument {
 public:
  CHWGChanDoc();
  ~CHWGChanDoc() override;

  bool OnNewDocument() override;
  bool OnOpenDocument(const wxString& path) override;
  bool DeleteContents() override;
  // The document lives for the whole run, whatever views come and go.
  void OnChangedViewList() override {}
  bool OnSaveModified() override { return true; }

  ChatClient& GetChatClient() { return chatClient_; }
  MetaClient& GetMetaClient() { return metaClient_; }
  int GetChatRoom() const { return chatRoom_; }
  LobbyAbstract* GetLobby() const { return lobby_; }
  const std::string& GetLobbyDll() const { return lobbyDll_; }
  const std::string& GetChatServer() const { return chatServer_; }
  int GetChatPort() const { return chatPort_; }
  const std::string& GetMetaServer() const { return metaServer_; }
  int GetMetaPort() const { return metaPort_; }
  const std::string& GetHomeURL() const { return homeURL_; }
  const std::string& GetForumURL() const { return forumURL_; }
  const std::string& GetRankingURL() const { return rankingURL_; }
  int GetEdition() const { return edition_; }
  const std::string& GetGamePath() const { return gamePath_; }
  const std::string& GetGameProgram() const { return gameProgram_; }
  int GetGameVersion() const { return gameVersion_; }
  const std::string& GetUserId() const { return userId_; }
  const std::string& GetPassword() const { return password_; }
  // A Windows colour value by channel::Colour.
  uint32_t GetColour(int which) const { return which >= 0 && which < 8 ? colours_[which] : 0; }
  const std::string& GetTitleText() const { return title_; }
  // The absolute host path of the open ini; empty when none is open.
  const std::string& GetIniPath() const { return iniPath_; }

 private:
  bool OpenChannel(const std::string& path);
  void ReleaseLobby();
  bool LoginLoop();

  // In this order, as the channel's data.
  std::string lobbyDll_;
  void* lobbyLibrary_ = nullptr;
  LobbyAbstract* lobby_ = nullptr;
  ChatClient chatClient_;
  MetaClient metaClient_;
  std::string chatServer_;
  int chatPort_ = 0;
  int chatRoom_ = 0;
  std::string metaServer_;
  int metaPort_ = 0;
  std::string homeURL_, forumURL_, rankingURL_;
  std::string demoKey_, releaseKey_, betaKey_;
  int edition_ = 0;
  std::string gamePath_, gameProgram_;
  int gameVersion_ = 0;
  std::string userId_, password_;
  uint32_t colours_[8] = {0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0};
  std::string registerURL_, downloadURL_;  // read, not used
  std::string title_, iniPath_;

  wxDECLARE_DYNAMIC_CLASS(CHWGChanDoc);
};
