#pragma once
// The wrapper through which the game uses the sound output: the device and its mixer, sample
// voices, the pool of loop samples, music streams, the 100 ms timers and the microphone input.
// Handles are ids (0 none); every operation does nothing for 0 or before Startup.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sound/SoundTypes.h"

namespace papp { struct Window; }
namespace paudio {
class AudioCapture;
class AudioOutput;
class AudioTimer;
class Mixer;
}  // namespace paudio

using SampleHandle = uint32_t;
using StreamHandle = uint32_t;
using TimerHandle = uint32_t;

class SoundLib {
 public:
  // The filters the wrapper looks for; none is provided here, so every slot stays 0.
  static constexpr int kFilterCount = 1;
  static const char* const kFilterNames[kFilterCount];
  struct FilterPreset {
    int filter;
    int attributeCount;
    struct Attribute {
      const char* name;
      float value;
    } attributes[8];
  };
  static const FilterPreset kFilterPresets[1];

  // The voice input's description: the default device, 16-bit mono at 8000 Hz, blocks of 1024
  // bytes for the voice chat's microphone callback.
  struct InputInfo {
    int device = -1;
    int hardwareFormat = 1;
    int rate = 8000;
    void (*callback)(const void* data, int bytes) = nullptr;
    int bufferSize = 1024;
    void* user = nullptr;
  };

  SoundLib();
  virtual ~SoundLib();
  SoundLib(const SoundLib&) = delete;
  SoundLib& operator=(const SoundLib&) = delete;

  // Opens the output device that the "SoundDevice" reference names (0 the default) with the
  // request's rate and channels + 2 voices (10 for a negative count), then the voice input. 0 when
  // the output cannot be opened, else 1.
  int Startup(papp::Window* window, int device, const SoundRequest& request);
  // Closes everything Startup opened; the sound manager calls it last.
  void Shutdown();
  bool IsStarted() const { return mixer_ != nullptr; }

  SampleHandle AllocateSample();
  void ReleaseSample(SampleHandle h);
  // Releases the old pool and allocates n handles, all free; the number allocated.
  int AllocatePool(int n);
  // The first free pool handle, now busy; 0 when all are busy.
  SampleHandle AcquirePoolSample();
  // Stops a pool handle and frees it; a handle outside the pool is left alone.
  void ReleasePoolSample(SampleHandle h);
  int PoolCount() const { return static_cast<int>(poolSamples_.size()); }

  // The library's sample type of a wave format: 0 mono 8-bit, 1 mono 16-bit, 2 stereo 8-bit,
  // 3 stereo 16-bit, 5 mono IMA ADPCM, 7 stereo IMA ADPCM.
  static int SampleTypeOf(const WaveFormat& fmt);
  // Prepares a sample from WAV data (kept by the caller while it plays), without a filter.
  void InitSampleWav(SampleHandle h, const void* data, uint32_t size, const WaveFormat& fmt);
  // Prepares a sample from a whole file image (kept by the caller); the name tells the format.
  void InitSampleFile(SampleHandle h, const char* name, const void* image, uint32_t size, int block);
  void SetSampleParams(SampleHandle h, const SoundParams* params);
  // loopCount 0 plays endlessly.
  void StartSample(SampleHandle h, const SoundParams* params, int loopCount);
  void StopSample(SampleHandle h);
  bool IsSamplePlaying(SampleHandle h) const;
  // Queued buffers: the index of a free buffer or -1; loading one plays it after the other.
  int SampleBufferReady(SampleHandle h) const;
  void LoadSampleBuffer(SampleHandle h, int index, const void* data, uint32_t size);

  // An MP3 file read through the file library; 0 when it cannot be opened.
  StreamHandle OpenStream(const char* path);
  void StartStream(StreamHandle h, int loopCount);
  // percent 0..100 (the library's volume is percent x 127 / 100).
  void SetStreamVolume(StreamHandle h, int percent);
  void CloseStream(StreamHandle h);
  // Seconds; 0 without a stream.
  float GetStreamLength(StreamHandle h) const;

  TimerHandle RegisterTimer(void (*callback)(uint32_t user));
  void SetTimerPeriod(TimerHandle t, int64_t microseconds);
  void StartTimer(TimerHandle t);
  void ReleaseTimer(TimerHandle t);

  void StartInput();
  void StopInput();
  // Bytes of 100 ms of a sample type at a rate, in whole 20 ms voice frames.
  int MinimumBufferSize(int format, int rate) const;

  // The mixer (the cutscene player's sound goes through it); null before Startup.
  paudio::Mixer* Driver() const { return mixer_.get(); }
  const InputInfo& Input() const { return inputInfo_; }
  bool InputOpen() const;
  int FilterSlot(int i) const { return i >= 0 && i < kFilterCount ? filters_[i] : 0; }

  // Tests: no device, the mixer renders when asked (Render); and timers that never tick.
  struct TestOptions {
    bool renderOnDemand = false;
    bool manualTimers = false;
  };
  static TestOptions& Testing();
  void Render(int16_t* out, int frames);

 private:
  std::unique_ptr<paudio::Mixer> mixer_;
  std::unique_ptr<paudio::AudioOutput> output_;
  std::unique_ptr<paudio::AudioCapture> input_;
  std::vector<SampleHandle> poolSamples_;
  std::vector<uint16_t> poolBusy_;  // bit 0: in use
  int filters_[kFilterCount] = {};
  InputInfo inputInfo_;
  std::map<TimerHandle, std::unique_ptr<paudio::AudioTimer>> timers_;
  TimerHandle nextTimer_ = 1;
};

SoundLib& theSoundLib();
