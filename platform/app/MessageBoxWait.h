#pragma once
// A message box on a display that stands while its caller goes on: the box is shown on a thread of
// its own (SDL's X11 box runs in a child process of that thread), and the calling thread runs the
// program's idle work until it is answered. SIGTERM or SIGINT meanwhile end the box and then take
// their usual way (the program's own handler, or the default action).
#include <SDL2/SDL.h>

namespace papp {

using MessageBoxIdle = void (*)();

// SDL_ShowMessageBox's result and answer; *endSignal is the signal that ended the box, or 0.
int ShowMessageBoxAside(const SDL_MessageBoxData& box, int* answer, MessageBoxIdle idle, int* endSignal);

}  // namespace papp
