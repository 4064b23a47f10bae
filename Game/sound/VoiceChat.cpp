#include "sound/VoiceChat.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "net/GameServer.h"
#include "services/CLogManager.h"
#include "sound/SoundLib.h"
#include "sound/SoundManager.h"

bool VoiceChat::recording = false;
bool VoiceChat::initialised = false;
int VoiceChat::ownId = -1;
int VoiceChat::bufferBytes = 0;
VoiceChat::MicBlock VoiceChat::micRing[VoiceChat::kMicBlocks];
int VoiceChat::micWrite = 0;
int VoiceChat::micRead = 0;
int VoiceChat::micOffset = 0;
VoiceChat::Channel VoiceChat::channels[VoiceChat::kChannels];
std::function<uint32_t()> VoiceChat::clockForTests;
bool VoiceChat::failCodecForTests = false;
std::function<void(int, int)> VoiceChat::sentForTests;

namespace {

paudio::VoiceEncoder encoder;
SampleHandle playback = 0;
std::vector<uint8_t> playBuffers[2];
std::vector<uint8_t> ownPcm;  // server: the own speech of this mix
int encodingPlayer = -1;
int decodingPlayer = -1;
bool silent = true;
bool mixAllowed = false;
uint32_t lastMix = 0;
bool mixedOnce = false;
// The mix's work buffers, kept from one mix to the next.
std::vector<int32_t> mixSum;
std::vector<int16_t> mixBlock;

// n bytes out of a mix ring from *read on, or into it from *write on; the position moves on.
void RingRead(const std::vector<uint8_t>& ring, int* read, uint8_t* out, int n) {
  const int first = std::min(n, VoiceChat::kMixRing - *read);
  std::memcpy(out, ring.data() + *read, static_cast<size_t>(first));
  std::memcpy(out + first, ring.data(), static_cast<size_t>(n - first));
  *read = (*read + n) % VoiceChat::kMixRing;
}
void RingWrite(std::vector<uint8_t>& ring, int* write, const void* in, int n) {
  const int first = std::min(n, VoiceChat::kMixRing - *write);
  std::memcpy(ring.data() + *write, in, static_cast<size_t>(first));
  std::memcpy(ring.data(), static_cast<const uint8_t*>(in) + first, static_cast<size_t>(n - first));
  *write = (*write + n) % VoiceChat::kMixRing;
}

uint32_t NowMs() {
  if (VoiceChat::clockForTests) return VoiceChat::clockForTests();
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

GameServer& Server() { return theGameServer(); }

// A connected player other than the own one that announced voice and has a channel.
bool RemoteWithVoice(int k) {
  GameServer& gs = Server();
  return k != VoiceChat::ownId && gs.IsPlayerConnected(k) && gs.hasVoice[k] && VoiceChat::channels[k].open;
}

bool Talking(int k) {
  GameServer& gs = Server();
  if (k == VoiceChat::ownId) return gs.ownVoiceState == 2;
  return RemoteWithVoice(k) && gs.voiceState[k] == 2;
}

uint8_t RouteMask(int k) {
  GameServer& gs = Server();
  return k == VoiceChat::ownId ? gs.ownVoiceMask : gs.voiceMask[k];
}

// The driver's slot whose queue feeds the player's channel: a client hears only the server.
int SenderSlot(int player) {
  if (!Server().IsServer()) return kNetServerSlot;
  return Server().NetIdOfGame(player);
}

}  // namespace

int VoiceChat::StartRecording() {
  std::lock_guard<std::mutex> lock(Server().VoiceMutex());
  if (!initialised || !Server().voiceInputAvailable) return 0;
  theSoundLib().StartInput();
  recording = true;
  return 1;
}

void VoiceChat::StopRecording() {
  std::lock_guard<std::mutex> lock(Server().VoiceMutex());
  StopRecordingLocked();
}

void VoiceChat::StopRecordingLocked() {
  recording = false;
  theSoundLib().StopInput();
  ClearMicRing();
}

void VoiceChat::ClearMicRing() {
  micWrite = micRead = micOffset = 0;
  for (MicBlock& b : micRing) b.full.store(0, std::memory_order_release);
}

void VoiceChat::OnMicData(const void* data, int length) {
  if (!data || length <= 0) return;
  // A delivery longer than a block is split over as many blocks as it takes.
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const int n = std::min(length, kMicBlockBytes);
    MicBlock& b = micRing[micWrite];
    if (b.full.load(std::memory_order_acquire)) return;  // the reader is behind: the rest is dropped
    if (n < kMicBlockBytes) std::memset(b.data, 0, sizeof b.data);
    std::memcpy(b.data, p, static_cast<size_t>(n));
    b.full.store(1, std::memory_order_release);
    micWrite = micWrite == kMicBlocks - 1 ? 0 : micWrite + 1;
    p += n;
    length -= n;
  }
}

