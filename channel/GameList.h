#pragma once
// The lobby's "Games" tab: the games of the meta server with the lag this client measures.
#include <memory>
#include <vector>

#include "channel/GameRows.h"
#include "channel/LobbyAbstract.h"

class TFXDataTip;
class wxListCtrl;
class wxListEvent;
namespace pnet {
class IcmpEcho;
}

class CGameList : public CLobbyPage {
 public:
  CGameList();
  ~CGameList() override;
  bool CreatePage(wxWindow* parent, CHWGChanDoc* doc) override;
  void OnDocUpdate() override;
  // Fetches, pings and shows the games; nothing without the meta login and the rights.
  void Refresh();
  wxListCtrl* GetList() const { return list_; }

 private:
  void Rebuild();
  void ShowHeaders();
  const MetaServer::Game* SelectedGame() const;
  void OnColumnClick(wxListEvent&);
  void OnActivated(wxListEvent&);
  void OnMotion(wxMouseEvent&);
  void OnRefresh(wxCommandEvent&);
  void OnJoin(wxCommandEvent&);
  void OnCreate(wxCommandEvent&);
  void OnUpdateRefresh(wxUpdateUIEvent&);
  void OnUpdateJoin(wxUpdateUIEvent&);
  void OnUpdateCreate(wxUpdateUIEvent&);
  void OnSize(wxSizeEvent&);

  wxListCtrl* list_ = nullptr;
  std::vector<MetaServer::Game> games_;
  channel::GameOrder order_;
  std::unique_ptr<pnet::IcmpEcho> echo_;
  TFXDataTip* tip_ = nullptr;
  int columnsWidth_ = -1;
  wxDECLARE_DYNAMIC_CLASS(CGameList);
};
