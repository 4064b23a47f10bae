// The loading progress and the screens of the waiting states; the mission-end panels.
#include "screens/LoadingScreen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "core/CGameApp.h"
#include "core/GameState.h"
#include "core/RunFrame.h"
#include "gui/GuiDraw.h"
#include "platform/app/App.h"
#include "render/ConstAnim.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/cr.h"
#include "scenario/MissionServices.h"
#include "screens/LayoutResources.h"
#include "screens/MenuBackground.h"
#include "services/TextDatabase.h"

using namespace d3d7;

namespace {
// Keeps one shared progress record and turns it into frames while a long loader is still busy.
// Loaders change the value and caption; DrawLoadingScreen then decides whether enough time has
// passed to advance the background animation and run one application step. The waiting screens
// read the same record and the shared layout scenes, each between a begin and an end of its own
// frame. The mission-end panels open no frame and draw over what the current one already holds.
LoadingTickFn theTick = nullptr;
LoadingStepFn theStep = nullptr;

uint64_t Now() { return theTick ? theTick() : papp::GetTicks(); }

void CopyCaption(const char* key) {
  if (!key) return;
  char* dst = theLoadingProgress().caption;
  // Callers pass short keys; anything longer is cut so the copy stays inside the buffer.
  std::strncpy(dst, key, sizeof theLoadingProgress().caption - 1);
  // strncpy writes no terminator when the key fills all 255 characters it may copy.
  dst[sizeof theLoadingProgress().caption - 1] = '\0';
}

const char* Text(const char* key) { return theTextDatabase().GetText(key); }

// False means that no frame was opened, so the caller has to return without drawing or calling
// EndWaitFrame. The sleep keeps a caller that retries at once from spinning.
bool BeginWaitFrame() {
  crSetClearColor(0);
  if (crBeginFrame() < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return false;
  }
  crSetRenderMode(0);
  crSetRenderState(rs::ZEnable, 0);
  crSetRenderState(rs::ZWriteEnable, 1);
  crSetTextureStageState(0, tss::AddressU, address::Wrap);
  crSetTextureStageState(0, tss::AddressV, address::Wrap);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Point);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Point);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Point);
  return true;
}

// Opens the 2D mode that EndWaitFrame closes, so it comes after the layout scenes. The font scale
// is relative to 800 x 600: at 1600 x 1200 it is 2 in both directions.
void BeginScreenText(int* w, int* h) {
  crGetScreenSize(w, h);
  crBegin2D();
  crFontSelect(0);
  crFontSetScale(static_cast<float>(*w) / 800.0f, static_cast<float>(*h) / 600.0f, 0.0f);
  crSetRenderMode(3);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Linear);
}

void EndWaitFrame() {
  crEnd2D();
  crEndFrame(true);
  crLockScreen();
  crUnlockScreen();
}

enum class WaitScreen { Loading, Waiting, Lobby };

void DrawWaitScreen(WaitScreen kind) {
  if (!BeginWaitFrame()) return;
  LoadingProgress& p = theLoadingProgress();
  // The handover shows a full bar; the 1 stays in the shared record after this frame.
  if (kind == WaitScreen::Lobby) p.value = 1.0f;
  const LayoutResources& l = theLayouts();
  if (l.loadingBackScene) DrawLayoutScene(l.loadingBackScene, p.animationFrame);
  if (const ConstAnim* s = l.loadingProgressScene) {
    // Added deltas can push the value past 1, and the clamp keeps the frame index in range. With
    // 51 frames, 0.5 gives frame 25 and 1.0 the last one, 50.
    const float f = std::clamp(p.value, 0.0f, 1.0f);
    DrawLayoutScene(s, static_cast<int>(std::floor(f * static_cast<float>(s->frame_count() - 1))));
  }
  int w = 0, h = 0;
  BeginScreenText(&w, &h);
  if (kind == WaitScreen::Lobby) {
    const char* text = Text("i_lobbycon");
    const int x = (w - static_cast<int>(crFontTextWidth(text))) / 2;
    crFontSetColor(0xFF000000u);
    crFontPrint(x, h / 4, text, -1);
    crFontSetColor(0xFFFFFFFFu);
    crFontPrint(x, h / 4, text, -1);
  } else if (p.caption[0]) {
    crFontSetColor(kind == WaitScreen::Loading ? 0xBB88BB88u : 0xFFFFFFFFu);
    crFontPrint(w / 32, h / 32, Text(p.caption), -1);
  }
  EndWaitFrame();
}