// n bytes from the ring when that many wait in full blocks; used-up blocks are handed back.
bool VoiceChat::ReadMic(uint8_t* out, int n) {
  int have = 0;
  for (int i = 0, b = micRead; have < n && i < kMicBlocks; ++i, b = b == kMicBlocks - 1 ? 0 : b + 1) {
    if (!micRing[b].full.load(std::memory_order_acquire)) return false;
    have += kMicBlockBytes - (i == 0 ? micOffset : 0);
  }
  if (have < n) return false;
  while (n > 0) {
    MicBlock& b = micRing[micRead];
    const int take = std::min(n, kMicBlockBytes - micOffset);
    std::memcpy(out, b.data + micOffset, static_cast<size_t>(take));
    out += take;
    n -= take;
    micOffset += take;
    if (micOffset == kMicBlockBytes) {
      micOffset = 0;
      b.full.store(0, std::memory_order_release);
      micRead = micRead == kMicBlocks - 1 ? 0 : micRead + 1;
    }
  }
  return true;
}

int VoiceChat::Init() {
  GameServer& gs = Server();
  std::lock_guard<std::mutex> lock(gs.VoiceMutex());
  ownId = gs.GetID();
  if (!gs.voiceInputAvailable || !gs.NetworkGameActive || ownId < 0 || ownId >= kChannels) return 0;
  if (!initialised) {
    if (!playback) playback = theSoundLib().AllocateSample();
    std::string error;
    if (failCodecForTests || !encoder.Open(&error)) {
      LogNet("\nVC - Init Error: XMIT_stream_open failled !");
      return 0;
    }
    for (Channel& c : channels) {
      if (failCodecForTests || !c.decoder.Open(&error)) {
        LogNet("\nVC - Init Error: RECV.ASI_stream_open failled !");
        return 0;
      }
    }
    WaveFormat fmt;
    fmt.channels = 1;
    fmt.samplesPerSec = paudio::kVoiceRate;
    fmt.bitsPerSample = 16;
    fmt.blockAlign = 2;
    fmt.avgBytesPerSec = paudio::kVoiceRate * 2;
    theSoundLib().InitSampleWav(playback, nullptr, 0, fmt);
    bufferBytes = theSoundLib().MinimumBufferSize(SoundLib::SampleTypeOf(fmt), paudio::kVoiceRate);
    if (bufferBytes <= 0) bufferBytes = 5 * paudio::kVoiceFrameBytes;
  }
  ResetChannels();
  if (gs.IsServer()) {
    OpenChannels();
  } else {
    OpenChannel(ownId, false);
  }
  for (std::vector<uint8_t>& b : playBuffers) b.assign(static_cast<size_t>(bufferBytes), 0);
  if (gs.IsServer()) ownPcm.assign(static_cast<size_t>(bufferBytes), 0);
  initialised = true;
  mixedOnce = false;
  for (int& s : gs.voiceState) s = 0;
  return 1;
}

void VoiceChat::Shutdown() {
  std::lock_guard<std::mutex> lock(Server().VoiceMutex());
  ShutdownLocked();
}

void VoiceChat::ShutdownLocked() {
  StopRecordingLocked();
  encoder.Close();
  for (Channel& c : channels) c.decoder.Close();
  ResetChannels();
  if (playback) {
    theSoundLib().StopSample(playback);
    theSoundLib().ReleaseSample(playback);
    playback = 0;
  }
  initialised = false;
}

