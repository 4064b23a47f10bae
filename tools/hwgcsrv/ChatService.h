#pragma once
// The chat service: logins, rooms, lines and commands (protocol in platform/hwgc/Protocol.h). A
// request that is damaged, past a cap or of the other service ends its connection; the server
// goes on.
#include "ChannelService.h"
#include "platform/hwgc/Protocol.h"

class ChatService : public ChannelService {
 public:
  explicit ChatService(ServiceContext& context) : ChannelService(context, "chat") {}
  ~ChatService() override { finish(); }

 protected:
  void onConnect(uint32_t conn) override;
  void onReceive(uint32_t conn, uint8_t messageId, Tessera::InStream& in) override;
  void onDisconnect(uint32_t conn) override;

 private:
  // Fills the answer; pushes go into the box before it.
  bool handle(ChannelState::ChatSession& session, const hwgc::ChatMessage& m, hwgc::ChatMessage& answer, Outbox& box);
  bool login(ChannelState::ChatSession& session, const hwgc::ChatMessage& m, hwgc::ChatMessage& answer, Outbox& box);
  bool say(ChannelState::ChatSession& session, const std::string& line, Outbox& box);
};
