// Game-setup messages: a selector byte picks the message id, then any payload goes through the
// server's reader of that request and the client's reader of that reply or list. Either a refused
// message (FileError) or one within the caps and the rules, never a read past the bytes.
#include <cstdint>
#include <cstdlib>

#include "lobbyplugin/LobbySetupMessages.h"

using namespace lobby;
using Tessera::FileError;
using Tessera::InStream;

namespace {

template <class F>
void Try(const uint8_t* data, size_t size, F read) {
  InStream in(data, size);
  try {
    read(in);
  } catch (const FileError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t id = data[0] % 9;
  ++data;
  --size;
  switch (id) {
    case kWelcome:
      Try(data, size, [](InStream& in) { ReadWelcome(in); });
      break;
    case kLogin:
      Try(data, size, [](InStream& in) {
        const LobbyLoginRequest r = ReadLoginRequest(in);
        CheckPlayer(r.player);
      });
      Try(data, size, [](InStream& in) {
        const LobbyLoginReply r = ReadLoginReply(in);
        if (r.accepted && (!CheckSettings(r.settings) || r.settings.islandNames.size() > kMaxIslands)) std::abort();
      });
      break;
    case kPlayerList:
      Try(data, size, [](InStream& in) {
        const auto list = ReadPlayerList(in);
        if (list.size() > kMaxPlayers) std::abort();
        for (const LobbyPlayer& p : list)
          if (!CheckPlayer(p)) std::abort();
      });
      break;
    case kKick:
    case kSetIsland:
    case kSetTeam:
      Try(data, size, [](InStream& in) { in.streamIn<int32_t>(); });
      break;
    case kStart:
    case kStartAcknowledged:
      Try(data, size, [](InStream& in) { in.streamIn<uint32_t>(); });
      break;
    default:
      break;
  }
  return 0;
}