void VoiceChat::ResetChannels() {
  for (Channel& c : channels) {
    c.open = 0;
    c.pcmFull = 0;
    c.codecFill = c.codecRead = 0;
    c.mixWrite = c.mixRead = 0;
    c.decoder.Reset();
  }
}

void VoiceChat::OpenChannel(int player, bool mixRing) {
  if (player < 0 || player >= kChannels) return;
  Channel& c = channels[player];
  c.open = 1;
  c.pcm.assign(static_cast<size_t>(bufferBytes), 0);
  c.pcmFull = 0;
  c.codecFill = c.codecRead = 0;
  c.decoder.Reset();
  if (mixRing) c.mix.assign(kMixRing, 0);
  c.mixWrite = c.mixRead = 0;
}

void VoiceChat::OpenChannels() {
  GameServer& gs = Server();
  ResetChannels();
  for (int k = 0; k < kChannels; ++k)
    if (k == ownId || (gs.IsPlayerConnected(k) && gs.hasVoice[k])) OpenChannel(k, true);
}

bool VoiceChat::IsBacklogged(int player) {
  if (player < 0 || player >= kChannels) return false;
  const Channel& c = channels[player];
  return c.codecFill - c.codecRead > 107 || Server().VoiceQueued(SenderSlot(player)) > 2;
}

void VoiceChat::FeedChannel(int player) {
  if (player < 0 || player >= kChannels || !channels[player].open) return;
  Channel& c = channels[player];
  GameServer& gs = Server();
  const int slot = SenderSlot(player);
  CNetDriver::VoicePacket p;
  size_t size = 0;
  while (gs.VoiceFrontSize(slot, &size)) {
    if (size > kMaxFrame) {
      // Never one of ours: taken off the queue and dropped.
      gs.TakeVoicePacket(slot, &p);
      LogNet("\nVC: voice packet of %zu bytes from player %d dropped", size, player);
      continue;
    }
    if (c.codecFill + 1 + static_cast<int>(size) > kCodecBuffer) break;
    gs.TakeVoicePacket(slot, &p);
    c.codec[c.codecFill++] = static_cast<uint8_t>(p.data.size());
    if (!p.data.empty()) std::memcpy(c.codec + c.codecFill, p.data.data(), p.data.size());
    c.codecFill += static_cast<int>(p.data.size());
  }
}

// Server: packets of senders without a channel never reach a buffer.
void VoiceChat::DropUnheard() {
  GameServer& gs = Server();
  CNetDriver::VoicePacket p;
  for (int slot = 0; slot < kChannels; ++slot) {
    const int player = gs.GameIdOfNet(slot);
    if (player >= 0 && player < kChannels && player != ownId && channels[player].open) continue;
    while (gs.TakeVoicePacket(slot, &p)) {
    }
  }
}

// The next packet of the current channel into out (kMaxFrame bytes): its length, -1 when none.
int VoiceChat::DecoderSource(uint8_t* out, int max) {
  if (decodingPlayer < 0 || decodingPlayer >= kChannels) return -1;
  Channel& c = channels[decodingPlayer];
  if (c.codecRead >= c.codecFill) {
    c.codecRead = c.codecFill = 0;
    FeedChannel(decodingPlayer);
    if (c.codecFill == 0) return -1;
  }
  const int len = c.codec[c.codecRead];
  if (len > max || c.codecRead + 1 + len > c.codecFill) {
    // The buffer is ours alone; a bad length means it is damaged, so it is dropped whole.
    LogNet("\nVC: codec buffer of player %d damaged; dropped", decodingPlayer);
    c.codecRead = c.codecFill = 0;
    return -1;
  }
  std::memcpy(out, c.codec + c.codecRead + 1, static_cast<size_t>(len));
  c.codecRead += 1 + len;
  return len;
}

