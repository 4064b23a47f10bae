// The game view's keys: the key-state table by game state, the Escape cascade and the in-game
// menu, bookmarks, the network-save throttle, the close-up flight, shift-look, typed characters,
// self-destruct and the voice chat bar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/CallTrace.h"
#include "gui/GuiDialog.h"
#include "gui/GuiManager.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/app/App.h"
#include "render/CrRenderer.h"
#include "scenario/EventActions.h"
#include "scenario/EventManager.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/CameraFXClass.h"
#include "screens/GameInput.h"
#include "screens/GameKeys.h"
#include "screens/GameView.h"
#include "screens/MainMenu.h"
#include "screens/MenuCallbacks.h"
#include "screens/ScreenServices.h"
#include "screens/SmallRoutines.h"
#include "support/CountedOrder.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "services/TextDatabase.h"
#include "sound/VoiceChat.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitBase.h"
#include "units/UnitProjection.h"

namespace {

// Keyboard scan codes, which is what HandleGameKey takes, and not characters: Escape goes in here
// as 1, while a window that gets it as a typed character sees 27.
constexpr int kEsc = 1, kCtrl = 29, kAlt = 56, kShift = 42, kX = 45, kK = 37, kF10 = 68, kF12 = 88, kEnter = 28;

// The search may match only at position 0 of a line, so this counts the calls whose trace begins
// with the prefix. Arguments in the prefix narrow the count to calls made with those values. The
// log keeps growing, so a count covers everything since the last CallTraceClear.
int CallTraceCount(const std::string& prefix) {
  int n = 0;
  for (const std::string& line : CallTraceLog())
    if (line.rfind(prefix, 0) == 0) ++n;
  return n;
}

// The fake time in milliseconds: adding 2000 moves a running game clock on by 2.0 seconds.
uint64_t theNow = 0;
// While set, every look at the clock finds a second gone by.
bool theTicking = false;
// While ticking, the time is raised before it is returned, so two looks in a row are 1000 ms apart
// and no two clock readings agree unless the clock itself is stopped.
uint64_t Now() { return theTicking ? theNow += 1000 : theNow; }

// A window that takes every character offered to it.
struct Eater : GuiWidget {
  Eater() : GuiWidget(GuiRect{0, 0, 100, 100}) {}
  // Returning 1 tells the caller that the character was taken; the list keeps the order and number
  // of those that arrived.
  int OnChar(int key, int) override {
    keys.push_back(key);
    return 1;
  }
  std::vector<int> keys;
};

// The tests work on the program's global objects, so SetUp keeps copies of the view, the options
// and the screen size, and TearDown puts them back and resets the rest. A test that changes a
// global not named there has to restore it itself.
struct GameKeys : ::testing::Test {
  void SetUp() override {
    papp::SetTickSource(Now);
    SetClockOverride(-1.0f, -1.0f);
    // The tick source and this start value come before the two clock resets, so that both clocks
    // count from the fake time and not from the real one.
    theNow = 500000;
    ResetRealClock(0.0f);
    ResetGameClock(1.0f);
    savedView = theGameView();
    savedOptions = theGameOptions();
    theGameState = GS_InGame;
    theGameStateStruct().paused = 0;
    theCameraController() = CameraControllerState();
    theCameraGlide() = CameraGlide();
    std::fill(std::begin(theGameView().keyStates), std::end(theGameView().keyStates), 0);
    oldWidth = crR().screenWidth;
    oldHeight = crR().screenHeight;
    // The size fixes the screen centre at 400, 300, which the shift-look test expects the mouse to
    // jump to.
    crR().screenWidth = 800;
    crR().screenHeight = 600;
    // Several tests count on this place: the bookmark brings back x 100 and z 200, the close-up
    // flies back to x 100, and the shift-look target lies straight ahead of it along z.
    theGameView().SetCameraPosition(100.0f, 200.0f, 60.0f);
    CallTraceEnable(true);
    CallTraceClear();
  }
  void TearDown() override {
    // The capture, the windows and the HUD's pointers to them are dropped together, so that no
    // later test finds a window of this one.
    theGuiManager().ReleaseCapture();
    theGuiManager().RemoveAllWindows();
    theHud().ForgetAll();
    theMainMenu = nullptr;
    theMainMenuOpen = 0;
    // The selection and the pick results may point to entities on the stack of the test body,
    // which are gone by the time this runs.
    theViewInput().SelectedEntity = nullptr;
    thePickResults() = PickResults();
    theEventManager().SetMissionText(nullptr);
    theFrameRequests() = FrameRequests();
    theInputLocks() = InputLocks();
    theCameraController() = CameraControllerState();
    theCameraGlide() = CameraGlide();
    theCameraFX().ClearEffects();
    theCameraSlots().fill(CameraSlot());
    crR().screenWidth = oldWidth;
    crR().screenHeight = oldHeight;
    theGameView() = savedView;
    theGameOptions() = savedOptions;
    theGameState = GS_MainMenu;
    theGameStateStruct().paused = 0;
    SetGameClockSpeed(1.0f);
    papp::SetTickSource(nullptr);
    CallTraceEnable(false);
  }
  // A full key stroke. Tests that look at the state while a key is held, or that combine keys with
  // Ctrl, Alt or Shift, send the two halves themselves through HandleGameKey.
  void Press(int code) {
    HandleGameKey(code, 1);
    HandleGameKey(code, 0);
  }
  // A plain window of the HUD, added and shown.
  GuiWidget* Window() {
    auto* w = new GuiWidget(GuiRect{0, 0, 10, 10});
    theGuiManager().AddWindow(w);
    w->Show(true);
    return w;
  }
  testsupport::TempProgramDir dir;
  GameView savedView;
  GameOptions savedOptions;
  int oldWidth = 0, oldHeight = 0;
};

TEST_F(GameKeys, TheKeyStateTableIsNotWrittenOnEndScreensSlidesOrACreditsRelease) {
  struct Row {
    int state, down, code;
    bool written;
  } rows[] = {{GS_InGame, 1, 30, true},       {GS_MainMenu, 1, 30, true},   {GS_MissionWon, 1, 30, false},
              {GS_MissionLost, 1, 30, false}, {GS_ExitSlideshow, 1, 30, false},  {GS_Credits, 1, 30, true},
              {GS_Credits, 0, 30, false},     {GS_Statistics, 0, 30, true}};
  for (const Row& r : rows) {
    theGameState = r.state;
    // The entry starts as the opposite of what the event would write, so an untouched entry can be
    // told from a written one. For the release in the credits it starts at 1 and must still be 1
    // afterwards.
    theGameView().keyStates[r.code] = r.down ? 0 : 1;
    HandleGameKey(r.code, r.down);
    EXPECT_EQ(theGameView().keyStates[r.code] == (r.down ? 1 : 0), r.written) << r.state << " " << r.down;
  }
  // A key press during the exit slideshow can set quit, so the row for that state must not leave
  // it behind.
  theGameView().quit = false;
  // The end screens take Escape, pressed or released, as their continue.
  theGameState = GS_MissionWon;
  theViewInput().endScreenContinue = false;
  HandleGameKey(kEsc, 0);
  EXPECT_TRUE(theViewInput().endScreenContinue);
}

TEST_F(GameKeys, TheEscapeCascadeRemovesOneItemPerPress) {
  HudWindows& hud = theHud();
  theMainMenu = new GuiDialog(GuiRect{0, 0, 50, 50});
  theGameOptions().camera_fx = 1;
  // The effect only waits, and the fake time stands still in this test, so it is still running
  // when the cascade gets to it.
  dir.WriteFile("data/camfx/w.cfx", "wait { time 100; }");
  // Every item present at once; each Escape takes the first one still there.
  theEventManager().SetMissionText("target");
  theFrameRequests().attackCamera.pending = true;
  ShowKeyHelp();
  theViewInput().helpMode = true;
  theFrameRequests().autoMove = true;
  int ordersDeleted = 0;
  // The order adds to the counter when it is deleted, which tells a deleted order from one that
  // merely left the queue.
  theAutoMoveOrders().Push(new testsupport::CountedOrder(&ordersDeleted));
  Entity a, t;
  theCameraFX().StartEffect("w", &a, &t);
  hud.goalsWindow = Window();
  hud.minimap = Window();
  hud.chatBar = Window();
  theInputLocks().buttonsLocked = 1;
  // The entries stand in the order in which Escape must remove them, since the loop below compares
  // by position. The last one is the game state itself, which turns false when the in-game menu
  // opens.
  auto present = [&] {
    return std::vector<bool>{theEventManager().GetMissionText() != nullptr, theFrameRequests().attackCamera.pending,
                             KeyHelpPopup() && KeyHelpPopup()->IsShown(), theFrameRequests().autoMove,
                             CameraFXClass::IsActive(), hud.goalsWindow->IsShown(), hud.minimap->IsShown(),
                             hud.chatBar->IsShown(), theGameState == GS_InGame};
  };
  const size_t n = present().size();
  for (size_t step = 0; step < n; ++step) {
    Press(kEsc);
    // The lock is cleared without using up the press: the first Escape must also remove the
    // mission text.
    EXPECT_EQ(theInputLocks().buttonsLocked, 0);  // the locks go first
    // After step 2, for example, the first three entries must be gone and the other six still
    // there, so a press that removes two items or the wrong one fails.
    std::vector<bool> expected(n, true);
    for (size_t i = 0; i <= step; ++i) expected[i] = false;
    EXPECT_EQ(present(), expected) << "step " << step;
    // The help mode goes with the first press that reaches its step, and does not stop there.
    if (step >= 3) {
      EXPECT_FALSE(theViewInput().helpMode);
    }
  }
  EXPECT_EQ(theGameState, GS_MenuWeather);
  EXPECT_TRUE(theMainMenu->IsShown());
  // The pending orders that Escape called off are deleted, not only taken out of the queue.
  EXPECT_EQ(theAutoMoveOrders().GetCount(), 0);
  EXPECT_EQ(ordersDeleted, 1);
}

TEST_F(GameKeys, EscapeWhileADialogHoldsTheCaptureGoesToTheDialogAlone) {
  auto* eater = new Eater();
  theGuiManager().AddWindow(eater);
  eater->Show(true);
  theGuiManager().SetMousePos(50, 50);
  theGuiManager().SetCapture(eater);
  theEventManager().SetMissionText("target");
  Press(kEsc);
  // One entry, although Press also sends the release: only the press becomes a character. The
  // mission text is still set, so the cascade did not run as well.
  EXPECT_EQ(eater->keys, std::vector<int>{27});
  EXPECT_NE(theEventManager().GetMissionText(), nullptr);
}

TEST_F(GameKeys, TheMapClosesThenTheInGameMenuOpensAndItsReturnResumes) {
  HudWindows& hud = theHud();
  theMainMenu = new GuiDialog(GuiRect{0, 0, 50, 50});
  hud.minimap = Window();
  hud.compass = Window();
  hud.forecast = Window();
  Entity e;
  theViewInput().SelectedEntity = &e;
  Press(kEsc);
  EXPECT_FALSE(hud.minimap->IsShown());
  EXPECT_EQ(theGameState, GS_InGame);
  const float game0 = GetGameClock();
  Press(kEsc);
  EXPECT_EQ(theGameState, GS_MenuWeather);
  EXPECT_FALSE(hud.compass->IsShown());
  EXPECT_FALSE(hud.forecast->IsShown());
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
  EXPECT_TRUE(theGameStateStruct().paused);
  // Five seconds spent in the menu. The check at the end expects only the two seconds after
  // leaving it, so the game clock must not catch up on the pause.
  theNow += 5000;
  EXPECT_FLOAT_EQ(GetGameClock(), game0);  // stopped in single play
  theMainMenuOpen = 1;
  RegisterMainMenuCallbacks();
  const MenuCallbackEntry* leave = FindMenuCallback("leave_main");
  ASSERT_NE(leave, nullptr);
  leave->function(nullptr, nullptr);
  EXPECT_EQ(theGameState, GS_InGame);
  EXPECT_FALSE(theGameStateStruct().paused);
  EXPECT_TRUE(hud.compass->IsShown());
  EXPECT_TRUE(hud.forecast->IsShown());
  EXPECT_FALSE(hud.minimap->IsShown());  // closed by the first Escape, it stays closed
  theNow += 2000;
  EXPECT_NEAR(GetGameClock(), game0 + 2.0f, 1e-3f);
}

TEST_F(GameKeys, BookmarksComeBackWithTheHeightLimitedAgain) {
  GameView& v = theGameView();
  v.yaw = 1.0f;
  v.pitch = 0.4f;
  // Ctrl with F10 stores the camera in slot 1, and F10 alone brings it back. In between, the
  // camera and yaw are changed, so the checks cannot pass on values that never moved.
  HandleGameKey(kCtrl, 1);
  Press(kF10);
  HandleGameKey(kCtrl, 0);
  EXPECT_TRUE(theCameraSlots()[1].used);
  v.SetCameraPosition(500.0f, -300.0f, 200.0f);
  v.yaw = 2.0f;
  theCameraSlots()[1].height = 1000.0f;  // beyond the limit: restored within it
  Press(kF10);
  EXPECT_FLOAT_EQ(v.cameraX, 100.0f);
  EXPECT_FLOAT_EQ(v.cameraZ, 200.0f);
  EXPECT_FLOAT_EQ(v.GetCameraHeight(), 444.0f);
  EXPECT_FLOAT_EQ(v.yaw, 1.0f);
  EXPECT_FLOAT_EQ(v.pitch, 0.4f);
  // An empty slot changes nothing.
  Press(67 + 20);  // F11
  EXPECT_FLOAT_EQ(v.cameraX, 100.0f);
}

TEST_F(GameKeys, ANetworkSaveWithinThreeMinutesOnlyShowsTheWaitBox) {
  HandleGameKey(kAlt, 1);
  Press(kF12);
  EXPECT_EQ(CallTraceCount("GameServer::RequestNetSave"), 1);
  EXPECT_EQ(theGameState, GS_InGame);  // the single-play stand-in returns at once
  theNow += 60000;
  Press(kF12);
  EXPECT_EQ(CallTraceCount("GameServer::RequestNetSave"), 1);
  // Each message box overwrites the result, so the last one in the window list decides.
  bool boxShown = false;
  for (int i = 0; i < theGuiManager().WindowCount(); ++i)
    if (auto* box = dynamic_cast<GuiMessageBox*>(theGuiManager().GetWindow(i)))
      boxShown = box->IsShown() && std::string(box->GetText()) == theTextDatabase().GetText("ni_wait");
  EXPECT_TRUE(boxShown);
  // A window with the capture gets the keys first, so it is released to let the next F12 reach the
  // game view.
  theGuiManager().ReleaseCapture();
  // This is more than three minutes after the refused press too, so the save must go through
  // whichever of the two presses the wait is counted from.
  theNow += 180001;
  Press(kF12);
  EXPECT_EQ(CallTraceCount("GameServer::RequestNetSave"), 2);
  HandleGameKey(kAlt, 0);
}

TEST_F(GameKeys, TheCloseUpEndsInAnInfantryHeadOrBehindAVehicle) {
  UnitTemplate tmpl;
  tmpl.projection = std::make_unique<UnitProjection>();
  tmpl.projection->width = 6;
  tmpl.projection->height = 3;
  Entity e;
  e.tmpl = &tmpl;
  // The y of the entity's props is the world's z: the rows expect the flight to end around z 400,
  // with the world's y as the height.
  e.props.x = 300, e.props.y = 400, e.props.direction = 2;  // facing +z
  theViewInput().SelectedEntity = &e;
  CloseUpFlight& f = theCameraController().closeUp;
  // The end height starts from the projection's height of 3: 0.32 below it for types 7 and 44,
  // right at the unit, and 0.84 above it for type 26. There the camera stops 5 behind the unit at
  // z 395, or with Ctrl 5 in front at z 405.
  struct Row {
    int type;
    bool ctrl;
    float x, y, z;
  } rows[] = {{7, false, 300.0f, 3.0f - 0.32f, 400.0f}, {44, true, 300.0f, 3.0f - 0.32f, 400.0f},
              {26, false, 300.0f, 3.0f + 0.84f, 400.0f - 5.0f}, {26, true, 300.0f, 3.0f + 0.84f, 400.0f + 5.0f}};
  for (const Row& r : rows) {
    tmpl.type_id = r.type;
    // f refers to the controller's own flight, so this clears the flight left by the row before.
    f = CloseUpFlight();
    if (r.ctrl) HandleGameKey(kCtrl, 1);
    HandleGameKey(kX, 1);
    // Sent in every row, held or not. The end point was already chosen when X went down, so
    // letting go of Ctrl here does not change it.
    HandleGameKey(kCtrl, 0);
    EXPECT_EQ(f.state, 1);
    EXPECT_NEAR(f.end.x, r.x, 1e-3f) << r.type << r.ctrl;
    EXPECT_NEAR(f.end.y, r.y, 1e-3f) << r.type << r.ctrl;
    EXPECT_NEAR(f.end.z, r.z, 1e-3f) << r.type << r.ctrl;
    EXPECT_FLOAT_EQ(f.endTime - f.startTime, CloseUpDuration(f.start, f.end));
    HandleGameKey(kX, 0);
    EXPECT_EQ(f.state, 2);
    EXPECT_FLOAT_EQ(f.end.x, 100.0f);  // back to the saved camera
  }
}

TEST_F(GameKeys, ShiftLookAimsAndCentresFromZeroAndGoesToFiveFromTwo) {
  PickResults& pick = thePickResults();
  pick.CursorGroundValid = true;
  pick.CursorGround = Vec3{100.0f, 0.0f, 300.0f};
  theCameraController().ZoomState = 0;
  // Off the centre on purpose, so that the jump to 400 shows.
  theGameView().mouseX = 10;
  HandleGameKey(kShift, 1);
  HandleGameKey(kShift, 0);
  EXPECT_EQ(theCameraController().ZoomState, 1);
  // From the camera at x 100, z 200 to the ground point at x 100, z 300 the direction is 0 in x
  // and +100 in z, which is yaw 0.
  EXPECT_NEAR(theGameView().yaw, 0.0f, 1e-4f);  // straight along +z
  EXPECT_EQ(theGameView().mouseX, 400);
  EXPECT_EQ(theGameView().mouseY, 300);
  theCameraController().ZoomState = 2;
  HandleGameKey(kShift, 1);
  EXPECT_EQ(theCameraController().ZoomState, 5);
  theCameraController().ZoomState = 0;
}

TEST_F(GameKeys, TypedCharactersAreLoggedAndEnterTypesANewLine) {
  testsupport::LogCapture log;
  LogTypedChar(0x41);
  LogTypedChar(0x20AC);
  HandleGameKey(kEnter, 1);
  EXPECT_NE(log.text.find("OnChar: 41 \n"), std::string::npos);
  EXPECT_NE(log.text.find("OnChar: 20ac (unicode)\n"), std::string::npos);
  // The code is logged in hexadecimal, so "a" is 10, the line feed, and not the letter or a
  // carriage return.
  EXPECT_NE(log.text.find("OnChar: a \n"), std::string::npos);
}

// Rows of the key table that act without a selection: the option toggles, the computer players'
// fast step and the quick save (in single play only, written while the game clock stands).
TEST_F(GameKeys, TheKeyTableRows) {
  const int kF = 33, kN = 49, kF4 = 62, kF6 = 64;
  // The fixture does not save these two globals, so they are put back at the end of the test.
  const bool labels = ShowUnitLabels, fast = AiFastForward;
  // The bars option leaves a marker file in this folder, which has to exist before the first F.
  std::filesystem::create_directories(dir.path() + "/save/config");
  // Reads the second number of the save's game_time line, the game clock; the first is the real
  // clock. Without the file or the line it gives -1, which no check here accepts.
  auto savedClock = [&] {
    float real = -1.0f, game = -1.0f;
    const std::string text = dir.ReadFile("save/quicksave/game_data.def");
    const size_t at = text.find("game_time ");
    if (at != std::string::npos) std::sscanf(text.c_str() + at, "game_time %f %f", &real, &game);
    return game;
  };
  // The order of the rows matters: the second F undoes the first, and F6 in a network game comes
  // before the real quick save, while there is no quicksave folder yet.
  struct Row {
    const char* what;
    int code;
    bool network;
    std::function<void()> check;
  } rows[] = {
      {"F: bars only under the mouse", kF, false,
       [&] {
         EXPECT_EQ(theGameOptions().unit_bars, 2);
         EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/config/unit_bars"));
       }},
      {"F again: bars everywhere", kF, false,
       [&] {
         EXPECT_EQ(theGameOptions().unit_bars, 0);
         EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save/config/unit_bars"));
       }},
      {"N: unit labels", kN, false, [&] { EXPECT_NE(ShowUnitLabels, labels); }},
      {"F4: the computer players' fast step", kF4, false,
       [&] {
         EXPECT_NE(AiFastForward, fast);
         const std::vector<std::string> lines = theMessageLines().Lines();
         ASSERT_FALSE(lines.empty());
         EXPECT_EQ(lines.back(), theTextDatabase().GetText(AiFastForward ? "i_taiacc_on" : "i_taiacc_off"));
       }},
      {"F6 in a network game: nothing", kF6, true,
       [&] {
         EXPECT_EQ(CallTraceCount("SaveGame"), 0);
         EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save/quicksave"));
       }},
      {"F6: the quick save", kF6, false,
       [&] {
         EXPECT_EQ(CallTraceCount("SaveGame save\\quicksave 0 0"), 1);
         // The clock stood from before the save until after it: the saved time is where it
         // goes on from, though seconds passed meanwhile.
         EXPECT_NEAR(savedClock(), GetGameClock(), 1e-3f);
         theNow += 2000;
         EXPECT_NEAR(GetGameClock(), savedClock() + 2.0f, 1e-3f);  // and it runs again
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CallTraceClear();
    theGameServer().NetworkGameActive = r.network ? 1 : 0;
    // Ticking covers only the key press. If the game clock ran during the save, the saved time and
    // the clock afterwards would differ by whole seconds; the checks themselves run with the time
    // under control again.
    theTicking = true;
    Press(r.code);
    theTicking = false;
    theGameServer().NetworkGameActive = 0;
    r.check();
  }
  ShowUnitLabels = labels;
  AiFastForward = fast;
}

TEST_F(GameKeys, CtrlKOnAHoveredOwnUnitSelfDestructs) {
  struct OwnUnit : UnitBase {};
  OwnUnit u;
  // The unit belongs to the local player, which makes it one that Ctrl+K may destroy.
  u.props.owner = thePlayerTable().local_player;
  u.props.id = 0x1234;
  thePickResults().HoverEntity = &u;
  Press(kK);
  EXPECT_EQ(u.props.flags & 0x80000000u, 0u);  // without Ctrl nothing
  HandleGameKey(kCtrl, 1);
  Press(kK);
  HandleGameKey(kCtrl, 0);
  EXPECT_NE(u.props.flags & 0x80000000u, 0u);
  // The call carries the unit's id as eight hexadecimal digits, so 0x1234 appears as 00001234.
  EXPECT_EQ(CallTraceCount("GameServer::ChangeEntityParam 00001234 28 0"), 1);
  // The unit is on this function's stack and goes before TearDown runs, so the pointer is cleared
  // here.
  thePickResults().HoverEntity = nullptr;
}

TEST_F(GameKeys, MShowsTheVoiceBarOnlyInARunningSessionWhoseVoiceChatStarted) {
  constexpr int kM = 50;
  HudWindows& hud = theHud();
  GameServer& server = theGameServer();
  hud.voiceChatBar = Window();
  hud.chatBar = Window();
  server.NetworkGameActive = 1;
  server.voiceOff = 0;
  const struct {
    const char* name;
    bool started;
    int phase;
    bool chatUp;
    bool shown;
  } rows[] = {
      {"voice chat did not start (no microphone)", false, 2, false, false},
      {"voice chat runs", true, 2, false, true},
      {"the chat bar is up", true, 2, true, false},
      {"the connection is interrupted", true, 1, false, false},
  };
  for (const auto& r : rows) {
    // Set directly, so the test needs neither a microphone nor a real voice session.
    VoiceChat::initialised = r.started;
    server.SessionPhase = r.phase;
    // The bar is hidden again before each row, as the row before may have left it open and M has
    // to start from the same state.
    hud.voiceChatBar->Show(false);
    hud.chatBar->Show(r.chatUp);
    Press(kM);
    EXPECT_EQ(hud.voiceChatBar->IsShown(), r.shown) << r.name;
  }
  // TearDown does not touch the voice chat or the server, so their values are put back here for
  // the tests that follow.
  VoiceChat::initialised = false;
  server.NetworkGameActive = 0;
  server.SessionPhase = 0;
  server.voiceOff = 1;
}

}  // namespace
