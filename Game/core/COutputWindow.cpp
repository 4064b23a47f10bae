/*
 * Owns the main window and passes its messages on to the game. Dispatch picks a handler by message
 * type; the input handlers filter or convert what they get and call the game's input code, while
 * the others drive the renderer and the mouse capture. Mouse moves share one last position, from
 * which the relative movement is worked out. Closing takes the engine apart first and destroys the
 * window last, which posts the quit message that ends the run loop.
 */
#include "core/COutputWindow.h"

#include "core/CGameApp.h"
#include "core/CoreRenderer.h"
#include "render/CrWindow.h"
#include "scenario/MissionServices.h"
#include "screens/GameInput.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "sound/SoundManager.h"

namespace {
// Our full-screen window has no frame or caption, so its client position is the screen position.
constexpr int kFullScreenFrameX = 0;
constexpr int kFullScreenFrameY = 0;
}  // namespace

LastCursor& theLastCursor() {
  static LastCursor c;
  return c;
}

bool COutputWindow::Create(const char* title) {
  window_ = papp::CreateMainWindow(title, 0, 0, 320, 240);
  // Has to be in place before the display starts, since the 320 x 240 given above is just a first
  // size.
  crSetWindowPlacer(&papp::PlaceWindow);  // the renderer sizes it for the display mode
  return window_ != nullptr;
}

void COutputWindow::Destroy() {
  if (!window_) return;
  papp::Window* w = window_;
  // Cleared before the platform call, so a close message or a second Destroy that arrives
  // meanwhile finds no window and does nothing.
  window_ = nullptr;
  papp::DestroyWindow(w);  // the main window's end posts the quit message
}

void COutputWindow::Dispatch(const papp::Message& msg) {
  using papp::MsgType;
  switch (msg.type) {
    case MsgType::KeyDown: OnKeyDown(msg); break;
    case MsgType::KeyUp: OnKeyUp(msg); break;
    case MsgType::SysKeyDown: OnSysKeyDown(msg); break;
    case MsgType::SysKeyUp: OnSysKeyUp(msg); break;
    case MsgType::Char: OnChar(msg); break;
    case MsgType::MouseMove: OnMouseMove(msg.x, msg.y); break;
    case MsgType::NcMouseMove: OnNcMouseMove(msg.x, msg.y); break;
    case MsgType::MouseWheel: OnMouseWheel(msg.wheelDelta); break;
    case MsgType::DoubleClick: HandleGameDoubleClick(msg.button); break;
    case MsgType::ButtonDown: HandleGameMouseButton(msg.button, 1); break;
    case MsgType::ButtonUp: HandleGameMouseButton(msg.button, 0); break;
    case MsgType::ActivateApp: OnActivateApp(msg.active); break;
    case MsgType::Paint: OnPaint(); break;
    case MsgType::Activate: break;
    case MsgType::SysCommand: OnSysCommand(msg.sysCommand, 0); break;
    case MsgType::Close: OnClose(); break;
    case MsgType::Quit: break;
  }
}

void COutputWindow::OnKeyDown(const papp::Message& msg) {
  // A held key counts as one press; the input code sees no further presses until the key is
  // released.
  if (msg.keyFlags & papp::kKeyRepeat) return;
  HandleGameKey(papp::GameKeyCode(msg), 1);
}

void COutputWindow::OnKeyUp(const papp::Message& msg) { HandleGameKey(papp::GameKeyCode(msg), 0); }

void COutputWindow::OnSysKeyDown(const papp::Message& msg) {
  if (msg.keyFlags & papp::kKeyRepeat) return;
  // The low byte of the flags is compared with 0x20, and an extended key is reported with 0x80
  // added, as 0xA0. The next line leaves out two virtual keys, which therefore reach the game
  // through this line or not at all.
  if ((msg.keyFlags & 0xFF) == 0x20) HandleGameKey((msg.keyFlags & papp::kKeyExtended) ? 0xA0 : 0x20, 1);
  if (msg.virtualKey != 0x38 && msg.virtualKey != 0x44) HandleGameKey(papp::GameKeyCode(msg), 1);
}

