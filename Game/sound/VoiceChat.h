#pragma once
// The voice chat's microphone switch, read and set by the voice-chat bar.

// STUB: the multiplayer subsystem's voice chat (capture, its ring and playback) replaces this.
// There is no microphone input yet, as on a headless machine: recording never starts unless a
// test says a microphone is there.
class VoiceChat {
 public:
  // Non-zero when the microphone input started (and the recording flag is set); 0 otherwise.
  static int StartRecording();
  // Clears the recording flag and stops the input.
  static void StopRecording();
  static bool IsRecording() { return recording; }

  static bool recording;
  // Tests: a microphone that opens.
  static bool microphoneAvailable;
};