void DrawMissionEndPanel(bool lost) {
  int w = 0, h = 0;
  crGetScreenSize(&w, &h);
  crFontSelect(0);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  crSetRenderState(rs::ZEnable, 0);
  crTBind(-1, 0);
  const float t = theFrameClock().gameTime - theMissionLoader().endTime;
  crBegin2D();
  crSetRenderMode(3);
  crSetRenderState(rs::AlphaBlendEnable, 1);
  // Multiplies the picture already on the screen by the quad's colour: a white tint leaves it as
  // it is, and a channel at 0 goes black.
  crSetBlend(blend::DestColor, blend::Zero);
  crSetAlphaTest(0, 0);
  GuiDrawQuad(0, 0, w, h, -1, MissionEndTint(lost, t));
  crSetBlend(blend::SrcAlpha, blend::InvSrcAlpha);
  crSetTextureStageState(0, tss::AlphaArg1, ta::Diffuse);
  crSetTextureStageState(0, tss::AlphaOp, top::SelectArg1);
  const char* text = Text(lost ? "i_mislost" : "i_misaccomp");
  const int tw = static_cast<int>(crFontTextWidth(text)), th = static_cast<int>(crFontTextHeight(text));
  const int x = (w - tw) / 2, y = h / 4, m = 11;
  const float l = float(x - m), r = float(x + tw + m), top = float(y - m), bottom = float(y + th + m);
  crFillRect(l, r, top, bottom, lost ? 0xE0480000u : 0xE0004800u);
  crDrawRectOutline(l, r, top, bottom, lost ? 0xFFC04444u : 0xFF44C044u, -1.0f);
  // The glyphs' coverage is in the font texture's alpha: the box's diffuse-only alpha would draw
  // each of them as a solid block.
  crSetAlphaOp(top::Modulate, ta::Texture, ta::Diffuse, 0);
  crFontSetShadow(0xFF000000u, 1, 1);
  crFontSetColor(lost ? 0xFFFF4444u : 0xFF44FF44u);
  crFontPrintShadow(x, y, text, -1);
  crEnd2D();
  crSetBlend(blend::SrcAlpha, blend::Zero);
  crSetRenderState(rs::ZEnable, zbuf::True);
}
}  // namespace

LoadingProgress& theLoadingProgress() {
  static LoadingProgress p;
  return p;
}

void SetLoadingHooks(LoadingTickFn tick, LoadingStepFn step) {
  theTick = tick;
  theStep = step;
}

void DrawLoadingScreen() {
  LoadingProgress& p = theLoadingProgress();
  const uint64_t now = Now();
  if (now - p.lastRedraw < 100) return;
  // Stamped before the step runs, so a loader call made from inside that step normally stops at
  // the interval check instead of starting another frame.
  p.lastRedraw = now;
  const ConstAnim* back = theLayouts().loadingBackScene;
  ++p.animationFrame;
  if (back && p.animationFrame >= back->frame_count()) p.animationFrame = 0;
  // Before the display is up (start-up, tools and tests building a grid) there is no frame to run.
  if (theStep) theStep();
  else if (theD3DReady) theApp().PumpMessagesAndRunFrame();
}

// Replaces the value where AddLoadingProgress adds to it. Because the stamp is fresh, the closing
// call normally returns at once, and the new caption shows with a later one.
void SetLoadingProgress(float value, const char* captionKey) {
  LoadingProgress& p = theLoadingProgress();
  p.value = value;
  CopyCaption(captionKey);
  // A new stage waits a whole interval before its first redraw.
  p.lastRedraw = Now();
  DrawLoadingScreen();
}

void AddLoadingProgress(float delta, const char* captionKey) {
  theLoadingProgress().value += delta;
  CopyCaption(captionKey);
  DrawLoadingScreen();
}

void AddLoadingProgress(float delta) { AddLoadingProgress(delta, nullptr); }

void DrawLoadingMissionScreen() { DrawWaitScreen(WaitScreen::Loading); }
void DrawWaitingForPlayersScreen() { DrawWaitScreen(WaitScreen::Waiting); }
void DrawLobbyConnectScreen() { DrawWaitScreen(WaitScreen::Lobby); }

void DrawConnectingScreen() {
  if (!BeginWaitFrame()) return;
  if (const ConstAnim* s = theLayouts().connectingScene) {
    // At least 1, since the modulo below would otherwise divide by zero for an animation without
    // frames.
    const int frames = std::max(1, s->frame_count());
    // Runs on the clock alone, one frame per 64 ticks, without the progress record: with 10
    // frames, tick 6464 gives 101 % 10, frame 1.
    DrawLayoutScene(s, static_cast<int>((Now() / 64) % static_cast<uint64_t>(frames)));
  }
  int w = 0, h = 0;
  BeginScreenText(&w, &h);
  crFontSetColor(0xFFFFFFFFu);
  crFontPrint(w / 32, h / 32, Text("i_con_heading"), -1);
  EndWaitFrame();
}

// Fades the two channels that are not the base colour from 255 to 0. At t = 1 they are 255 * 0.75,
// cut to 191 (BF), giving 80FFBFBF when lost and 80BFFFBF when won. t must not be negative, as the
// mask would wrap a value above 255.
uint32_t MissionEndTint(bool lost, float t) {
  if (t >= 4.0f) return lost ? 0x80FF0000u : 0x8000FF00u;
  const uint32_t a = static_cast<uint32_t>(static_cast<int>(255.0f * (1.0f - t / 4.0f))) & 0xFFu;
  return lost ? 0x80FF0000u | (a << 8) | a : 0x8000FF00u | (a << 16) | a;
}

void DrawMissionLostPanel() { DrawMissionEndPanel(true); }
void DrawMissionWonPanel() { DrawMissionEndPanel(false); }
