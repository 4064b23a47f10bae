#include "platform/audio/VoiceCodec.h"

#include <opus/opus.h>

#include <cstring>

namespace paudio {
namespace {
OpusEncoder* Enc(void* p) { return static_cast<OpusEncoder*>(p); }
OpusDecoder* Dec(void* p) { return static_cast<OpusDecoder*>(p); }
}  // namespace

VoiceEncoder::~VoiceEncoder() { Close(); }

bool VoiceEncoder::Open(std::string* error) {
  Close();
  int err = OPUS_OK;
  OpusEncoder* e = opus_encoder_create(kVoiceRate, 1, OPUS_APPLICATION_VOIP, &err);
  if (!e || err != OPUS_OK) {
    if (error) *error = opus_strerror(err);
    return false;
  }
  // 16 kbit/s fills 40 of the 54 bytes of a 20 ms frame; the hard cap is the packet limit itself.
  opus_encoder_ctl(e, OPUS_SET_BITRATE(16000));
  opus_encoder_ctl(e, OPUS_SET_VBR(0));
  state_ = e;
  return true;
}

void VoiceEncoder::Close() {
  if (state_) opus_encoder_destroy(Enc(state_));
  state_ = nullptr;
}

int VoiceEncoder::Encode(const int16_t* frame, uint8_t* out) {
  if (!state_ || !frame || !out) return 0;
  const opus_int32 n = opus_encode(Enc(state_), frame, kVoiceFrameSamples, out, kVoiceMaxPacket);
  return n > 0 ? static_cast<int>(n) : 0;
}

VoiceDecoder::~VoiceDecoder() { Close(); }

bool VoiceDecoder::Open(std::string* error) {
  Close();
  int err = OPUS_OK;
  OpusDecoder* d = opus_decoder_create(kVoiceRate, 1, &err);
  if (!d || err != OPUS_OK) {
    if (error) *error = opus_strerror(err);
    return false;
  }
  state_ = d;
  return true;
}

void VoiceDecoder::Close() {
  if (state_) opus_decoder_destroy(Dec(state_));
  state_ = nullptr;
}

void VoiceDecoder::Reset() {
  if (state_) opus_decoder_ctl(Dec(state_), OPUS_RESET_STATE);
}

int VoiceDecoder::Decode(const uint8_t* packet, int length, int16_t* out) {
  if (!out) return 0;
  std::memset(out, 0, kVoiceFrameBytes);
  if (!state_ || !packet || length <= 0 || length > kVoiceMaxPacket) return 0;
  // A packet may hold up to 120 ms; only one 20 ms frame fits the caller's block, so a longer one
  // is refused rather than cut.
  if (opus_decoder_get_nb_samples(Dec(state_), packet, length) != kVoiceFrameSamples) return 0;
  const int n = opus_decode(Dec(state_), packet, length, out, kVoiceFrameSamples, 0);
  return n > 0 ? n : 0;
}

}  // namespace paudio
