#include "platform/app/App.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/app/MessageBoxWait.h"

namespace papp {

struct KeyMap {
  uint16_t dik;
  uint8_t vk;
};
KeyMap MapScancode(SDL_Scancode sc);
void ForEachCodePageChar(const char* utf8, void (*emit)(uint8_t));

struct Window {
  SDL_Window* sdl = nullptr;
};

namespace {

struct State {
  bool initialised = false;
  bool headless = false;
  Window* main = nullptr;
  std::deque<Message> queue;
  // The size of the picture in the main window (0 until the window is placed).
  int pictureWidth = 0, pictureHeight = 0;
  // What the last ActivateApp message told; the game starts inactive.
  bool reportedActive = false;
};

State& S() {
  static State s;
  return s;
}

// The main window's client size when the picture is stretched over a client area of another size
// (a full-screen window at a larger mode than the picture's); false when the two are the same.
bool StretchedClient(uint32_t windowId, int* width, int* height) {
  const State& s = S();
  if (!s.main || !s.main->sdl || s.pictureWidth <= 0 || s.pictureHeight <= 0) return false;
  if (windowId != 0 && windowId != SDL_GetWindowID(s.main->sdl)) return false;
  SDL_GetWindowSize(s.main->sdl, width, height);
  return *width > 0 && *height > 0 && (*width != s.pictureWidth || *height != s.pictureHeight);
}

// A client position in the picture's pixels: a click lands on what is drawn under the pointer.
void ToPicture(uint32_t windowId, int* x, int* y) {
  int w = 0, h = 0;
  if (!StretchedClient(windowId, &w, &h)) return;
  *x = static_cast<int>(std::floor(double(*x) * S().pictureWidth / w));
  *y = static_cast<int>(std::floor(double(*y) * S().pictureHeight / h));
}

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

// The character message a key-down types besides its key: Backspace 8, Tab 9, Enter 13,
// Escape 27, Ctrl+A..Ctrl+Z 1..26; 0 for none.
uint32_t ControlChar(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod) {
  switch (sc) {
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return '\r';
    case SDL_SCANCODE_BACKSPACE: return '\b';
    case SDL_SCANCODE_TAB: return '\t';
    case SDL_SCANCODE_ESCAPE: return 27;
    default: break;
  }
  // The letter of the layout, not the key's place.
  if ((mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) return static_cast<uint32_t>(sym - SDLK_a + 1);
  return 0;
}

void PushKey(const SDL_KeyboardEvent& k, bool down) {
  KeyMap km = MapScancode(k.keysym.scancode);
  Message m;
  bool alt = (k.keysym.mod & KMOD_ALT) != 0 || k.keysym.scancode == SDL_SCANCODE_LALT ||
             k.keysym.scancode == SDL_SCANCODE_RALT || k.keysym.scancode == SDL_SCANCODE_F10;
  m.type = down ? (alt ? MsgType::SysKeyDown : MsgType::KeyDown) : (alt ? MsgType::SysKeyUp : MsgType::KeyUp);
  m.keyFlags = (km.dik & 0xFF) | ((km.dik & 0x100) ? kKeyExtended : 0) | (k.repeat ? kKeyRepeat : 0);
  m.virtualKey = km.vk;
  S().queue.push_back(m);
  // Keys that type a control character: the text events do not carry them.
  if (down && !alt) {
    const uint32_t ch = ControlChar(k.keysym.scancode, k.keysym.sym, k.keysym.mod);
    if (ch) {
      Message c;
      c.type = MsgType::Char;
      c.charCode = ch;
      c.keyFlags = m.keyFlags;
      S().queue.push_back(c);
    }
  }
}

void PushText(const char* utf8) {
  ForEachCodePageChar(utf8, [](uint8_t ch) {
    Message m;
    m.type = MsgType::Char;
    m.charCode = ch;
    S().queue.push_back(m);
  });
}

void Translate(const SDL_Event& e) {
  Message m;
  switch (e.type) {
    case SDL_QUIT:
      // SIGINT/SIGTERM and the window manager's close both ask the window to close.
      m.type = MsgType::Close;
      S().queue.push_back(m);
      break;
    case SDL_KEYDOWN: PushKey(e.key, true); break;
    case SDL_KEYUP: PushKey(e.key, false); break;
    case SDL_TEXTINPUT: PushText(e.text.text); break;
    case SDL_MOUSEMOTION:
      m.type = MsgType::MouseMove;
      m.x = e.motion.x;
      m.y = e.motion.y;
      ToPicture(e.motion.windowID, &m.x, &m.y);
      S().queue.push_back(m);
      break;
    case SDL_MOUSEWHEEL:
      m.type = MsgType::MouseWheel;
      // Fine-grained wheels give fractions of a notch.
      m.wheelDelta = e.wheel.preciseY != 0.0f ? static_cast<int>(std::lround(e.wheel.preciseY * 120.0f))
                                              : e.wheel.y * 120;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) m.wheelDelta = -m.wheelDelta;
      S().queue.push_back(m);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      if (b < 0) break;
      m.button = b;
      m.x = e.button.x;
      m.y = e.button.y;
      ToPicture(e.button.windowID, &m.x, &m.y);
      if (e.type == SDL_MOUSEBUTTONUP) m.type = MsgType::ButtonUp;
      else m.type = (e.button.clicks == 2) ? MsgType::DoubleClick : MsgType::ButtonDown;
      S().queue.push_back(m);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          m.type = MsgType::ActivateApp;
          m.active = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0;
          S().queue.push_back(m);
          if (S().main && S().main->sdl && e.window.windowID == SDL_GetWindowID(S().main->sdl))
            S().reportedActive = m.active != 0;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          m.type = MsgType::Paint;
          S().queue.push_back(m);
          break;
        case SDL_WINDOWEVENT_CLOSE:
          m.type = MsgType::Close;
          S().queue.push_back(m);
          break;
        default: break;
      }
      break;
    default: break;
  }
}

void Pump() {
  State& s = S();
  if (!s.initialised) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) Translate(e);
  // A dialog drawn in the main window (the setup sheet) takes the window's events while it runs,
  // its focus changes among them: the window's state is told where it differs from the last message.
  if (!s.main || !s.main->sdl) return;
  const bool focused = (SDL_GetWindowFlags(s.main->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
  if (focused == s.reportedActive) return;
  Message m;
  m.type = MsgType::ActivateApp;
  m.active = focused ? 1 : 0;
  s.queue.push_back(m);
  s.reportedActive = focused;
}

}  // namespace

bool Init() {
  State& s = S();
  if (s.initialised) return true;
  bool forced = EnvIs("SDL_VIDEODRIVER", "offscreen");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (forced) return false;
    // No display: the off-screen driver still gives windows with GL contexts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    forced = true;
  }
  s.headless = forced || EnvIs("KORVANE_NO_DIALOGS", "1");
  s.initialised = true;
  return true;
}

