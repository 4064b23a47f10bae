/*
 * Synthesises short tunes from a table and stores them as MP3 files. Compose mixes notes and drum
 * ticks into one interleaved stereo float buffer, EncodeMp3 turns that buffer into MP3 bytes in
 * memory, and GenerateMusic writes the bytes to disk, stopping at the first failure. The random
 * choices come from generators seeded by the table, so a table entry leads to the same notes on
 * each run.
 */
#include "MusicGen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/fs/Fs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kRate = 44100;

struct Tune {
  const char* file;
  float bpm;
  int bars;
  int root;        // MIDI note of the key
  uint32_t seed;
  // One entry per bar, repeated every four bars. With root 57 and {0, 9, 5, 7} the chords stand on
  // notes 57, 66, 62 and 64.
  int progression[4];  // chord roots in semitones above the key
};

// Note 69 is 440 Hz and 12 semitones double the pitch, so 57 gives 220 Hz and 45 gives 110 Hz.
float NoteHz(float midi) { return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f); }

// A linear congruential generator that relies on unsigned wrap-around. The low bits of such a
// generator repeat after short periods, so Next drops the lowest eight.
struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  // From 0 to 0.9999, never 1.
  float Unit() { return static_cast<float>(Next() % 10000) / 10000.0f; }
};

// A tune of a pad, a bass, a melody over a pentatonic scale and light drums, in stereo.
std::vector<float> Compose(const Tune& t) {
  const float beat = 60.0f / t.bpm;
  // At 80 bpm a beat is 0.75 s, so 12 bars take 36 s; with the tail that is 38 s or 1675800 frames
  // of two floats.
  const float seconds = beat * 4.0f * static_cast<float>(t.bars) + 2.0f;
  const size_t frames = static_cast<size_t>(seconds * kRate);
  std::vector<float> out(frames * 2, 0.0f);
  Rng rng{t.seed};
  // Adds one note to what is already in the buffer, so notes may overlap; whatever runs past the
  // end is cut. Pan goes from 0, left, to 1, right.
  auto add = [&](float start, float length, float hz, float amp, float pan, int shape, float decay) {
    const size_t a = static_cast<size_t>(start * kRate), n = static_cast<size_t>(length * kRate);
    for (size_t i = 0; i < n && a + i < frames; ++i) {
      const float x = static_cast<float>(i) / kRate;
      const float ph = std::fmod(hz * x, 1.0f);
      // Shape 0 is a sine, 1 a triangle and any other value a sawtooth, all from the phase ph in
      // 0..1.
      float v = shape == 0 ? std::sin(2 * kPi * ph) : shape == 1 ? 4.0f * std::fabs(ph - 0.5f) - 1.0f : 2.0f * ph - 1.0f;
      // A 10 ms rise and a 20 ms fall to zero at the ends keep the note from clicking; the
      // exponential decay lies between them.
      const float env = std::min(1.0f, x / 0.01f) * std::exp(-x / decay) * std::min(1.0f, (length - x) / 0.02f);
      v *= amp * env;
      out[2 * (a + i)] += v * (1.0f - pan);
      out[2 * (a + i) + 1] += v * pan;
    }
  };
  const int scale[5] = {0, 2, 4, 7, 9};
  // The hat has its own generator, so a change to its noise leaves the melody's draws as they are.
  Rng noise{t.seed ^ 0x5bd1e995u};
  for (int bar = 0; bar < t.bars; ++bar) {
    const float barStart = beat * 4.0f * static_cast<float>(bar);
    const int chord = t.root + t.progression[bar % 4];
    // The pad: the chord's triad held over the bar.
    for (int k : {0, 4, 7}) add(barStart, beat * 4.0f, NoteHz(static_cast<float>(chord + k)), 0.06f, 0.3f + 0.02f * k, 1, 3.0f);
    for (int b = 0; b < 4; ++b) {
      const float at = barStart + beat * static_cast<float>(b);
      add(at, beat * 0.9f, NoteHz(static_cast<float>(chord - 12)), 0.18f, 0.5f, 1, 0.4f);  // the bass
      if (b % 2 == 0) add(at, 0.15f, 55.0f, 0.35f, 0.5f, 0, 0.05f);                        // the kick
      for (int h = 0; h < 2; ++h) {  // the hat: a tick of noise on each eighth
        const size_t a = static_cast<size_t>((at + beat * 0.5f * static_cast<float>(h)) * kRate);
        // 800 samples are about 18 ms, by which time the decay has made the tick nearly silent.
        for (size_t i = 0; i < 800 && a + i < frames; ++i) {
          const float v = 0.04f * std::exp(-static_cast<float>(i) / 150.0f) * (static_cast<float>(noise.Next() % 2000) / 1000.0f - 1.0f);
          out[2 * (a + i)] += v * 0.7f;
          out[2 * (a + i) + 1] += v;
        }
      }
      // The melody: eighth notes, some held, some left out.
      for (int e = 0; e < 2; ++e) {
        // A rest skips the draws below as well. Adding, removing or reordering a draw therefore
        // changes the rest of the tune.
        if (rng.Unit() < 0.25f) continue;
        const int degree = static_cast<int>(rng.Next() % 5);
        const int octave = rng.Unit() < 0.3f ? 24 : 12;
        const float len = beat * (rng.Unit() < 0.3f ? 1.0f : 0.5f);
        add(at + beat * 0.5f * static_cast<float>(e), len, NoteHz(static_cast<float>(t.root + octave + scale[degree])), 0.13f,
            0.35f + 0.3f * rng.Unit(), 0, 0.5f);
      }
    }
  }
  // Two seconds of fading tail, then a normalised level.
  float peak = 0.0f;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  // Summed notes can pass 1, so the loudest sample is scaled to 0.8. A silent buffer keeps gain 1
  // instead of dividing by zero.
  const float gain = peak > 0.0f ? 0.8f / peak : 1.0f;
  for (float& v : out) v *= gain;
  return out;
}

}  // namespace

