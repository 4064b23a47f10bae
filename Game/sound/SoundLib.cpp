/*
 * Puts integer handles in front of a mixer, an output device, a microphone capture and a set of
 * timers. Startup builds the mixer, lets the output draw from it and opens the input last; without
 * a mixer the sample and stream calls do nothing or return an empty result. Single samples, the
 * loop pool and music streams draw on the same limited set of mixer voices, so each allocation can
 * fail. Shutdown takes things down users first and mixer last, and Startup runs it before building
 * anything.
 */
#include "sound/SoundLib.h"

#include <algorithm>

#include "net/GameServer.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioTimer.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/WavImage.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "sound/VoiceChat.h"

const char* const SoundLib::kFilterNames[SoundLib::kFilterCount] = {"Reverb2 Filter"};
// The count of 3 must match the pairs listed after it; the initializer zeroes the other five of
// the eight attribute places.
const SoundLib::FilterPreset SoundLib::kFilterPresets[1] = {
    {0, 3, {{"Reverb Time", 3000.0f}, {"Reverb PreDelay", 0.0f}, {"Reverb Mix", 0.4f}}}};

namespace {

// A music file read through the file library, a piece at a time, by the stream's decoder.
class FileLibrarySource : public paudio::ByteSource {
 public:
  explicit FileLibrarySource(int handle) : handle_(handle) {}
  // The source owns the handle, so destroying the source is what closes the file.
  ~FileLibrarySource() override { theFileLibrary().Close(handle_); }
  long Read(void* buffer, size_t count) override {
    // The library takes an int count, so one call asks for at most 1 MiB and the decoder has to
    // accept short reads.
    const int n = theFileLibrary().Read(handle_, buffer, static_cast<int>(std::min<size_t>(count, 1 << 20)));
    // The library's -2 reaches the decoder as 0 bytes; other results, negative ones included, pass
    // through unchanged.
    return n == -2 ? 0 : n;
  }
  long Seek(long offset, int whence) override {
    // The library's offset is an int: where long is 64 bits, the cast below would otherwise cut a
    // large offset down to a wrong position.
    if (offset < -0x7FFFFFFFL || offset > 0x7FFFFFFFL) return -1;
    return theFileLibrary().Seek(handle_, static_cast<int>(offset), whence);
  }

 private:
  int handle_;
};

// The user pointer is the SoundLib's own inputInfo_, so that member has to stay in place until the
// input is closed.
void OnInputBlock(const void* data, int bytes, void* user) {
  const SoundLib::InputInfo* info = static_cast<const SoundLib::InputInfo*>(user);
  if (info->callback) info->callback(data, bytes);
}

}  // namespace

SoundLib& theSoundLib() {
  static SoundLib lib;
  return lib;
}

// Startup reads renderOnDemand, so it must be set before that call; manualTimers is read at each
// StartTimer.
SoundLib::TestOptions& SoundLib::Testing() {
  static TestOptions options;
  return options;
}

// The file library is built first: a stream still open at exit closes its file there. So is the
// game server: the shutdown at exit ends the voice chat under the server's voice lock.
SoundLib::SoundLib() {
  theFileLibrary();
  theGameServer();
}

SoundLib::~SoundLib() { Shutdown(); }