// Uses the same tests as OnSysKeyDown, so a press sent there is matched by a release with the same
// code. Keep the two in step, or a key can stay held.
void COutputWindow::OnSysKeyUp(const papp::Message& msg) {
  if ((msg.keyFlags & 0xFF) == 0x20) HandleGameKey((msg.keyFlags & papp::kKeyExtended) ? 0xA0 : 0x20, 0);
  if (msg.virtualKey != 0x38 && msg.virtualKey != 0x44) HandleGameKey(papp::GameKeyCode(msg), 0);
}

void COutputWindow::OnChar(const papp::Message& msg) {
  if (msg.keyFlags & papp::kKeyRepeat) return;
  LogTypedChar(static_cast<int>(msg.charCode));
}

void COutputWindow::OnMouseMove(int x, int y) {
  CoreRenderer& r = theCoreRenderer();
  if (!r.IsWindowed()) {
    x += kFullScreenFrameX;
    y += kFullScreenFrameY;
  } else {
    int w = r.ScreenWidth(), h = r.ScreenHeight();
    // The position is held inside the picture: at a width of 640, an x of 700 becomes 639. The
    // movement is measured after this, so from a last x of 630 it is 9, not 70.
    if (x > w - 1) x = w - 1;
    if (y > h - 1) y = h - 1;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
  }
  LastCursor& last = theLastCursor();
  HandleGameMouseMove(x, y, x - last.x, y - last.y);
  last.x = x;
  last.y = y;
}

void COutputWindow::OnNcMouseMove(int screenX, int screenY) {
  // In a window, the frame is not part of the picture, so moves over it are ignored. In full
  // screen they count like any other move.
  if (theCoreRenderer().IsWindowed()) return;
  LastCursor& last = theLastCursor();
  HandleGameMouseMove(screenX, screenY, screenX - last.x, screenY - last.y);
  last.x = screenX;
  last.y = screenY;
}

void COutputWindow::OnMouseWheel(int delta) {
  // The cast to 16 bits brings back the sign: 65416 becomes -120, which is one notch back, or
  // -1.0.
  HandleGameMouseWheel(static_cast<float>(static_cast<int16_t>(delta)) / 120.0f);
}

void COutputWindow::OnActivateApp(int active) {
  theGameView().active = active != 0;
  if (active == 1) {
    if (theD3DReady) papp::CaptureMouse(true);
    LogGeneral("COutputWindow::OnActivateApp: Activated\n");
    theCoreRenderer().RequestSurfaceCheck();
    // No modifier may stay held from before the switch.
    for (int code : {0x38, 0xB8, 0x1D, 0x9D, 0x2A, 0x36}) HandleGameKey(code, 0);
  } else {
    // Gives the mouse back to the desktop while another program is in front; rendering stops too,
    // and the surface check asked for on activation belongs to its return.
    if (theD3DReady) papp::CaptureMouse(false);
    LogGeneral("COutputWindow::OnActivateApp: Deactivated\n");
    theCoreRenderer().DisableRendering();
  }
}

void COutputWindow::OnPaint() { theCoreRenderer().PresentWindowed(); }

void COutputWindow::OnSysCommand(uint32_t id, uint32_t lParam) {
  LogGeneral("COutputWindow::OnSysCommand: nID = %d, lParam = %8x\n", static_cast<int>(id), lParam);
  if (id == papp::kSysCommandMonitorPower) {
    theCoreRenderer().DisableRendering();
    theCoreRenderer().RequestSurfaceCheck();
  }
}

// Fonts, game data, the vertex buffer and the textures are released while the renderer is still
// up, then the renderer itself. Destroy comes last because OnClose uses the window handle as its
// sign that this has not yet been done.
void COutputWindow::OnClose() {
  // Repeated close messages may follow the first one until the quit message arrives.
  if (!window_) return;
  OnCloseVideo();
  CoreRenderer& r = theCoreRenderer();
  r.FreeAllFonts();
  ReleaseGameData();
  ShutdownHook();
  r.FreeCurrentVertexBuffer();
  r.FreeAllTextures();
  r.Shutdown();
  Destroy();
}
