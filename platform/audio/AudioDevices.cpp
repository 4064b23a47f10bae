#include "platform/audio/AudioDevices.h"

#include <SDL2/SDL.h>

namespace paudio {

namespace {

const DeviceTable*& TestTable() {
  static const DeviceTable* t = nullptr;
  return t;
}

void FromAudioFormat(const SDL_AudioSpec& fmt, OutputDevice* d) {
  d->hasFormat = true;
  d->frequency = fmt.freq;
  d->channels = fmt.channels;
  d->bits = SDL_AUDIO_BITSIZE(fmt.format);
  d->isFloat = SDL_AUDIO_ISFLOAT(fmt.format) != 0;
}

}  // namespace

void SetDeviceTableForTests(const DeviceTable* table) { TestTable() = table; }

DeviceTable EnumerateOutputDevices() {
  if (TestTable()) return *TestTable();
  DeviceTable t;
  // The audio subsystem is counted by SDL: this leaves it as it found it.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return t;
  const char* driver = SDL_GetCurrentAudioDriver();
  t.driver = driver ? driver : "";
  int n = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < n; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (!name) continue;
    OutputDevice d;
    d.name = name;
    SDL_AudioSpec spec;
    if (SDL_GetAudioDeviceSpec(i, 0, &spec) == 0) FromAudioFormat(spec, &d);
    t.devices.push_back(d);
  }
  if (!t.devices.empty()) {
    t.hasDefault = true;
    char* name = nullptr;
    SDL_AudioSpec spec;
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
      FromAudioFormat(spec, &t.defaultDevice);
      if (name) t.defaultDevice.name = name;
    } else {
      // Drivers that cannot name their default: the first device stands for it.
      t.defaultDevice = t.devices.front();
    }
    SDL_free(name);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return t;
}

uint32_t DeviceReference(const std::string& name) {
  // FNV-1a: the same name gives the same number in every run.
  uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return h ? h : 1;
}

std::string DeviceNameForReference(uint32_t reference) {
  if (reference == 0) return std::string();
  for (const OutputDevice& d : EnumerateOutputDevices().devices)
    if (DeviceReference(d.name) == reference) return d.name;
  return std::string();
}

}  // namespace paudio
