// The game program: start-up, then the run loop until the main window closes.
#include "core/CGameApp.h"
#include "platform/app/App.h"
#include "sound/SoundManager.h"

int main(int argc, char** argv) {
  CGameApp& app = theApp();
  int code = app.InitInstance(argc, argv) ? app.Run() : app.EndWithoutRun();
  // The sound threads end before the audio system does.
  theSoundManager().Shutdown();
  papp::Shutdown();
  return code;
}
