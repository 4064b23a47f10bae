// Camera effects: the input replaces an effect file of "data\camfx"; the effect is loaded anew by
// its start and runs for a few frames between two entities, with the effects cleared under it.
#include "FuzzSupport.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "scenario/GameOptions.h"
#include "screens/CameraFXClass.h"
#include "screens/GameView.h"

namespace {
// Made once and kept to the end: an entity's destructor reaches the game server, which is gone by
// the time statics are destroyed.
Entity* attacker = nullptr;
Entity* target = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MountDemoArchive({"data\\camfx\\test.cfx"});
  theGameOptions().camera_fx = 1;
  attacker = new Entity();
  target = new Entity();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/camfx/test.cfx", data, size);
  attacker->props.x = 100, attacker->props.y = 50, attacker->props.direction = 3;
  target->props.x = 160, target->props.y = 90, target->props.direction = 7;
  theGameView().SetCameraPosition(0.0f, 0.0f, 60.0f);
  CameraFXClass& fx = theCameraFX();
  fx.StartEffect("test", attacker, target);
  FrameClock& clock = theFrameClock();
  // Frames of the effect; halfway the effects are cleared under it and the frames go on.
  for (int i = 0; i < 40; ++i) {
    clock.realDelta = (i % 7 == 6) ? 2.0f : 0.05f;  // now and then a frame long enough to jump
    clock.gameTime += 0.3f;
    if (i == 20) fx.ClearEffects();
    fx.Update();
  }
  fx.ClearEffects();
  return 0;
}
