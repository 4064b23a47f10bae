#pragma once
// The channel's meta-server connection: the login with the chat's user key, the game list, the
// update records, the news text and the caller's own address (protocol in Protocol.h). Calls block
// like ChatClient's; the news text may change at any time on the connection's own thread.
#include <cstdint>
#include <vector>

#include "platform/hwgc/MetaServer.h"
#include "platform/hwgc/PendingAnswers.h"
#include "platform/hwgc/Protocol.h"
#include "platform/tessera/Client.h"
#include "platform/tessera/String.h"

class MetaClient : public Tessera::Client {
 public:
  MetaClient();
  ~MetaClient() override;

  bool open(const char* host, int port);
  void close();

  bool login(const char* userKey);
  // Fills the list (emptied first) with the announced games, in the server's order.
  bool getGames(std::vector<MetaServer::Game>& list);
  // Announces the caller's game, or refreshes it: one per user. An empty address stands for the
  // caller's as the server sees it.
  bool registerGame(const MetaServer::Game& game);
  bool removeGame();
  // True when the server has an update for the installed version; then it is in update.
  bool getUpdate(int version, MetaServer::Update& update);
  // Publishes the news text (needs rights bit hwgc::kRightNews).
  bool sendMOTD(const char* text);
  // The caller's own address as dotted text, as the server sees it.
  bool getAddress(Tessera::String& text);

  bool isConnected() const;
  bool isLoggedIn() const;
  Tessera::String news() const;
  int userId() const;
  Tessera::String userName() const;
  // Bit 0 (hwgc::kRightNews): may publish news; any of bits 4-6 (hwgc::kRightsGameList): may use
  // the game list.
  uint32_t rights() const;

  // The reader of everything the server sends; public so that a harness can feed it.
  void onReceive(uint8_t messageId, Tessera::InStream& in) override;

 protected:
  void onDisconnect() override;

 private:
  void forgetSession();  // under the lock
  bool ask(hwgc::MetaMessage request, hwgc::MetaMessage* answer = nullptr);

  hwgc::PendingAnswers<hwgc::MetaMessage> pending_;
  // Below: under the client's lock.
  bool loggedIn_ = false;
  Tessera::String news_, name_;
  int userId_ = 0;
  uint32_t rights_ = 0;
};