// Builds mixer and output in locals and stores them only once the output has opened, so a failure
// returns 0 with IsStarted still false. A missing microphone does not fail the start.
int SoundLib::Startup(papp::Window*, int device, const SoundRequest& request) {
  Shutdown();
  const int rate = static_cast<int>(request.format.samplesPerSec);
  // A request for 16 channels gives 18 voices, one for 0 gives 2, and a negative count gives 10.
  const int voices = request.channels < 0 ? 10 : request.channels + 2;
  auto mixer = std::make_unique<paudio::Mixer>(rate, voices);
  if (!Testing().renderOnDemand) {
    std::string name;
    if (device != 0) {
      name = paudio::DeviceNameForReference(static_cast<uint32_t>(device));
      if (name.empty()) LogGeneral("SoundLib::Startup: the chosen sound device is gone, the default one plays\n");
    }
    // Declared inside the mixer's scope, so on a failed open the output is destroyed before the
    // mixer it was given.
    auto output = std::make_unique<paudio::AudioOutput>();
    std::string error;
    if (!output->Open(name, rate, mixer.get(), &error)) {
      LogGeneral("SoundLib::Startup: cannot open the sound output: %s\n", error.c_str());
      return 0;
    }
    LogGeneral("SoundLib::Startup: sound output on %s (driver %s) at %d Hz, %d voices\n",
               name.empty() ? "the default device" : name.c_str(), output->DriverName().c_str(), rate, voices);
    output_ = std::move(output);
  } else {
    LogGeneral("SoundLib::Startup: no sound device, the mixer renders on demand at %d Hz, %d voices\n", rate, voices);
  }
  // Moving the unique_ptr leaves the Mixer object where it is, so the raw pointer handed to the
  // output stays valid.
  mixer_ = std::move(mixer);

  // The voice input; start-up goes on without it.
  inputInfo_ = InputInfo();
  // Filled in before Open, because OnInputBlock reads this structure for each block.
  inputInfo_.callback = VoiceChat::OnMicData;
  inputInfo_.user = this;
  theGameServer().voiceInputAvailable = 1;
  input_ = std::make_unique<paudio::AudioCapture>();
  std::string error;
  if (!input_->Open(inputInfo_.rate, inputInfo_.bufferSize, OnInputBlock, &inputInfo_, &error)) {
    LogNet("\nVC - Init Error: AIL_open_input failed !");
    LogNet("\nVC - Error number: %s", error.c_str());
    theGameServer().voiceInputAvailable = 0;
    input_.reset();
  }
  // No filter provider exists here: every filter slot stays empty.
  for (int& f : filters_) f = 0;
  return 1;
}

// The order matters: timers stop before anything they might use goes, pool samples are released
// while the mixer still exists, and the output closes before the mixer it holds a raw pointer to.
// A second call finds nothing left and does no harm.
void SoundLib::Shutdown() {
  for (auto& t : timers_) t.second->Stop();
  timers_.clear();
  for (SampleHandle h : poolSamples_) ReleaseSample(h);
  poolSamples_.clear();
  poolBusy_.clear();
  if (input_) {
    input_->Close();
    input_.reset();
  }
  // The mixer marks a completed start, so a Shutdown on a library that never started leaves the
  // voice chat alone.
  if (mixer_) VoiceChat::Shutdown();
  if (output_) {
    output_->Close();
    output_.reset();
  }
  mixer_.reset();
}

SampleHandle SoundLib::AllocateSample() {
  if (!mixer_) return 0;
  const SampleHandle h = mixer_->AllocateSample();
  if (h == 0)
    LogGeneral("SoundLib::AllocateSample: all %d voices are in use\n", mixer_->VoiceLimit());
  return h;
}

void SoundLib::ReleaseSample(SampleHandle h) {
  if (mixer_ && h) mixer_->ReleaseSample(h);
}

// Failed allocations are skipped, so the pool may be smaller than asked: n = 8 with 5 voices left
// gives 5. The old pool is released first, which lets its voices be used again.
int SoundLib::AllocatePool(int n) {
  for (SampleHandle h : poolSamples_) ReleaseSample(h);
  poolSamples_.clear();
  poolBusy_.clear();
  for (int i = 0; i < n; ++i)
    if (SampleHandle h = AllocateSample()) poolSamples_.push_back(h);
  // poolBusy_ runs parallel to poolSamples_, and the same index must mean the same handle in both.
  poolBusy_.assign(poolSamples_.size(), 0);
  return static_cast<int>(poolSamples_.size());
}

SampleHandle SoundLib::AcquirePoolSample() {
  for (size_t i = 0; i < poolSamples_.size(); ++i)
    if (!(poolBusy_[i] & 1)) {
      poolBusy_[i] |= 1;
      return poolSamples_[i];
    }
  return 0;
}

