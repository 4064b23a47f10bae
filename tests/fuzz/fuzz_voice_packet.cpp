// Voice datagrams from peers: each goes through the driver's voice queue into a channel's codec
// buffer, the decoder and (on the server) the mix for the listeners. Nothing may crash, read
// outside a buffer or leave a channel's fill outside its bounds.
// Input: a selector byte, then datagrams, each behind a length byte. Selector bit 0: the server
// (else a client); bits 1-3: the own game id.
#include <cstdlib>
#include <mutex>

#include "net/GameServer.h"
#include "sound/VoiceChat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  static CNetDriver::Roster roster;
  GameServer& gs = theGameServer();
  const bool server = data[0] & 1;
  roster = CNetDriver::Roster();
  roster.ownId = (data[0] >> 1) & 7;
  roster.serverId = server ? roster.ownId : 0;
  for (int k = 0; k < 8; ++k) {
    roster.connected[k] = k != 5;  // one player gone
    gs.Session().gameIds[k] = k;
    gs.Session().netIds[k] = k;
    gs.hasVoice[k] = k != 3;  // one player without voice
  }
  gs.roster = &roster;
  gs.SetServer(server);
  gs.voiceInputAvailable = 1;
  gs.NetworkGameActive = 1;
  gs.voiceOff = 0;
  static uint32_t clock = 0;
  VoiceChat::clockForTests = [] { return clock; };
  if (!VoiceChat::Init()) std::abort();
  for (int k = 0; k < 8; ++k) {
    gs.voiceState[k] = 2;
    gs.voiceMask[k] = uint8_t(0xff);
  }
  gs.ownVoiceState = 2;
  gs.ownVoiceMask = 0xff;

  size_t at = 1;
  while (at < size) {
    const size_t n = data[at++];
    const size_t take = n < size - at ? n : size - at;
    gs.ReceiveVoiceData(data + at, int(take));
    at += take;
    // A datagram carries 20 ms of speech: the server mixes every fifth, as often as in a game.
    clock += 20;
    VoiceChat::Update();
    std::lock_guard<std::mutex> lock(gs.VoiceMutex());
    for (const VoiceChat::Channel& c : VoiceChat::channels)
      if (c.codecFill < 0 || c.codecFill > VoiceChat::kCodecBuffer || c.codecRead < 0 || c.codecRead > c.codecFill ||
          c.mixWrite < 0 || c.mixWrite >= VoiceChat::kMixRing || c.mixRead < 0 || c.mixRead >= VoiceChat::kMixRing)
        std::abort();
  }
  VoiceChat::Shutdown();
  gs.Create(1, 0);  // forgets the queues and the played-up-to ids
  gs.roster = nullptr;
  return 0;
}
