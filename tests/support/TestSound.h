#pragma once
// The sound manager started on a mixer that renders only when asked (no device), for tests that
// register a mission's sounds: registration is refused while sound is off. On destruction the
// mission's sound tables are emptied and the sound is shut down again.
#include "sound/SoundLib.h"
#include "sound/SoundManager.h"

namespace testsupport {

class TestSound {
 public:
  explicit TestSound(int envLoops = 4, int entityLoops = 4, int rate = 22050) {
    SoundLib::Testing().renderOnDemand = true;
    SoundLib::Testing().manualTimers = true;
    SoundRequest r;
    r.format.samplesPerSec = static_cast<uint32_t>(rate);
    r.format.avgBytesPerSec = static_cast<uint32_t>(rate * 4);
    r.channels = 8;
    SoundManager& sm = theSoundManager();
    started = sm.Init(nullptr, 0, r, 0) == 0 && sm.Started();
    sm.SetEffectChannels(3);
    sm.SetChannelSplit(envLoops, entityLoops);
    Clear();
    sm.EnableEnvSources();
    sm.EnableRandomSounds();
    sm.InitLoopSlots();
  }
  ~TestSound() {
    Clear();
    theSoundManager().Shutdown();
    SoundLib::Testing() = SoundLib::TestOptions();
  }
  TestSound(const TestSound&) = delete;
  TestSound& operator=(const TestSound&) = delete;

  // What mission end does, and the variants back to none chosen.
  static void Clear() {
    SoundManager& sm = theSoundManager();
    sm.ClearEnvSources();
    sm.ClearRandomSounds();
    sm.ClearAtmospheres();
    sm.ClearEntityLoops();
    sm.StopEffects();
    sm.envVariant = -1;
    sm.atmosVariant = 0;
  }
  std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    theSoundLib().Render(out.data(), frames);
    return out;
  }

  bool started = false;
};

}  // namespace testsupport
