#pragma once
// The mixer behind the sound output. Voices play samples (PCM, IMA ADPCM, a decoded file image, or
// two queued buffers in turn) or MP3 streams, each with a volume, a pan, a playback rate and a loop
// count, mixed into 16-bit stereo at the output rate. Every call takes the mixer's lock, so a change
// from the game never meets the audio thread's reading halfway. Handles are ids; 0 is none, and a
// call with a handle that is not (or no longer) allocated does nothing.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace paudio {

class Mp3Decoder;

using Handle = uint32_t;

enum VoiceStatus { kStatusDone = 2, kStatusPlaying = 4, kStatusStopped = 8 };

class Mixer {
 public:
  // voiceLimit counts sample voices and streams together.
  Mixer(int outputRate, int voiceLimit);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int OutputRate() const { return outputRate_; }
  int VoiceLimit() const { return voiceLimit_; }
  int VoicesInUse() const;

  // ---- Sample voices ----
  // 0 when every voice is taken.
  Handle AllocateSample();
  void ReleaseSample(Handle h);
  // Back to an empty voice: no data, volume 127, pan 64, 22050 Hz, one play, done.
  void InitSample(Handle h);
  // The caller keeps the bytes alive while the voice may play them (until it stops, is set anew or
  // released).
  void SetSampleAddress(Handle h, const void* data, size_t size);
  // A type of WavImage.h; adpcmBlock for the ADPCM types. False for a type the mixer cannot play.
  bool SetSampleType(Handle h, int type, int adpcmBlock);
  void SetSampleRate(Handle h, int rate);
  // A whole WAV or MP3 file image; the name's extension tells which ("x.mp3"), else the bytes do.
  // A WAV image is played where it lies (the caller keeps it); an MP3 image is decoded here.
  bool SetSampleFile(Handle h, const char* name, const void* image, size_t size, std::string* error);
  void SetSampleVolume(Handle h, int volume);  // 0..127
  void SetSamplePan(Handle h, int pan);        // 0 left .. 64 centre .. 127 right
  void SetSampleLoopCount(Handle h, int count);  // 0 endless, n plays
  void StartSample(Handle h);
  void StopSample(Handle h);
  // A VoiceStatus; 0 for a handle that is not allocated.
  int SampleStatus(Handle h) const;
  int SampleVolume(Handle h) const;
  int SamplePan(Handle h) const;
  int SampleRate(Handle h) const;
  // Queued buffers (voice chat, video sound): PCM of the sample's type and rate played from two
  // buffers in turn. The index of a free buffer, -1 when both wait to play.
  int SampleBufferReady(Handle h) const;
  // Copies the bytes into that buffer and plays the voice if it was not playing.
  void LoadSampleBuffer(Handle h, int index, const void* data, size_t size);

  // ---- Streams ----
  // Takes the opened decoder; 0 when every voice is taken.
  Handle OpenStream(std::unique_ptr<Mp3Decoder> decoder);
  void StartStream(Handle h, int loopCount);  // 0 endless
  void SetStreamVolume(Handle h, int volume);  // 0..127
  int StreamVolume(Handle h) const;
  int64_t StreamLengthMs(Handle h) const;
  int StreamStatus(Handle h) const;
  void CloseStream(Handle h);

  // ---- Output ----
  // Mixes frames of interleaved stereo; streams play what their decoder has made ready.
  void Render(int16_t* out, int frames);
  // Render with the streams decoded first, on the caller's thread (no device, tests).
  void RenderOnDemand(int16_t* out, int frames);
  // The thread that decodes the streams ahead while a device plays.
  void StartDecoder();
  void StopDecoder();
  // Fills every started stream's buffer (the decoder thread's work).
  void DecodeStreams();

 private:
  struct Stream;
  struct Voice;
  enum Fetched { kGot, kEnd, kStarved };

  Voice* Find(Handle h) const;
  Handle AddVoice(std::unique_ptr<Voice> v);
  static void ResetPlayback(Voice& v);
  static bool NextPlay(Voice& v);
  static Fetched Fetch(Voice& v, int32_t frame[2]);
  static Fetched FetchPcm(Voice& v, int32_t frame[2]);
  static Fetched FetchAdpcm(Voice& v, int32_t frame[2]);
  static Fetched FetchQueued(Voice& v, int32_t frame[2]);
  static Fetched FetchStream(Voice& v, int32_t frame[2]);
  void MixVoice(Voice& v, float* acc, int frames);

  const int outputRate_;
  const int voiceLimit_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Voice>> voices_;
  Handle nextId_ = 1;
  std::vector<float> acc_;

  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool decoderRun_ = false;
  bool wakeRequested_ = false;
  std::thread decoder_;
};

}  // namespace paudio
