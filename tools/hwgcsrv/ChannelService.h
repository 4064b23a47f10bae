#pragma once
// What the chat and the meta service have in common: the shared state, the log, the recorder of
// messages, and sending an outbox once the state is unlocked.
#include <cstdint>
#include <functional>
#include <map>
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
  // A new connection's session in the service's own map of them.
  template <class Session>
  void openSession(std::map<uint32_t, Session>& sessions, uint32_t conn) {
    const std::string peer = clientAddress(conn);
    {
      std::lock_guard<std::mutex> hold(context_.state.mutex);
      Session& s = sessions[conn];
      s.conn = conn;
      s.peer = peer;
    }
    context_.log.line("%s %u connected from %s", name_, conn, peer.c_str());
  }
  // Decodes a request and hands it to the tap. A damaged one is logged and its FileError goes on
  // up, which ends the connection.
  template <class M, class Reader>
  void readRequest(Reader read, uint32_t conn, uint8_t messageId, Tessera::InStream& in, M* m) {
    try {
      read(messageId, in, m);
    } catch (const Tessera::FileError& e) {
      context_.log.line("%s %u dropped: %s (message 0x%02x)", name_, conn, e.what(), messageId);
      throw;
    }
    tapRequest(*m);
  }
  // Queues the answer behind the pushes (an answer past a cap is logged and left out), logs the
  // request and sends the box.
  template <class M>
  void sendAnswer(uint32_t conn, uint8_t requestId, const std::string& about, const M& answer, Outbox& box) {
    try {
      box.add(conn, answer);
    } catch (const Tessera::FileError& e) {
      context_.log.line("%s %u: an answer past a cap: %s", name_, conn, e.what());
    }
    context_.log.line("%s %u %s%s: %s", name_, conn, hwgc::MessageName(requestId), about.c_str(),
                      answer.ok ? "ok" : "refused");
    deliver(box);
  }

  ServiceContext& context_;
  const char* name_;
};