namespace {

// The OpenGL driver that the windows loaded stays mapped until the process ends: unloaded at
// SDL_Quit, the driver's own leftovers could no longer be told apart from the program's leaks.
int PinDriver(struct dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name && std::strstr(name, "/dri/")) {
    if (void* h = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(h);
  }
  return 0;
}

}  // namespace

void Shutdown() {
  State& s = S();
  if (!s.initialised) return;
  if (s.main) DestroyWindow(s.main);
  dl_iterate_phdr(PinDriver, nullptr);
  SDL_Quit();
  s = State();
}

bool IsHeadless() { return S().headless || !S().initialised; }

Window* CreateMainWindow(const char* title, int x, int y, int width, int height) {
  if (!Init()) return nullptr;
  SDL_Window* w = SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_OPENGL);
  if (!w) {
    std::fprintf(stderr, "CreateMainWindow: %s\n", SDL_GetError());
    return nullptr;
  }
  Window* win = new Window{w};
  S().main = win;
  SDL_StartTextInput();
  return win;
}

void DestroyWindow(Window* w) {
  if (!w) return;
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  if (S().main == w) {
    S().main = nullptr;
    PostQuit();  // the main window's end ends the message loop
  }
  delete w;
}

Window* MainWindow() { return S().main; }
void* NativeWindow(Window* w) { return w ? w->sdl : nullptr; }

void ShowWindow(Window* w, bool show) {
  if (!w || !w->sdl) return;
  if (show) SDL_ShowWindow(w->sdl);
  else SDL_HideWindow(w->sdl);
}

void SetWindowTitle(Window* w, const char* title) {
  if (w && w->sdl) SDL_SetWindowTitle(w->sdl, title);
}

void PlaceWindow(void* native, int x, int y, int width, int height) {
  auto* w = static_cast<SDL_Window*>(native);
  if (!w) return;
  State& s = S();
  if (s.main && s.main->sdl == w) {
    s.pictureWidth = width;
    s.pictureHeight = height;
  }
  SDL_SetWindowSize(w, width, height);
  SDL_SetWindowPosition(w, x, y);
  SDL_ShowWindow(w);
}

bool PeekMessage() {
  if (S().queue.empty()) Pump();
  return !S().queue.empty();
}

bool GetMessage(Message* out) {
  if (!PeekMessage()) return false;
  *out = S().queue.front();
  S().queue.pop_front();
  return true;
}

