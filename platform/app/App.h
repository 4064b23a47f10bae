#pragma once
// The application's window and message pump, standing in for the Windows window and message calls.
// Events become Windows-style messages that the game's window handlers take as they are.
#include <cstdint>
#include <string>

#include "platform/app/Cursor.h"  // the cursor calls beside the window's

namespace papp {

struct Window;

// Starts the video and event subsystems. Without a display it falls back to an off-screen driver,
// so the game and its tests run the same code headless. False when neither works.
bool Init();
void Shutdown();
bool IsHeadless();  // no real display: message boxes are logged and answered by default

Window* CreateMainWindow(const char* title, int x, int y, int width, int height);
void DestroyWindow(Window* w);
Window* MainWindow();
// The native window object for platform/d3d7 (an SDL_Window*).
void* NativeWindow(Window* w);
void ShowWindow(Window* w, bool show);
void SetWindowTitle(Window* w, const char* title);
// Moves the native window's client area to (x, y), sizes it to width x height and shows it. The
// picture drawn in it is width x height: the render device stretches it over the whole client area,
// and mouse positions of the main window come in its pixels (a full-screen window covers the display
// at the mode the display gives, which may be larger than the picture).
void PlaceWindow(void* native, int x, int y, int width, int height);

enum class MsgType {
  KeyDown, KeyUp, SysKeyDown, SysKeyUp, Char, MouseMove, NcMouseMove, MouseWheel,
  ButtonDown, ButtonUp, DoubleClick, ActivateApp, Paint, Activate, SysCommand, Close, Quit
};

struct Message {
  MsgType type = MsgType::Paint;
  // Keys: bits 0-7 the DirectInput scan code (without 0x80), bit 8 extended key, bit 14 repeat.
  uint32_t keyFlags = 0;
  uint32_t virtualKey = 0;  // Windows virtual-key code
  uint32_t charCode = 0;    // Char: the character in the game's code page (Windows-1252)
  int x = 0, y = 0;         // mouse messages: client coordinates in the picture's pixels
  int wheelDelta = 0;       // multiples of 120 per notch
  int button = 0;           // 0 left, 1 right, 2 middle
  int active = 0;           // ActivateApp: 1 active, 0 inactive
  uint32_t sysCommand = 0;  // SysCommand id
};

constexpr uint32_t kKeyExtended = 1u << 8;
constexpr uint32_t kKeyRepeat = 1u << 14;
constexpr uint32_t kSysCommandMonitorPower = 0xF170;

// True when a message is pending (without removing it).
bool PeekMessage();
// Removes the next pending message; false when none is pending.
bool GetMessage(Message* out);
// Queues a message (e.g. Close); PostQuit queues the quit message.
void PostMessage(const Message& msg);
void PostQuit();

// The DirectInput scan code of a key, 0x80 added for an extended key.
int GameKeyCode(const Message& msg);

bool ShiftHeld();
// The system tick: milliseconds of a monotonic clock, 64 bits wide so that it never wraps.
uint64_t GetTicks();
// Tests replace the clock; null puts the system clock back.
using TickSource = uint64_t (*)();
void SetTickSource(TickSource source);
void CaptureMouse(bool capture);
// Puts the system's mouse pointer at a client position of the main window, in the picture's pixels
// (the pointer's motion message follows); nothing without a window.
void WarpMouse(int x, int y);
// False (and nothing written) when the video system is not started.
bool GetDesktopSize(int* width, int* height);

// Message box buttons and answers as the original's.
enum { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNO = 4 };
enum { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
// Headless: logs the text to stderr and answers the default button (the first one). The same
// where no one watches the display (KORVANE_SETUP_DEFAULTS=1, as under `make run`'s Xvfb): the
// box is answered with its default button, on stderr and through the log sink.
// On a display someone watches, the box stands while the caller runs the idle work given below, and
// SIGTERM or SIGINT end it with its cancelling answer (OK for a plain box) before they take their
// usual way (the quit message, as elsewhere).
int MessageBox(const char* text, const char* caption, int buttons);
// What runs while a message box stands (a game keeps its peers answered); null for nothing.
using MessageBoxIdle = void (*)();
void SetMessageBoxIdle(MessageBoxIdle idle);
// The box of a fault handler: an OK box on the calling thread alone, nothing else running.
int FaultMessageBox(const char* text, const char* caption);
// Where the answered boxes are logged besides stderr (the game's general log); null for none.
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);

}  // namespace papp
