#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <vector>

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

// Typed text arrives in the game's code page; the keys that type control characters add their own
// character message after the key-down.
TEST(App, CharactersAsTheCodePageAndControlKeysDeliverThem) {
  setenv("KORVANE_NO_DIALOGS", "1", 1);
  ASSERT_TRUE(papp::Init());
  papp::Message m;
  while (papp::GetMessage(&m)) {
  }
  auto chars = [&m] {
    std::vector<uint32_t> out;
    while (papp::GetMessage(&m))
      if (m.type == papp::MsgType::Char) out.push_back(m.charCode);
    return out;
  };

  struct {
    const char* utf8;
    std::vector<uint32_t> expected;
  } texts[] = {
      {"a\xC3\xA9", {'a', 0xE9}},        // é
      {"\xE2\x82\xAC", {0x80}},          // €
      {"\xC5\xB8", {0x9F}},              // Ÿ
      {"x\xE4\xB8\xAD" "y", {'x', 'y'}},  // a CJK character the code page lacks
      {"\xC2\x81", {}},                  // a C1 control, not in the code page either
      {"\x80z\xE2\x82", {'z'}},          // a stray continuation byte, a cut sequence
      {"\xC0\xA9", {}},                  // overlong
  };
  for (const auto& t : texts) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", t.utf8);
    SDL_PushEvent(&e);
    EXPECT_EQ(chars(), t.expected) << t.utf8;
  }

  struct {
    SDL_Scancode sc;
    SDL_Keycode sym;
    uint16_t mod;
    std::vector<uint32_t> expected;
  } keys[] = {
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, {8}},
      {SDL_SCANCODE_TAB, SDLK_TAB, 0, {9}},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, {13}},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, {13}},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, {27}},
      {SDL_SCANCODE_G, SDLK_g, KMOD_LCTRL, {7}},
      {SDL_SCANCODE_Q, SDLK_a, KMOD_RCTRL, {1}},  // the layout's letter, not the key's place
      {SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL, {26}},
      {SDL_SCANCODE_G, SDLK_g, 0, {}},            // the letter itself comes as text
      {SDL_SCANCODE_G, SDLK_g, KMOD_LCTRL | KMOD_LALT, {}},
  };
  for (const auto& k : keys) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = k.sc;
    e.key.keysym.sym = k.sym;
    e.key.keysym.mod = k.mod;
    SDL_PushEvent(&e);
    EXPECT_EQ(chars(), k.expected) << SDL_GetScancodeName(k.sc);
  }

  // The wheel: a notch away from the user is +120, a fine wheel's fraction is kept.
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 1;
  e.wheel.preciseY = 0.5f;
  SDL_PushEvent(&e);
  ASSERT_TRUE(papp::GetMessage(&m));
  EXPECT_EQ(m.wheelDelta, 60);
  papp::Shutdown();
}
