// WAV files of the sound manager: LoadWav on the input as a file, then a few hundred frames of it
// mixed, and the same bytes as a named sample file image.
#include "FuzzSupport.h"
#include "platform/audio/Mixer.h"
#include "sound/SoundLib.h"
#include "sound/SoundManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static paudio::Mixer mixer(22050, 1);
  static const paudio::Handle h = mixer.AllocateSample();
  int16_t out[2 * 300];
  fuzz::WriteFile("data/sounds/_effects/f.wav", data, size);
  WavData w;
  if (SoundManager::LoadWav("data\\sounds\\_effects\\f.wav", &w)) {
    mixer.InitSample(h);
    mixer.SetSampleAddress(h, w.Data(), w.dataSize);
    if (mixer.SetSampleType(h, SoundLib::SampleTypeOf(w.format), w.format.formatTag == 0x11 ? w.format.blockAlign : 0)) {
      mixer.SetSampleRate(h, static_cast<int>(w.format.samplesPerSec));
      mixer.SetSampleLoopCount(h, 2);
      mixer.StartSample(h);
      mixer.RenderOnDemand(out, 300);
    }
  }
  mixer.InitSample(h);
  if (mixer.SetSampleFile(h, "f.wav", data, size, nullptr)) {
    mixer.StartSample(h);
    mixer.RenderOnDemand(out, 300);
  }
  mixer.InitSample(h);
  return 0;
}