void SoundLib::ReleasePoolSample(SampleHandle h) {
  if (!h) return;
  for (size_t i = 0; i < poolSamples_.size(); ++i)
    if (poolSamples_[i] == h) {
      // Stopped before the busy bit is cleared, so a handle is quiet by the time AcquirePoolSample
      // can give it out again.
      StopSample(h);
      poolBusy_[i] &= static_cast<uint16_t>(~1u);
      return;
    }
}

// Tag 0x11 is IMA ADPCM. Any channel count other than 2 is taken as mono and any PCM depth other
// than 8 as 16 bits, so callers must have checked the format.
int SoundLib::SampleTypeOf(const WaveFormat& fmt) {
  const bool adpcm = fmt.formatTag == 0x11;
  if (fmt.channels == 2) return adpcm ? paudio::kAdpcmStereo : fmt.bitsPerSample == 8 ? paudio::kStereo8 : paudio::kStereo16;
  return adpcm ? paudio::kAdpcmMono : fmt.bitsPerSample == 8 ? paudio::kMono8 : paudio::kMono16;
}

void SoundLib::InitSampleWav(SampleHandle h, const void* data, uint32_t size, const WaveFormat& fmt) {
  if (!mixer_ || !h) return;
  mixer_->InitSample(h);
  mixer_->SetSampleAddress(h, data, size);
  const int type = SampleTypeOf(fmt);
  // A format the mixer cannot play leaves the sample silent rather than read as something else.
  if (!mixer_->SetSampleType(h, type, fmt.formatTag == 0x11 ? fmt.blockAlign : 0)) {
    mixer_->SetSampleAddress(h, nullptr, 0);
    return;
  }
  mixer_->SetSampleRate(h, static_cast<int>(fmt.samplesPerSec));
}

void SoundLib::InitSampleFile(SampleHandle h, const char* name, const void* image, uint32_t size, int) {
  if (!mixer_ || !h) return;
  mixer_->InitSample(h);
  std::string error;
  if (!mixer_->SetSampleFile(h, name, image, size, &error))
    LogGeneral("SoundLib::InitSampleFile: %s: %s\n", name ? name : "", error.c_str());
}

// Only the fields whose mask bit is set are applied; the others keep the value the sample already
// has, and null params change nothing.
void SoundLib::SetSampleParams(SampleHandle h, const SoundParams* params) {
  if (!mixer_ || !h || !params) return;
  if (params->mask & SoundParams::kVolume) mixer_->SetSampleVolume(h, params->volume);
  if (params->mask & SoundParams::kPan) mixer_->SetSamplePan(h, params->pan);
  if (params->mask & SoundParams::kRate) mixer_->SetSampleRate(h, params->rate);
  // kFilter applies a preset only when its filter was found; no filter provider exists here.
}

void SoundLib::StartSample(SampleHandle h, const SoundParams* params, int loopCount) {
  if (!mixer_ || !h) return;
  // Volume, pan, rate and loop count are set before the start, so the sound does not begin with
  // the voice's former settings.
  SetSampleParams(h, params);
  mixer_->SetSampleLoopCount(h, loopCount);
  mixer_->StartSample(h);
}

void SoundLib::StopSample(SampleHandle h) {
  if (mixer_ && h) mixer_->StopSample(h);
}

bool SoundLib::IsSamplePlaying(SampleHandle h) const {
  return mixer_ && h && mixer_->SampleStatus(h) == paudio::kStatusPlaying;
}

// Without a mixer or handle the answer is -1, the same as when no buffer is free, so a feeding
// loop needs no separate test.
int SoundLib::SampleBufferReady(SampleHandle h) const { return mixer_ && h ? mixer_->SampleBufferReady(h) : -1; }

void SoundLib::LoadSampleBuffer(SampleHandle h, int index, const void* data, uint32_t size) {
  if (mixer_ && h) mixer_->LoadSampleBuffer(h, index, data, size);
}

