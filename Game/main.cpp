// The game program: start-up, then the run loop until the main window closes.
#include "core/CGameApp.h"
#include "platform/app/App.h"

int main(int argc, char** argv) {
  CGameApp& app = theApp();
  int code = app.InitInstance(argc, argv) ? app.Run() : app.EndWithoutRun();
  papp::Shutdown();
  return code;
}
