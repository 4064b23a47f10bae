#pragma once
// Voice chat of a network game. Every client sends its microphone's speech to the server; the
// server decodes every talking player, mixes for each listener the speakers routed to it, and
// sends each listener one stream, which the client decodes and plays.
//
// One mutex (the driver's voice lock) guards this state and the driver's voice queues: the game
// thread waits for it, the sound timer skips its pass when it cannot take it. The microphone ring
// is the exception: the input thread fills a block only while its full byte is clear and sets the
// byte last; the reader clears it when done.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/audio/VoiceCodec.h"

class VoiceChat {
 public:
  static constexpr int kMicBlocks = 400;
  static constexpr int kMicBlockBytes = 1024;
  static constexpr int kChannels = 8;
  static constexpr int kCodecBuffer = 1024;
  static constexpr int kMixRing = 8192;
  static constexpr int kMaxFrame = 54;

  // Non-zero when the voice chat runs and the microphone input started (recording is then set).
  static int StartRecording();
  // Clears the recording flag, stops the input and empties the microphone ring.
  static void StopRecording();
  static bool IsRecording() { return recording; }
  // The sound library's input callback, on its input thread.
  static void OnMicData(const void* data, int length);
  // The voice pump on the game thread: decode, encode and send, play.
  static void Update();
  // The same from the sound timer's thread: skipped while the pump runs or the lock is taken.
  static void UpdateFromTimer();
  // Opens the voice chat of the network game: codec, channels, playback. False on failure.
  static int Init();
  // Stops recording, closes the codec and resets the channels.
  static void Shutdown();
  static bool IsInitialised() { return initialised; }
  // Server: closes every channel and opens one per connected player with voice, and the own one.
  static void OpenChannels();
  // More than 107 unread codec bytes, or more than two packets queued for the player's sender.
  static bool IsBacklogged(int player);

  // The microphone ring.
  struct MicBlock {
    uint8_t data[kMicBlockBytes];
    std::atomic<uint8_t> full{0};
  };
  static MicBlock micRing[kMicBlocks];
  static int micWrite;  // input thread only
  static int micRead;
  static int micOffset;  // read position within the block at micRead
  static void ClearMicRing();

  // One channel per player.
  struct Channel {
    uint8_t open = 0;
    std::vector<uint8_t> pcm;  // B bytes of decoded speech
    uint8_t pcmFull = 0;
    // Received packets, each stored as its length byte and its bytes, so that they stay whole.
    uint8_t codec[kCodecBuffer] = {};
    int codecFill = 0, codecRead = 0;
    std::vector<uint8_t> mix;  // server: the listener's mix ring (kMixRing bytes)
    int mixWrite = 0, mixRead = 0;
    paudio::VoiceDecoder decoder;
    int MixAvailable() const { return (mixWrite - mixRead + kMixRing) % kMixRing; }
  };
  static Channel channels[kChannels];

  static bool recording;
  static bool initialised;
  static int ownId;
  static int bufferBytes;  // B
  // Tests: the milliseconds clock of the mix interval (steady clock when empty), and a codec that
  // fails to open.
  static std::function<uint32_t()> clockForTests;
  static bool failCodecForTests;
  // Tests: told of every frame sent (player, length).
  static std::function<void(int, int)> sentForTests;

  // Steps of the pump, the lock held.
  static int Mix();
  static void FeedChannel(int player);
  static int EncoderSource(uint8_t* out, int n);
  static int DecoderSource(uint8_t* out, int max);
  static void SendFrame(int player, int length);

 private:
  static void UpdateLocked();
  static void ShutdownLocked();
  static void StopRecordingLocked();
  static void ResetChannels();
  static void DropUnheard();
  static void OpenChannel(int player, bool mixRing);
  static bool ReadMic(uint8_t* out, int n);
  static int Decode(int player);
  static void EncodeAll();
  static void Play();
  static int EncodeFrame();
};
