// The server's voice pass: n talking players (of eight) each send 100 ms of speech; one pass
// decodes their streams, mixes for every listener and encodes one stream per listener. The time
// per pass (one pass per 100 ms of speech); n = 1 is the yardstick of n = 7.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "net/GameServer.h"
#include "net/NetDatagram.h"
#include "platform/audio/VoiceCodec.h"
#include "sound/VoiceChat.h"

namespace {

// 100 ms of a tone per speaker, as five voice datagrams.
std::vector<std::vector<uint8_t>> Speech(int slot, double hz, uint32_t firstId) {
  static paudio::VoiceEncoder enc;
  if (!enc.IsOpen()) enc.Open(nullptr);
  std::vector<std::vector<uint8_t>> out;
  for (int f = 0; f < 5; ++f) {
    int16_t pcm[paudio::kVoiceFrameSamples];
    for (int i = 0; i < paudio::kVoiceFrameSamples; ++i)
      pcm[i] = int16_t(6000 * std::sin(2 * 3.14159265 * hz * (f * paudio::kVoiceFrameSamples + i) / 8000.0));
    uint8_t packet[paudio::kVoiceMaxPacket];
    const int len = enc.Encode(pcm, packet);
    NetHeader h;
    h.kind = NETMSG_VOICE;
    h.sender = uint8_t(slot);
    h.destination = 0;
    h.id = firstId + uint32_t(f);
    h.length = uint16_t(len);
    std::vector<uint8_t> d(size_t(kNetHeaderSize + len));
    WriteNetHeader(h, d.data());
    std::memcpy(d.data() + kNetHeaderSize, packet, size_t(len));
    out.push_back(d);
  }
  return out;
}

void BM_ServerVoicePass(benchmark::State& state) {
  const int talkers = int(state.range(0));
  GameServer& gs = theGameServer();
  CNetDriver::Roster roster;
  roster.ownId = 0;
  roster.serverId = 0;
  for (int k = 0; k < 8; ++k) {
    roster.connected[k] = true;
    gs.Session().gameIds[k] = k;
    gs.Session().netIds[k] = k;
    gs.hasVoice[k] = 1;
  }
  gs.roster = &roster;
  gs.SetServer(true);
  gs.voiceInputAvailable = 1;
  gs.NetworkGameActive = 1;
  gs.voiceOff = 0;
  uint32_t clock = 0;
  VoiceChat::clockForTests = [&clock] { return clock; };
  if (!VoiceChat::Init()) {
    state.SkipWithError("no voice chat");
    return;
  }
  for (int k = 0; k < 8; ++k) {
    gs.voiceState[k] = 2;
    gs.voiceMask[k] = 0xff;
  }
  gs.ownVoiceState = 2;
  gs.ownVoiceMask = 0xff;
  uint32_t id = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int k = 1; k <= talkers; ++k)
      for (const std::vector<uint8_t>& d : Speech(k, 200.0 + 80.0 * k, id)) gs.ReceiveVoiceData(d.data(), int(d.size()));
    id += 5;
    clock += 100;
    state.ResumeTiming();
    VoiceChat::Update();
  }
  VoiceChat::Shutdown();
  gs.Create(1, 0);
  gs.roster = nullptr;
  VoiceChat::clockForTests = nullptr;
}
BENCHMARK(BM_ServerVoicePass)->Arg(1)->Arg(7)->Unit(benchmark::kMicrosecond);

}  // namespace
