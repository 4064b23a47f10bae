#pragma once
// The meta service: the login with a chat user key, the game list, update records, the news text
// and the caller's address (protocol in platform/hwgc/Protocol.h). A user's announced game goes
// when the user removes it or when the user's last meta connection ends.
#include "ChannelService.h"
#include "platform/hwgc/Protocol.h"

class MetaService : public ChannelService {
 public:
  explicit MetaService(ServiceContext& context) : ChannelService(context, "meta") {}
  ~MetaService() override { finish(); }

 protected:
  void onConnect(uint32_t conn) override;
  void onReceive(uint32_t conn, uint8_t messageId, Tessera::InStream& in) override;
  void onDisconnect(uint32_t conn) override;

 private:
  bool handle(ChannelState::MetaSession& session, const hwgc::MetaMessage& m, hwgc::MetaMessage& answer, Outbox& box);
  bool registerGame(ChannelState::MetaSession& session, const MetaServer::Game& game);
};
