// The sheet in a real window (under Xvfb in CI): drawn with its own GL context, then OK opens the
// render device in the same window, which must present afterwards.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SetupFixture.h"
#include "core/CoreRenderer.h"
#include "core/SetupMainSheet.h"
#include "platform/app/App.h"
#include "platform/ui/SheetUi.h"
#include "render/cr.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using SetupSheetWindow = SetupTest;

TEST_F(SetupSheetWindow, EnterIsOkAndTheDeviceOpensInTheSheetsWindow) {
  if (!std::getenv("DISPLAY") || !papp::Init() || papp::IsHeadless()) {
    papp::Shutdown();
    GTEST_SKIP() << "no display";
  }
  papp::Window* window = papp::CreateMainWindow("Korvane - The Velmira War", 0, 0, 320, 240);
  ASSERT_NE(window, nullptr);
  CoreRenderer& real = theCoreRenderer();
  ASSERT_EQ(real.Init(papp::NativeWindow(window), true), 0);
  bool any = false;
  for (const DriverView& d : real.DeviceList()) any = any || !d.devices.empty();
  ASSERT_TRUE(any);
  papp::ShowWindow(window, false);

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_RETURN;
  key.key.keysym.sym = SDLK_RETURN;
  key.key.state = SDL_PRESSED;
  SDL_PushEvent(&key);
  {
    SetupMainSheet sheet("Setup", real);
    sheet.Activate(0);
    sheet.Graphics().Controls().CheckDlgButton(IDC_GFX_WINDOWED, true);
    std::unique_ptr<pui::SheetView> view = pui::CreateSheetView();
    EXPECT_EQ(sheet.DoModal(view.get()), papp::IDOK);
  }
  // The window is back as the sheet found it, and the device draws in it.
  SDL_Window* sdl = static_cast<SDL_Window*>(papp::NativeWindow(window));
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Korvane - The Velmira War");
  EXPECT_TRUE(real.HasD3DDevice());
  EXPECT_TRUE(real.IsWindowed());
  real.SetClearValue(0xFF3060A0u);
  real.PresentWindowed();
  crShutdown();
  papp::Shutdown();
}

}  // namespace

namespace {

// A picture of the "Sounds" page for a person to look at, with the capability text of a device.
TEST_F(SetupSheetWindow, SoundsPagePicture) {
  if (!std::getenv("DISPLAY") || !papp::Init() || papp::IsHeadless()) {
    papp::Shutdown();
    GTEST_SKIP() << "no display";
  }
  papp::Window* window = papp::CreateMainWindow("Korvane - The Velmira War", 0, 0, 320, 240);
  ASSERT_NE(window, nullptr);
  std::string shot = testsupport::TestOutputDir("setup") + "/sounds_page.tga";
  std::remove(shot.c_str());
  setenv("KORVANE_UI_SCREENSHOT", shot.c_str(), 1);
  SetupMainSheet sheet("Setup", renderer);
  sheet.Activate(0);
  sheet.Activate(1);
  std::vector<pui::Page> pages = {sheet.Graphics().Controls().ToPage(), sheet.Sounds().Controls().ToPage()};
  std::unique_ptr<pui::SheetView> view = pui::CreateSheetView();
  ASSERT_TRUE(view->Open(window, "Setup", pages));
  std::vector<pui::Event> events;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(view->Frame(pages, 1, &events));
  view->Close();
  unsetenv("KORVANE_UI_SCREENSHOT");
  papp::Shutdown();
  FILE* f = std::fopen(shot.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fclose(f);
  EXPECT_GT(size, 18 + 400 * 300 * 3);
}

}  // namespace
