// Music streams: the input as an MP3 file read through a file library handle, decoded with mpg123
// and mixed for a bounded number of frames, looping once.
#include <string>

#include "FuzzSupport.h"
#include "platform/audio/AudioCapture.h"
#include "sound/SoundLib.h"

namespace {

// No microphone: the harness needs no capture thread.
class NoMicrophone : public paudio::CaptureSource {
 public:
  bool Open(int, std::string* error) override {
    *error = "none";
    return false;
  }
  int Read(int16_t*, int) override { return 0; }
};

bool Started() {
  static NoMicrophone none;
  paudio::SetCaptureSourceForTests(&none);
  SoundLib::Testing().renderOnDemand = true;
  SoundLib::Testing().manualTimers = true;
  SoundRequest request;
  return theSoundLib().Startup(nullptr, 0, request) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Started();
  if (!started) return 0;
  fuzz::WriteFile("data/music/f.mp3", data, size);
  SoundLib& lib = theSoundLib();
  const StreamHandle s = lib.OpenStream("data\\music\\f.mp3");
  if (!s) return 0;
  lib.GetStreamLength(s);
  lib.SetStreamVolume(s, 80);
  lib.StartStream(s, 2);
  int16_t out[2 * 2048];
  for (int i = 0; i < 4; ++i) lib.Render(out, 2048);
  lib.CloseStream(s);
  return 0;
}
