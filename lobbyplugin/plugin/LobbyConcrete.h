#pragma once
// This game's lobby: hosts a game room or enters another player's, over the game-setup protocol,
// and shows the room in the "New Game" tab. The room itself is the page CNewGame (NewGame.h).
#include <string>

#include "channel/LobbyAbstract.h"
#include "lobbyplugin/LobbySetupClient.h"
#include "lobbyplugin/LobbySetupServer.h"

class LobbyConcrete : public LobbyAbstract {
 public:
  // The "Games" tab of the lobby view, shown again when the player leaves a room.
  static constexpr int kGamesTab = 2;

  LobbyConcrete();
  explicit LobbyConcrete(void* ignored);
  // The client goes first: its receive thread talks to the room that the server holds.
  ~LobbyConcrete() override;

  void setContext(void*) override {}
  bool attach(CLobbyView* view) override;
  bool canCreate() override { return !inGame_; }
  bool create() override;
  // The game itself is not inspected: a full or started room says so when joined.
  bool canJoin(const MetaServer::Game&) override { return !inGame_; }
  bool join(const MetaServer::Game& game) override;
  void detach() override {}

  CLobbyView* GetHostView() const { return view_; }
  CHWGChanDoc* GetDocument() const { return view_ ? view_->GetChanDoc() : nullptr; }
  int GetTabIndex() const { return tab_; }
  bool IsInGame() const { return inGame_; }
  bool IsHost() const { return host_; }
  lobby::LobbySetupClient& GetSetupClient() { return client_; }
  lobby::LobbySetupServer& GetSetupServer() { return server_; }

  // Out of the room: in-game false, the "New Game" tab hidden and "Games" shown and selected.
  void EndRoom();
  // Into the channel's chat room again.
  void RejoinChatRoom();

 private:
  void EnterRoom(bool host);

  CLobbyView* view_ = nullptr;
  bool inGame_ = false;
  int tab_ = -1;
  bool host_ = false;
  lobby::LobbySetupServer server_;
  lobby::LobbySetupClient client_;
};