void PostMessage(const Message& msg) { S().queue.push_back(msg); }

void PostQuit() {
  Message m;
  m.type = MsgType::Quit;
  S().queue.push_back(m);
}

int GameKeyCode(const Message& msg) {
  return static_cast<int>((msg.keyFlags & 0xFF) + ((msg.keyFlags & kKeyExtended) ? 0x80 : 0));
}

namespace {
TickSource theTickSource = nullptr;
}  // namespace

uint64_t GetTicks() {
  if (theTickSource) return theTickSource();
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTickSource(TickSource source) { theTickSource = source; }

bool ShiftHeld() {
  if (!S().initialised) return false;
  SDL_PumpEvents();
  return (SDL_GetModState() & KMOD_SHIFT) != 0;
}

void CaptureMouse(bool capture) {
  if (S().initialised && !S().headless) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void WarpMouse(int x, int y) {
  if (!S().initialised || S().headless || !S().main || !S().main->sdl) return;
  int w = 0, h = 0;
  if (StretchedClient(0, &w, &h)) {
    // The middle of the client pixels that show the picture's pixel, so that the motion message
    // that follows maps back to it.
    x = static_cast<int>((double(x) + 0.5) * w / S().pictureWidth);
    y = static_cast<int>((double(y) + 0.5) * h / S().pictureHeight);
  }
  SDL_WarpMouseInWindow(S().main->sdl, x, y);
}

bool GetDesktopSize(int* width, int* height) {
  SDL_DisplayMode mode;
  if (!S().initialised || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

namespace {

LogSink& Sink() {
  static LogSink sink = nullptr;
  return sink;
}

}  // namespace

void SetLogSink(LogSink sink) { Sink() = sink; }

namespace {

MessageBoxIdle& Idle() {
  static MessageBoxIdle idle = nullptr;
  return idle;
}

void LogLine(const std::string& line) {
  if (LogSink sink = Sink()) sink(line.c_str());
}

}  // namespace

void SetMessageBoxIdle(MessageBoxIdle idle) { Idle() = idle; }

int FaultMessageBox(const char* text, const char* caption) {
  SDL_MessageBoxButtonData ok = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK,
                                 "OK"};
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_WARNING;
  box.window = S().main ? S().main->sdl : nullptr;
  box.title = caption ? caption : "";
  box.message = text ? text : "";
  box.numbuttons = 1;
  box.buttons = &ok;
  int answer = IDOK;
  if (SDL_ShowMessageBox(&box, &answer) != 0) std::fprintf(stderr, "[%s] %s\n", box.title, box.message);
  return IDOK;
}

int MessageBox(const char* text, const char* caption, int buttons) {
  int def = buttons == MB_YESNO ? IDYES : IDOK;
  if (IsHeadless()) {
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    return def;
  }
  // A display that no one looks at (a virtual one): a box would wait for ever.
  if (EnvIs("KORVANE_SETUP_DEFAULTS", "1")) {
    const char* answer = def == IDYES ? "Yes" : "OK";
    std::fprintf(stderr, "[%s] %s\n(answered %s: no one watches this display)\n", caption ? caption : "",
                 text ? text : "", answer);
    if (LogSink sink = Sink()) {
      const std::string line = std::string("Message box \"") + (caption ? caption : "") + "\" answered " + answer +
                               ": " + (text ? text : "") + "\n";
      sink(line.c_str());
    }
    return def;
  }
  SDL_MessageBoxButtonData data[2];
  int n = 0;
  if (buttons == MB_YESNO) {
    data[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
    data[n++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
  } else if (buttons == MB_OKCANCEL) {
    data[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
    data[n++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
  } else {
    data[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"};
  }
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_WARNING;
  box.window = S().main ? S().main->sdl : nullptr;
  box.title = caption ? caption : "";
  box.message = text ? text : "";
  box.numbuttons = n;
  box.buttons = data;
  const int cancel = buttons == MB_OK ? IDOK : buttons == MB_YESNO ? IDNO : IDCANCEL;
  LogLine(std::string("Message box \"") + box.title + "\" shown: " + box.message + "\n");
  int answer = def, endSignal = 0;
  const int rc = ShowMessageBoxAside(box, &answer, Idle(), &endSignal);
  if (endSignal) {
    LogLine(std::string("Message box \"") + box.title + "\" ended by signal " + std::to_string(endSignal) + "\n");
    raise(endSignal);
    return cancel;
  }
  if (rc != 0) {
    std::fprintf(stderr, "[%s] %s\n", box.title, box.message);
    return def;
  }
  return answer < 0 ? cancel : answer;
}

}  // namespace papp