// Decodes up to B bytes into the player's PCM buffer: the bytes yielded.
int VoiceChat::Decode(int player) {
  Channel& c = channels[player];
  decodingPlayer = player;
  int at = 0;
  uint8_t packet[kMaxFrame];
  while (at + paudio::kVoiceFrameBytes <= bufferBytes) {
    const int len = DecoderSource(packet, kMaxFrame);
    if (len < 0) break;
    int16_t frame[paudio::kVoiceFrameSamples];
    if (c.decoder.Decode(packet, len, frame) == 0) continue;
    std::memcpy(c.pcm.data() + at, frame, sizeof frame);
    at += static_cast<int>(sizeof frame);
  }
  decodingPlayer = -1;
  if (at > 0) {
    std::memset(c.pcm.data() + at, 0, static_cast<size_t>(bufferBytes - at));
    c.pcmFull = 1;
  }
  return at;
}

// n bytes of the current speaker's PCM into out: n, or 0 when not that much is there. Clears the
// silence flag when a sample's high byte is not zero.
int VoiceChat::EncoderSource(uint8_t* out, int n) {
  if (Server().IsServer()) {
    if (encodingPlayer < 0 || encodingPlayer >= kChannels) return 0;
    Channel& c = channels[encodingPlayer];
    if (c.mix.size() != kMixRing) return 0;
    if (c.MixAvailable() < n && mixAllowed) {
      mixAllowed = false;
      if (!Mix()) return 0;
    }
    if (c.MixAvailable() < n) return 0;
    RingRead(c.mix, &c.mixRead, out, n);
  } else if (!ReadMic(out, n)) {
    return 0;
  }
  for (int i = 1; i < n; i += 2)
    if (out[i] != 0) {
      silent = false;
      break;
    }
  return n;
}

// One frame from the encoder source into the output buffer: its length; 0 for a frame taken but
// not to be sent (silence, which is not encoded either, or one the codec refused); -1 when no
// frame came out.
namespace {
uint8_t frameOut[VoiceChat::kMaxFrame];
}
int VoiceChat::EncodeFrame() {
  uint8_t pcm[paudio::kVoiceFrameBytes];
  silent = true;
  if (EncoderSource(pcm, paudio::kVoiceFrameBytes) != paudio::kVoiceFrameBytes) return -1;
  if (silent) return 0;
  int16_t samples[paudio::kVoiceFrameSamples];
  std::memcpy(samples, pcm, sizeof samples);
  return encoder.Encode(samples, frameOut);
}

void VoiceChat::SendFrame(int player, int length) {
  if (length <= 0 || length > kMaxFrame) return;
  if (sentForTests) sentForTests(player, length);
  GameServer& gs = Server();
  if (gs.NetIdOfGame(player) < 0) return;
  gs.SendVoiceData(frameOut, player, length);
}

void VoiceChat::EncodeAll() {
  GameServer& gs = Server();
  if (gs.IsServer()) {
    // A pass per frame time while frames come out; a listener's mix is made at most once a pass.
    for (int pass = 0; pass < 64; ++pass) {
      mixAllowed = true;
      bool any = false;
      for (int k = 0; k < kChannels; ++k) {
        if (!RemoteWithVoice(k)) continue;
        encodingPlayer = k;
        const int len = EncodeFrame();
        if (len >= 0) any = true;
        if (len > 0) SendFrame(k, len);
      }
      encodingPlayer = -1;
      if (!any) break;
    }
    return;
  }
  const int server = gs.ServerGameId();
  for (int frames = 0; frames < 4 * kMicBlocks; ++frames) {
    const int len = EncodeFrame();
    if (len < 0) break;
    if (len > 0) SendFrame(server, len);
  }
}

void VoiceChat::Play() {
  const int index = theSoundLib().SampleBufferReady(playback);
  if (index < 0 || index > 1) return;
  std::vector<uint8_t>& out = playBuffers[index];
  std::fill(out.begin(), out.end(), 0);
  Channel& own = channels[ownId];
  if (Server().IsServer()) {
    if (own.mix.size() == kMixRing && own.MixAvailable() >= bufferBytes)
      RingRead(own.mix, &own.mixRead, out.data(), bufferBytes);
  } else if (own.pcmFull) {
    std::memcpy(out.data(), own.pcm.data(), static_cast<size_t>(bufferBytes));
    own.pcmFull = 0;
  }
  theSoundLib().LoadSampleBuffer(playback, index, out.data(), static_cast<uint32_t>(bufferBytes));
}

