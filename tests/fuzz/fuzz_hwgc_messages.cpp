// Received messages of the channel services: the first byte is the message id, the rest its
// payload. It goes through the server's reader of that request and through the chat and the meta
// client's reader of that answer or push (which also applies it to the client's state). FileError
// or a clean read, never a read outside the bytes or an allocation past the protocol's caps.
#include <cstdint>

#include "platform/hwgc/ChatClient.h"
#include "platform/hwgc/MetaClient.h"
#include "platform/hwgc/Protocol.h"

namespace {

template <class F>
void Read(const uint8_t* data, size_t size, F read) {
  Tessera::InStream in(data, size);
  try {
    read(in);
  } catch (const Tessera::FileError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t id = data[0];
  ++data;
  --size;
  Read(data, size, [&](Tessera::InStream& in) {
    hwgc::ChatMessage m;
    hwgc::ReadChatRequest(id, in, &m);
  });
  Read(data, size, [&](Tessera::InStream& in) {
    hwgc::MetaMessage m;
    hwgc::ReadMetaRequest(id, in, &m);
  });
  ChatClient chat;
  Read(data, size, [&](Tessera::InStream& in) { chat.onReceive(id, in); });
  const Tessera::String text = chat.getChat(false);
  if (text.length() > ChatClient::kMaxLines * (hwgc::kMaxLine + 1)) __builtin_trap();
  MetaClient meta;
  Read(data, size, [&](Tessera::InStream& in) { meta.onReceive(id, in); });
  return 0;
}
