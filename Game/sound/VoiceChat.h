#pragma once
// The voice chat's microphone side: the recording switch of the voice-chat bar, the ring of
// microphone blocks that the sound library's input thread fills, and the pump the sound timer runs.
#include <atomic>
#include <cstdint>

// STUB: the multiplayer subsystem's voice chat (codec streams, channels, mixing and playback)
// replaces Update and Shutdown, and StartRecording's test of the input alone becomes a test of
// the initialised voice chat; the microphone ring below is its own.
class VoiceChat {
 public:
  static constexpr int kMicBlocks = 400;
  static constexpr int kMicBlockBytes = 1024;

  // Non-zero when the microphone input started (and the recording flag is set); 0 when there is
  // no voice input.
  static int StartRecording();
  // Clears the recording flag, stops the input and empties the microphone ring.
  static void StopRecording();
  static bool IsRecording() { return recording; }
  // The sound library's input callback, on its input thread: a block of at most 1024 bytes goes
  // into the ring unless the block at the write index still waits to be read.
  static void OnMicData(const void* data, int length);
  // The voice pump (game thread, or the sound timer).
  static void Update();
  // Opens the session's voice chat: non-zero when it runs.
  static int Init();
  // Stops recording and closes what Init opened.
  static void Shutdown();

  // The microphone ring: the full byte of a block is set last by the input thread and cleared
  // by the reader, and is the only hand-off between the two.
  struct MicBlock {
    uint8_t data[kMicBlockBytes];
    std::atomic<uint8_t> full{0};
  };
  static MicBlock micRing[kMicBlocks];
  static int micWrite;  // input thread only
  static int micRead;
  static void ClearMicRing();

  static bool recording;
};