// The server's mix: for every listener the speakers routed to it, summed and clamped.
int VoiceChat::Mix() {
  if (bufferBytes <= 0 || ownPcm.size() != static_cast<size_t>(bufferBytes)) return 0;
  const bool own = ReadMic(ownPcm.data(), bufferBytes);
  if (!own && recording) return 0;
  const uint32_t now = NowMs();
  if (mixedOnce && now - lastMix < 100 && !recording) return 0;
  bool anyListener = false;
  for (int k = 0; k < kChannels; ++k) anyListener = anyListener || Talking(k);
  if (!anyListener && !recording) return 0;

  const size_t samples = static_cast<size_t>(bufferBytes / 2);
  std::vector<int32_t>& sum = mixSum;
  sum.resize(samples);
  mixBlock.resize(samples);
  bool used[kChannels] = {};
  for (int k = 0; k < kChannels; ++k) {
    if (!Talking(k) || channels[k].mix.size() != kMixRing) continue;
    int sources = 0;
    for (int l = 0; l < kChannels; ++l) {
      if (l == k || !(RouteMask(l) & (1u << k)) || !Talking(l)) continue;
      const uint8_t* src = nullptr;
      if (l == ownId) {
        if (own) src = ownPcm.data();
      } else if (channels[l].pcmFull) {
        src = channels[l].pcm.data();
        used[l] = true;
      }
      if (!src) continue;
      std::memcpy(mixBlock.data(), src, samples * 2);
      if (++sources == 1)
        std::copy(mixBlock.begin(), mixBlock.end(), sum.begin());
      else
        for (size_t i = 0; i < samples; ++i) sum[i] += mixBlock[i];
    }
    Channel& c = channels[k];
    // A listener whose ring has no room for the block misses it rather than losing what waits.
    if (kMixRing - 1 - c.MixAvailable() < bufferBytes) continue;
    // Nobody heard: silence; one speaker: the block holds that speaker as it is.
    if (sources == 0)
      std::fill(mixBlock.begin(), mixBlock.end(), 0);
    else if (sources > 1)
      for (size_t i = 0; i < samples; ++i) mixBlock[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
    RingWrite(c.mix, &c.mixWrite, mixBlock.data(), bufferBytes);
  }
  for (int l = 0; l < kChannels; ++l)
    if (used[l]) channels[l].pcmFull = 0;
  lastMix = now;
  mixedOnce = true;
  return 1;
}

void VoiceChat::Update() {
  std::lock_guard<std::mutex> lock(Server().VoiceMutex());
  UpdateLocked();
}

void VoiceChat::UpdateFromTimer() {
  GameServer& gs = Server();
  if (gs.IsPumping()) return;
  std::unique_lock<std::mutex> lock(gs.VoiceMutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  UpdateLocked();
}

void VoiceChat::UpdateLocked() {
  GameServer& gs = Server();
  if (!initialised || gs.voiceOff || theSoundManager().Disabled()) return;
  if (ownId < 0 || ownId >= kChannels) return;
  if (gs.IsServer()) {
    // A player whose link is gone leaves its channel free.
    for (int k = 0; k < kChannels; ++k)
      if (k != ownId && channels[k].open && (!gs.IsPlayerConnected(k) || gs.sessionPlayers[k].lost)) {
        channels[k].open = 0;
        channels[k].pcmFull = 0;
        channels[k].codecFill = channels[k].codecRead = 0;
        LogNet("\nVC: channel of player %d closed", k);
      }
    DropUnheard();
    for (int k = 0; k < kChannels; ++k)
      if (RemoteWithVoice(k) && !channels[k].pcmFull) Decode(k);
  } else if (!channels[ownId].pcmFull) {
    Decode(ownId);
  }
  EncodeAll();
  Play();
}
