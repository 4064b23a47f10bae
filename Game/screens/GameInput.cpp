#include "screens/GameInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/GameState.h"
#include "core/StubTrace.h"
#include "core/TurnChange.h"
#include "gui/GuiManager.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EndOfGame.h"
#include "scenario/EventActions.h"
#include "scenario/EventManager.h"
#include "scenario/SaveGame.h"
#include "net/GameServer.h"
#include "screens/GameView.h"

bool RightMouseButtonDown = false;

namespace {
constexpr int kKeyF6 = 64, kKeyF7 = 65, kKeyB = 48, kKeyAltLeft = 56, kKeyAltRight = 184;
}  // namespace

// STUB: the game view's input handling replaces these; until then input is only traced, Enter
// and Space reach the events, F6 quick-saves, F7 quick-loads and Alt+B stops or restarts the
// briefing.
void HandleGameKey(int code, int down) {
  StubTrace("HandleGameKey %02X %d", code, down);
  GameView& view = theGameView();
  if (code == kKeyAltLeft) view.altLeft = down ? 0x80 : 0;
  if (code == kKeyAltRight) view.altRight = down ? 0x80 : 0;
  if (!down) return;
  if (CheatMissionEnd(code, down)) return;
  if (code == 28) EventManager::OnEnterPressed();
  if (code == 57) EventManager::OnSpacePressed();
  if (code == kKeyF6 && theGameState == GS_InGame && !theGameServer().NetworkGameActive)
    SaveWithClockStopped("save\\quicksave");
  if (code == kKeyF7 && theGameState >= GS_MainMenu && theGameState <= GS_InGame) LoadGame("save\\quicksave");
  if (code == kKeyB && theGameState == GS_InGame && view.IsAltHeld()) {
    if (BriefingPlayer::IsActive()) BriefingPlayer::Stop();
    else BriefingPlayer::Start();
  }
}
// The interface sees every event first; what a window used does not reach the world.
void HandleGameMouseMove(int x, int y, int dx, int dy) {
  theGuiManager().OnMouseMove(x, y);
  StubTrace("HandleGameMouseMove %d %d %d %d", x, y, dx, dy);
}
void HandleGameMouseWheel(float notches) {
  if (theGuiManager().OnMouseWheel(notches)) return;
  // A tutorial may lock the world's mouse inputs; the interface still takes them.
  if (!theInputLocks().MouseInputAllowed(kMouseBitWheel)) return;
  StubTrace("HandleGameMouseWheel %.1f", static_cast<double>(notches));
}
void HandleGameMouseButton(int button, int down) {
  if (button == 1) RightMouseButtonDown = down != 0;
  if (theGuiManager().OnMouseButton(button, down)) return;
  if (button >= 0 && button <= 2 && !theInputLocks().MouseInputAllowed(button)) return;
  StubTrace("HandleGameMouseButton %d %d", button, down);
}
void HandleGameDoubleClick(int button) { StubTrace("HandleGameDoubleClick %d", button); }
void LogTypedChar(int ch) {
  // Scripted runs may ask to see what the interface is offered; typed text is never logged
  // otherwise (it may be a chat line or a password).
  static const bool echo = std::getenv("KORVANE_ECHO_CHARS") && !std::strcmp(std::getenv("KORVANE_ECHO_CHARS"), "1");
  if (echo) std::fprintf(stderr, "GuiManager::OnChar %d\n", ch);
  if (CheatKeyInput(ch)) return;
  if (theGuiManager().OnChar(ch)) return;
  StubTrace("LogTypedChar %d", ch);
}