// Needs at least one channel. After a failure out may hold part of the stream, and text already in
// error is kept, so pass an empty string.
bool EncodeMp3(const std::vector<float>& samples, int channels, int rate, int bitRate, std::vector<uint8_t>* out,
               std::string* error) {
  out->clear();
  const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
  if (!codec) {
    *error = "libavcodec has no libmp3lame encoder";
    return false;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = c && frame && packet;
  if (ok) {
    c->bit_rate = bitRate;
    c->sample_rate = rate;
    // Planar floats: each channel has its own array, which is why the loop below takes the
    // interleaved samples apart.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&c->ch_layout, channels);
    ok = avcodec_open2(c, codec, nullptr) == 0;
    if (!ok) *error = "the encoder does not open";
  }
  if (ok) {
    // The encoder sets frame_size when it opens, so the frame's buffers can only be sized after
    // that.
    frame->nb_samples = c->frame_size;
    frame->format = c->sample_fmt;
    ok = av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) == 0 && av_frame_get_buffer(frame, 0) == 0;
  }
  auto drain = [&]() {
    // Takes packets until the encoder wants more input or has ended. MP3 frames need no container,
    // so joining the packets gives a playable file.
    while (avcodec_receive_packet(c, packet) == 0) {
      out->insert(out->end(), packet->data, packet->data + packet->size);
      av_packet_unref(packet);
    }
  };
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  for (size_t at = 0; ok && at < frames; at += static_cast<size_t>(c->frame_size)) {
    // The encoder may still hold a reference to the last buffer; this gives the frame a new one in
    // that case.
    ok = av_frame_make_writable(frame) == 0;
    if (!ok) break;
    for (int ch = 0; ch < channels; ++ch) {
      float* plane = reinterpret_cast<float*>(frame->data[ch]);
      for (int i = 0; i < c->frame_size; ++i) {
        const size_t f = at + static_cast<size_t>(i);
        // The last block is filled up with silence. With blocks of 1152, 1675800 frames make 1455
        // blocks, the last with 792 samples and 360 zeros.
        plane[i] = f < frames ? samples[f * static_cast<size_t>(channels) + static_cast<size_t>(ch)] : 0.0f;
      }
    }
    frame->pts = static_cast<int64_t>(at);
    ok = avcodec_send_frame(c, frame) == 0;
    if (ok) drain();
  }
  if (ok) {
    // A null frame tells the encoder that the input has ended, so it hands out the samples it
    // still holds back; without it the end of the tune would be lost.
    avcodec_send_frame(c, nullptr);
    drain();
  }
  if (!ok && error->empty()) *error = "encoding failed";
  // Reached on failures too; these calls accept pointers that were never allocated.
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  return ok && !out->empty();
}

int GenerateMusic() {
  const Tune tunes[] = {
      {"main_menu.mp3", 80.0f, 12, 57, 11, {0, 9, 5, 7}},
      {"credits.mp3", 96.0f, 12, 60, 23, {0, 5, 7, 5}},
      {"music01.mp3", 110.0f, 20, 62, 37, {0, 7, 9, 5}},
      {"music02.mp3", 72.0f, 12, 55, 41, {0, 3, 5, 7}},
  };
  if (!pfs::MakeDir("data\\music")) return -1;
  int n = 0;
  for (const Tune& t : tunes) {
    std::vector<uint8_t> mp3;
    std::string error;
    if (!EncodeMp3(Compose(t), 2, kRate, 96000, &mp3, &error)) {
      std::fprintf(stderr, "mkdemo: cannot encode %s: %s\n", t.file, error.c_str());
      return -1;
    }
    const std::string path = std::string("data\\music\\") + t.file;
    if (!pfs::WriteFileAtomic(path.c_str(), mp3.data(), mp3.size())) {
      std::fprintf(stderr, "mkdemo: cannot write %s\n", path.c_str());
      return -1;
    }
    ++n;
  }
  return n;
}
