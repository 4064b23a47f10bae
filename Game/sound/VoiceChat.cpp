#include "sound/VoiceChat.h"

#include <cstring>

#include "net/GameServer.h"
#include "sound/SoundLib.h"

bool VoiceChat::recording = false;
VoiceChat::MicBlock VoiceChat::micRing[VoiceChat::kMicBlocks];
int VoiceChat::micWrite = 0;
int VoiceChat::micRead = 0;

int VoiceChat::StartRecording() {
  if (!theGameServer().voiceInputAvailable) return 0;
  theSoundLib().StartInput();
  recording = true;
  return 1;
}

void VoiceChat::StopRecording() {
  recording = false;
  theSoundLib().StopInput();
  ClearMicRing();
}

void VoiceChat::ClearMicRing() {
  micWrite = micRead = 0;
  for (MicBlock& b : micRing) b.full = 0;
}

void VoiceChat::OnMicData(const void* data, int length) {
  if (!data || length <= 0) return;
  if (length > kMicBlockBytes) length = kMicBlockBytes;
  MicBlock& b = micRing[micWrite];
  if (b.full) return;  // the reader is behind: this block is dropped
  if (length < kMicBlockBytes) std::memset(b.data, 0, sizeof b.data);
  std::memcpy(b.data, data, static_cast<size_t>(length));
  b.full = 1;
  micWrite = micWrite == kMicBlocks - 1 ? 0 : micWrite + 1;
}

void VoiceChat::Update() {}

// STUB: voice chat over the session opens its codec streams and channels here; until then there is
// no voice chat to open.
int VoiceChat::Init() { return 0; }

void VoiceChat::Shutdown() { recording = false; }
