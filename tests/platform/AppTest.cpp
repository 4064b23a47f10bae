#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "platform/app/App.h"

// Synthetic SDL events must come out as the window messages the game's handlers expect.
TEST(App, EventsBecomeWindowMessages) {
  setenv("KORVANE_NO_DIALOGS", "1", 1);
  ASSERT_TRUE(papp::Init());
  papp::Message m;
  while (papp::GetMessage(&m)) {
  }

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_RCTRL;
  SDL_PushEvent(&e);
  e.key.repeat = 1;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_TAB;
  e.key.keysym.mod = KMOD_LALT;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = -2;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.clicks = 2;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);

  ASSERT_TRUE(papp::GetMessage(&m));
  EXPECT_EQ(m.type, papp::MsgType::KeyDown);
  EXPECT_EQ(papp::GameKeyCode(m), 0x9D);
  EXPECT_EQ(m.keyFlags & papp::kKeyRepeat, 0u);
  ASSERT_TRUE(papp::GetMessage(&m));
  EXPECT_NE(m.keyFlags & papp::kKeyRepeat, 0u);
  ASSERT_TRUE(papp::GetMessage(&m));
  EXPECT_EQ(m.type, papp::MsgType::SysKeyDown);
  EXPECT_EQ(papp::GameKeyCode(m), 0x0F);
  ASSERT_TRUE(papp::GetMessage(&m));
  EXPECT_EQ(m.type, papp::MsgType::MouseWheel);
  EXPECT_EQ(m.wheelDelta, -240);
  ASSERT_TRUE(papp::GetMessage(&m));
  EXPECT_EQ(m.type, papp::MsgType::DoubleClick);
  EXPECT_EQ(m.button, 1);
  ASSERT_TRUE(papp::GetMessage(&m));
  EXPECT_EQ(m.type, papp::MsgType::Close);
  EXPECT_FALSE(papp::PeekMessage());

  EXPECT_EQ(papp::MessageBox("text", "Fatal Error", papp::MB_OK), papp::IDOK);  // headless answer
  papp::Shutdown();
}
