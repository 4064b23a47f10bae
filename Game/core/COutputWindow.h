#pragma once
// The game's only top-level window. Its handlers turn window messages into the calls of the game
// view's input code, follow activation, present on paint and shut the engine down on close.
#include "platform/app/App.h"

class COutputWindow {
 public:
  // "OutputWindowClass", caption only, 320 x 240 at 0,0; the renderer sizes and places it later.
  bool Create(const char* title);
  void Destroy();
  papp::Window* Handle() const { return window_; }

  // Dispatches one message to its handler.
  void Dispatch(const papp::Message& msg);

  void OnKeyDown(const papp::Message& msg);
  void OnKeyUp(const papp::Message& msg);
  void OnSysKeyDown(const papp::Message& msg);
  void OnSysKeyUp(const papp::Message& msg);
  void OnChar(const papp::Message& msg);
  void OnMouseMove(int x, int y);
  void OnNcMouseMove(int screenX, int screenY);
  void OnMouseWheel(int delta);
  void OnActivateApp(int active);
  void OnPaint();
  void OnSysCommand(uint32_t id, uint32_t lParam);
  void OnClose();

 private:
  papp::Window* window_ = nullptr;
};

// The last cursor position passed to the input code; lives as long as the program.
struct LastCursor {
  int x = 0, y = 0;
};
LastCursor& theLastCursor();