StreamHandle SoundLib::OpenStream(const char* path) {
  if (!mixer_ || !path) return 0;
  const int file = theFileLibrary().Open(path);
  if (file == -1) {
    LogGeneral("SoundLib::OpenStream: %s not found\n", path);
    return 0;
  }
  auto decoder = std::make_unique<paudio::Mp3Decoder>();
  std::string error;
  // The source takes over the file handle here, so the failure path below needs no Close of its
  // own.
  if (!decoder->Open(std::make_unique<FileLibrarySource>(file), &error)) {
    LogGeneral("SoundLib::OpenStream: %s: %s\n", path, error.c_str());
    return 0;
  }
  const StreamHandle h = mixer_->OpenStream(std::move(decoder));
  if (h == 0) LogGeneral("SoundLib::OpenStream: %s: all %d voices are in use\n", path, mixer_->VoiceLimit());
  return h;
}

void SoundLib::StartStream(StreamHandle h, int loopCount) {
  if (mixer_ && h) mixer_->StartStream(h, loopCount);
}

void SoundLib::SetStreamVolume(StreamHandle h, int percent) {
  if (!mixer_ || !h) return;
  percent = std::clamp(percent, 0, 100);
  // Percent to the mixer's 0..127 scale, rounded down: 50 gives 6350 / 100 = 63, and 100 gives
  // 127.
  mixer_->SetStreamVolume(h, percent * 127 / 100);
}

void SoundLib::CloseStream(StreamHandle h) {
  if (mixer_ && h) mixer_->CloseStream(h);
}

float SoundLib::GetStreamLength(StreamHandle h) const {
  return mixer_ && h ? static_cast<float>(mixer_->StreamLengthMs(h)) / 1000.0f : 0.0f;
}

// The timer's own handle is passed as the callback's user value. Shutdown does not reset
// nextTimer_, so a handle kept from before a restart does not reach a newer timer.
TimerHandle SoundLib::RegisterTimer(void (*callback)(uint32_t user)) {
  if (!mixer_ || !callback) return 0;
  const TimerHandle t = nextTimer_++;
  timers_[t] = std::make_unique<paudio::AudioTimer>(callback, t);
  return t;
}

void SoundLib::SetTimerPeriod(TimerHandle t, int64_t microseconds) {
  auto it = timers_.find(t);
  if (it != timers_.end()) it->second->SetPeriod(microseconds);
}

void SoundLib::StartTimer(TimerHandle t) {
  auto it = timers_.find(t);
  // With manualTimers the timer stays registered but never runs.
  if (it != timers_.end() && !Testing().manualTimers) it->second->Start();
}

void SoundLib::ReleaseTimer(TimerHandle t) {
  auto it = timers_.find(t);
  if (it == timers_.end()) return;
  it->second->Stop();
  timers_.erase(it);
}

void SoundLib::StartInput() {
  if (input_) input_->SetActive(true);
}

void SoundLib::StopInput() {
  if (input_) input_->SetActive(false);
}

bool SoundLib::InputOpen() const { return input_ && input_->IsOpen(); }

// At 8000 Hz a 20 ms frame is (8000 + 49) / 50 = 160 samples, so 16-bit mono needs 5 * 160 * 2 =
// 1600 bytes. At 11025 Hz the 220.5 samples round up to 221, giving 2210 bytes.
int SoundLib::MinimumBufferSize(int format, int rate) const {
  if (rate <= 0) return 0;
  int frameBytes = paudio::PcmFrameBytes(format);
  // A format without a PCM frame size is counted as 2 bytes a frame.
  if (frameBytes == 0) frameBytes = 2;
  // Five voice frames of 20 ms, each a whole number of samples.
  const int frames20 = (rate + 49) / 50;
  return 5 * frames20 * frameBytes;
}

void SoundLib::Render(int16_t* out, int frames) {
  // With an output open, the device draws from the mixer, and a second reader here would take
  // audio away from it; the buffer is then left untouched.
  if (mixer_ && !output_) mixer_->RenderOnDemand(out, frames);
}
