#pragma once
// What a service sends for one request: built while the channel's state is locked, sent after.
// Each message is encoded once, also when it goes to many connections.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hwgc/Protocol.h"

struct Outbox {
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
  struct Message {
    uint32_t conn;
    uint8_t id;
    Bytes bytes;
  };
  std::vector<Message> messages;
  std::vector<uint32_t> drops;  // connections to end once the messages are sent

  // The payload of a message; FileError when a field is past its cap.
  template <class M>
  static Bytes encode(const M& m) {
    Tessera::OutStream out;
    hwgc::Write(out, m);
    return std::make_shared<const std::vector<uint8_t>>(out.bytes());
  }
  void put(uint32_t conn, uint8_t id, Bytes bytes) { messages.push_back({conn, id, std::move(bytes)}); }
  template <class M>
  void add(uint32_t conn, const M& m) {
    put(conn, m.id, encode(m));
  }
};
