#include "sound/VoiceChat.h"

bool VoiceChat::recording = false;
bool VoiceChat::microphoneAvailable = false;

int VoiceChat::StartRecording() {
  if (!microphoneAvailable) return 0;
  recording = true;
  return 1;
}

void VoiceChat::StopRecording() { recording = false; }
