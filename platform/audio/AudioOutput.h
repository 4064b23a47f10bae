#pragma once
// The sound output device: SDL2 audio at a given rate, 16-bit stereo, fed by a Mixer from SDL's
// audio thread, with the mixer's stream decoder running beside it.
#include <cstdint>
#include <string>

namespace paudio {

class Mixer;

class AudioOutput {
 public:
  AudioOutput() = default;
  ~AudioOutput() { Close(); }
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // device: an output device name of EnumerateOutputDevices, empty for the default one. False,
  // with SDL's reason, when the audio system or the device cannot be opened.
  bool Open(const std::string& device, int rate, Mixer* mixer, std::string* error);
  void Close();
  bool IsOpen() const { return device_ != 0; }
  // The audio system's driver ("pulseaudio", "alsa", "dummy", "disk", ...).
  std::string DriverName() const;
  // What the device plays at (SDL converts from the mixer's rate when they differ).
  int DeviceRate() const { return deviceRate_; }

 private:
  uint32_t device_ = 0;
  int deviceRate_ = 0;
  Mixer* mixer_ = nullptr;
};

}  // namespace paudio
