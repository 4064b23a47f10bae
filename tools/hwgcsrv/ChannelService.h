#pragma once
// What the chat and the meta service have in common: the shared state, the log, the recorder of
// messages, and sending an outbox once the state is unlocked.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ChannelState.h"
#include "Outbox.h"
#include "RequestLog.h"
#include "platform/tessera/Server.h"

// Sees every message that a service takes or sends (id and payload), for tests that keep them;
// called on the services' network threads.
class MessageTap {
 public:
  using Recorder = std::function<void(uint8_t messageId, const std::vector<uint8_t>& payload)>;
  void set(Recorder recorder);
  bool active();
  void record(uint8_t messageId, const std::vector<uint8_t>& payload);

 private:
  std::mutex mutex_;
  Recorder recorder_;
};

struct ServiceContext {
  ChannelState& state;
  RequestLog& log;
  MessageTap& tap;
};

class ChannelService : public Tessera::Server {
 public:
  ChannelService(ServiceContext& context, const char* name) : context_(context), name_(name) {}

 protected:
  void onReject(const std::string& address) override;
  // Sends the messages, then ends the connections to drop.
  void deliver(Outbox& box);
  // A request's id and payload to the tap, if one listens.
  template <class M>
  void tapRequest(const M& m) {
    if (context_.tap.active()) context_.tap.record(m.id, *Outbox::encode(m));
  }

  ServiceContext& context_;
  const char* name_;
};
