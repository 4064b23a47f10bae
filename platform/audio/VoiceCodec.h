#pragma once
// The voice chat's codec: 16-bit mono speech at 8000 Hz in frames of 20 ms, each compressed into
// one packet of at most 54 bytes (one voice datagram). One decoder per sender keeps that sender's
// prediction state.
#include <cstdint>
#include <string>

namespace paudio {

constexpr int kVoiceRate = 8000;
constexpr int kVoiceFrameSamples = kVoiceRate / 50;
constexpr int kVoiceFrameBytes = kVoiceFrameSamples * 2;
constexpr int kVoiceMaxPacket = 54;

class VoiceEncoder {
 public:
  VoiceEncoder() = default;
  ~VoiceEncoder();
  VoiceEncoder(const VoiceEncoder&) = delete;
  VoiceEncoder& operator=(const VoiceEncoder&) = delete;

  bool Open(std::string* error);
  void Close();
  bool IsOpen() const { return state_ != nullptr; }
  // One frame of kVoiceFrameSamples samples into out (kVoiceMaxPacket bytes): the packet's
  // length, or 0 when it cannot be encoded.
  int Encode(const int16_t* frame, uint8_t* out);

 private:
  void* state_ = nullptr;
};

class VoiceDecoder {
 public:
  VoiceDecoder() = default;
  ~VoiceDecoder();
  VoiceDecoder(const VoiceDecoder&) = delete;
  VoiceDecoder& operator=(const VoiceDecoder&) = delete;

  bool Open(std::string* error);
  void Close();
  bool IsOpen() const { return state_ != nullptr; }
  // Forgets the sender's history (a new speaker on this decoder).
  void Reset();
  // One packet into out (kVoiceFrameSamples samples): the samples written, 0 for a packet that
  // is not one of ours (out is then silence).
  int Decode(const uint8_t* packet, int length, int16_t* out);

 private:
  void* state_ = nullptr;
};

}  // namespace paudio
