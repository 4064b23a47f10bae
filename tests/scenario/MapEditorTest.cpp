// The map editor object of the game: its state file "state.bin", mode names, round brush and
// reset, and the saved game's "savegame.ini".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "buildings/TubesNet.h"
#include "core/RunFrame.h"
#include "editor/MapEditor.h"
#include "net/GameServer.h"
#include "platform/fs/Fs.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveGameIni.h"
#include "scenario/ScenarioList.h"
#include "screens/GameView.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"

namespace {

// The members are listed turn before tilt, while the state file stores tilt before turn, so brace
// initialisers follow this struct and StateBytes does the swap. Here y is the absolute height and
// above the height over the surface.
struct Camera {
  float x, y, z, turn, tilt, above;
};

// The height above the surface lives outside the view, in the view globals, and is set last so
// that the caller's value is the one that stands.
void PutCamera(const Camera& c) {
  GameView& v = theGameView();
  v.PlaceCamera(Vec3{c.x, c.y, c.z});
  v.yaw = c.turn;
  v.pitch = c.tilt;
  theViewGlobals().cameraHeightAboveSurface = c.above;
}

// Exact comparison is intended: the file holds raw floats, so a round trip must bring back the
// same values with no tolerance.
void ExpectCamera(const Camera& c, const char* what) {
  const GameView& v = theGameView();
  EXPECT_EQ(v.cameraX, c.x) << what;
  EXPECT_EQ(v.cameraAbsHeight, c.y) << what;
  EXPECT_EQ(v.cameraZ, c.z) << what;
  EXPECT_EQ(v.yaw, c.turn) << what;
  EXPECT_EQ(v.pitch, c.tilt) << what;
  EXPECT_EQ(theViewGlobals().cameraHeightAboveSurface, c.above) << what;
}

float F32At(const std::string& bytes, size_t at) {
  float f;
  std::memcpy(&f, bytes.data() + at, 4);  // the test machine is little-endian like the file
  return f;
}

// Builds the 32-byte file by hand, so the loading tests do not depend on SaveStateFile. The eight
// floats sit at offsets 0 x, 4 height, 8 z, 12 tilt, 16 turn, 20 zero, 24 day time and 28 height
// above the surface.
std::string StateBytes(const Camera& c, float day) {
  const float v[8] = {c.x, c.y, c.z, c.tilt, c.turn, 0.0f, day, c.above};
  return std::string(reinterpret_cast<const char*>(v), sizeof v);
}

// Every field differs from its counterpart in kOther, so a value that was not restored, or went
// into the wrong field, shows up in ExpectCamera.
const Camera kSaved{-1234.5f, 650.25f, 987.125f, 5.75f, -0.625f, 212.5f};
const Camera kOther{1.0f, 2.0f, 3.0f, 0.5f, 0.25f, 40.0f};

class MapEditorState : public ::testing::Test {
 protected:
  void SetUp() override {
    theMissionLoader().missionDir = "data\\scenarios\\c\\m";
    pfs::MakeDir("save");
    pfs::MakeDir("save\\work");
  }
  // The loader, the clock and the view are globals that outlive the fixture. gtest runs this even
  // after a failed ASSERT, so the next test does not inherit this one's camera or mission
  // directory.
  void TearDown() override {
    SetClockOverride(-1.0f, -1.0f);
    theMissionLoader().missionDir.clear();
    PutCamera(Camera{0, 465.0f, 0, 0, 0, 465.0f});
  }
  testsupport::TempProgramDir dir;
  LogCapture log;
};

TEST_F(MapEditorState, StateFileRoundTripRestoresTheCameraExactly) {
  MapEditor& editor = theMapEditor();
  PutCamera(kSaved);
  editor.dayTime = 6000.5f;
  ASSERT_EQ(editor.SaveStateFile(), 0);

  const std::string bytes = dir.ReadFile("save/work/state.bin");
  // Must stop the test on failure: the reads below reach up to byte 31.
  ASSERT_EQ(bytes.size(), 32u);
  EXPECT_EQ(F32At(bytes, 0), kSaved.x);
  EXPECT_EQ(F32At(bytes, 12), kSaved.tilt);  // the second angle first
  EXPECT_EQ(F32At(bytes, 16), kSaved.turn);
  EXPECT_EQ(bytes.substr(20, 4), std::string(4, '\0'));
  EXPECT_EQ(F32At(bytes, 24), 6000.5f);
  EXPECT_EQ(F32At(bytes, 28), kSaved.above);

  // Everything saved is overwritten first, so the checks below can pass only through the load. The
  // clock is pinned to 77.5 because loading also stamps cameraChangeTime with the current time.
  PutCamera(kOther);
  editor.dayTime = 0.0f;
  SetClockOverride(77.5f, -1.0f);
  ASSERT_EQ(editor.LoadStateFile(), 0);
  ExpectCamera(kSaved, "loaded");
  EXPECT_EQ(editor.dayTime, 6000.5f);
  EXPECT_EQ(theGameView().cameraChangeTime, 77.5f);
}

// "save\work" wins over the mission's own file, which wins over the save output directory.
TEST_F(MapEditorState, StateFileSearchOrder) {
  // The three cameras share no position, so the one found after loading tells which file was read.
  const Camera work{10, 20, 30, 1, 2, 3}, mission{40, 50, 60, 4, 5, 6}, output{70, 80, 90, 7, 8, 9};
  // Each row removes the winner of the row before. A null camera stands for no file at all: the
  // load returns -1 and kOther stays in place.
  struct Case {
    bool inWork, inMission, inOutput;
    const Camera* expected;
  } const cases[] = {
      {true, true, true, &work},
      {false, true, true, &mission},
      {false, false, true, &output},
      {false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    // A new program directory for each row, so a file written for an earlier row cannot be found
    // by a later one.
    testsupport::TempProgramDir fresh;
    TubesNet::SetOutputDirectory("save\\out");
    if (c.inWork) fresh.WriteFile("save/work/state.bin", StateBytes(work, 1.0f));
    if (c.inMission) fresh.WriteFile("data/scenarios/c/m/state.bin", StateBytes(mission, 1.0f));
    if (c.inOutput) fresh.WriteFile("save/out/state.bin", StateBytes(output, 1.0f));
    PutCamera(kOther);
    const int result = theMapEditor().LoadStateFile();
    TubesNet::SetOutputDirectory("");
    EXPECT_EQ(result, c.expected ? 0 : -1);
    ExpectCamera(c.expected ? *c.expected : kOther, c.expected ? "found" : "none");
  }
}

// A short or broken file is refused and the camera stays where the mission start put it.
TEST_F(MapEditorState, BrokenStateFileKeepsTheCamera) {
  const std::string good = StateBytes(kSaved, 9.0f);
  std::string nan = good;
  const float bad = std::numeric_limits<float>::quiet_NaN();
  // Offset 4 is the camera height.
  std::memcpy(&nan[4], &bad, 4);
  std::string inf = good;
  const float huge = std::numeric_limits<float>::infinity();
  // Offset 24 is the day time, stored after the position and both angles. This row therefore shows
  // that the camera is not applied before the later values have been checked.
  std::memcpy(&inf[24], &huge, 4);
  struct Case {
    const char* what;
    std::string bytes;
    const char* logged;
  } const cases[] = {
      {"empty", "", "holds 0 of 32 bytes"},
      {"31 bytes", good.substr(0, 31), "holds 31 of 32 bytes"},
      {"NaN height", nan, "not finite"},
      {"infinite day time", inf, "not finite"},
  };
  MapEditor& editor = theMapEditor();
  for (const Case& c : cases) {
    dir.WriteFile("save/work/state.bin", c.bytes);
    PutCamera(kOther);
    editor.dayTime = 3.0f;
    // Two rows expect the same "not finite" text; without the reset the first one's message would
    // satisfy the second.
    log.Reset();
    EXPECT_EQ(editor.LoadStateFile(), -1) << c.what;
    ExpectCamera(kOther, c.what);
    EXPECT_EQ(editor.dayTime, 3.0f) << c.what;
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.what << ": " << log.Text();
  }
  // The zero word is not read: any value there loads.
  std::string word = good;
  word[20] = '\x7f';
  dir.WriteFile("save/work/state.bin", word);
  EXPECT_EQ(editor.LoadStateFile(), 0);
  ExpectCamera(kSaved, "word at 20 set");
}

TEST_F(MapEditorState, SaveStateFileFailureKeepsTheOldFile) {
  dir.WriteFile("save/work/state.bin", std::string("old"));
  // Writing a file inside state.bin.tmp turns that name into a directory, so the save cannot
  // create its temporary file there and fails before state.bin is replaced.
  dir.WriteFile("save/work/state.bin.tmp/x", std::string());
  EXPECT_EQ(theMapEditor().SaveStateFile(), -1);
  EXPECT_EQ(dir.ReadFile("save/work/state.bin"), "old");
  EXPECT_NE(log.Text().find("cannot write save\\work\\state.bin"), std::string::npos) << log.Text();
}

TEST(MapEditor, ModeNamesAndDefaultBrush) {
  MapEditor& editor = theMapEditor();
  // The editor is shared by the whole program, so the mode is put back after the names are
  // checked.
  const int saved = editor.mode;
  const std::pair<int, const char*> names[] = {
      {0, "Editor active"}, {9, "Terrain2 (Tile detail)"}, {13, "Resource (Iron)"}, {27, "Mission goals"}};
  for (const auto& [mode, name] : names) {
    editor.mode = mode;
    EXPECT_STREQ(editor.GetModeName(), name);
  }
  editor.mode = saved;

  // The default brush is the (11, 3) round brush: step 2, so rings of two cells per level.
  EXPECT_EQ(editor.brushName, "Default - 11x11");
  ASSERT_EQ(editor.brushWidth, 11);
  ASSERT_EQ(editor.brushHeight, 11);
  ASSERT_EQ(editor.brushMask.size(), 121u);
  // The mask is stored row by row with its centre at (5, 5). The size check above covers the
  // largest index, 10 * 11 + 10 = 120.
  auto at = [&](int row, int col) { return int(editor.brushMask[row * 11 + col]); };
  // The expected levels follow 3 - trunc(distance / 2). At (7, 7) the distance 2.83 gives 3 - 1 =
  // 2; at (10, 9) 6.4 gives 3 - 3 = 0.
  EXPECT_EQ(at(5, 5), 3);
  EXPECT_EQ(at(5, 6), 3);   // distance 1
  EXPECT_EQ(at(5, 7), 2);   // distance 2
  EXPECT_EQ(at(7, 7), 2);   // 2.83
  EXPECT_EQ(at(5, 9), 1);   // 4
  EXPECT_EQ(at(5, 10), 1);  // 5: trunc(2.5)
  EXPECT_EQ(at(8, 9), 1);   // 5
  EXPECT_EQ(at(10, 9), 0);  // 6.4
  // The corners lie 7.07 from the centre, and trunc(3.53) = 3 leaves nothing of the 3 levels.
  for (auto [r, c] : {std::pair{0, 0}, {0, 10}, {10, 0}, {10, 10}}) EXPECT_EQ(at(r, c), 0);
  // Symmetric about the centre.
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 11; ++c) ASSERT_EQ(at(r, c), at(10 - r, 10 - c)) << r << "," << c;

  EXPECT_EQ(editor.ironSet.name, "Iron Set");
  // Entry names carry the index padded to four digits, so entry 15 ends in 0015.
  EXPECT_EQ(editor.ironSet.entries[15], "iron_0015");
  EXPECT_EQ(editor.aldiniumSet.entries[0], "aldinium_0000");
}

// Two steps are checked: ReleaseMissionResources clears the mode, preview, undo ring and
// selection, and after UnloadMission the editor is no longer active.
TEST(MapEditor, FreeingAMissionResetsTheEditor) {
  testsupport::TempProgramDir dir;
  MapEditor& editor = theMapEditor();
  Entity* fakeSelection = reinterpret_cast<Entity*>(&editor);  // only compared, never used
  editor.mode = 12;
  editor.previewTime = 8.0f;
  // The slot owns its buffer, so the release has to empty the slot itself as well as zero the
  // position and count.
  editor.undoRing[3].reset(new uint8_t[4]);
  editor.undoPos = 3;
  editor.undoCount = 4;
  theViewInput().SelectedEntity = fakeSelection;
  theMapEditorActive = 1;
  ReleaseMissionResources();
  EXPECT_EQ(editor.mode, 0);
  EXPECT_EQ(editor.previewTime, -1.0f);
  EXPECT_EQ(editor.undoRing[3], nullptr);
  EXPECT_EQ(editor.undoPos, 0);
  EXPECT_EQ(editor.undoCount, 0);
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
  UnloadMission(true);
  EXPECT_EQ(theMapEditorActive, 0);
}

// ---- savegame.ini ----

class SaveGameIni : public ::testing::Test {
 protected:
  void SetUp() override {
    pfs::MakeDir("save");
    pfs::MakeDir("save\\work");
    theScenarioList().push_back(ScenarioInfo{"demo", "", 0});
    // Points at the entry inside the list, not at a copy, which is why TearDown clears this
    // pointer before it frees the list.
    theCurrentScenario() = &theScenarioList().back();
    theMissionLoader().currentMission = "m1";
  }
  void TearDown() override {
    theCurrentScenario() = nullptr;
    FreeScenarioList();
    theMissionLoader().currentMission.clear();
    GameServer& s = theGameServer();
    s.NetworkGameActive = 0;
    s.combatMode = s.techLevel = s.lobbyTurnMinutes = 0;
    theGameOptions().mpGameSpeed = 0;
    // The unit limit goes back to -1, not 0; -1 is also what a single-player save writes for it.
    theGameOptions().MPUnitLimit = -1;
  }
  testsupport::TempProgramDir dir;
  LogCapture log;
};

TEST_F(SaveGameIni, SinglePlayerIgnoresTheNetworkSettings) {
  // Left over from a network game: a single-player save writes its own fixed values.
  GameServer& s = theGameServer();
  // Each leftover differs from the value expected in the file, for example 40 against -1 for the
  // unit limit, so one that leaks through is seen.
  s.combatMode = 2;
  s.techLevel = 2;
  s.lobbyTurnMinutes = 5;
  theGameOptions().mpGameSpeed = 2;
  theGameOptions().MPUnitLimit = 40;
  ASSERT_EQ(WriteSaveGameIni(), 0);
  EXPECT_EQ(dir.ReadFile("save/work/savegame.ini"),
            "[KORVC]\nsetName=demo\nmapName=m1\ncombatMode=0\ntechLevel=0\nmaxPlayers=1\n"
            "gameSpeed=0\nunitLimit=-1\nturnTime=0\n");
}

TEST_F(SaveGameIni, NetworkGameWritesTheSessionSettings) {
  GameServer& s = theGameServer();
  s.NetworkGameActive = 1;
  // Combat mode is not written as it stands: 2 becomes 1, while 1 and 0 both become 0. The other
  // settings pass through unchanged, and maxPlayers stays 1 even in a network game.
  const struct {
    int combat, expectedCombat;
  } modes[] = {{2, 1}, {1, 0}, {0, 0}};
  for (const auto& m : modes) {
    s.combatMode = m.combat;
    s.techLevel = 1;
    s.lobbyTurnMinutes = 3;
    theGameOptions().mpGameSpeed = 2;
    theGameOptions().MPUnitLimit = 40;
    ASSERT_EQ(WriteSaveGameIni(), 0);
    // From the second row on, this also shows that a new save replaces the existing file
    // completely.
    EXPECT_EQ(dir.ReadFile("save/work/savegame.ini"),
              testsupport::Format("[KORVC]\nsetName=demo\nmapName=m1\ncombatMode=%d\ntechLevel=1\n"
                                  "maxPlayers=1\ngameSpeed=2\nunitLimit=40\nturnTime=3\n",
                                  m.expectedCombat));
  }
}

TEST_F(SaveGameIni, AFailedWriteIsAnErrorAndKeepsTheOldFile) {
  dir.WriteFile("save/work/savegame.ini", std::string("old"));
  // As with the state file, a directory in the temporary file's place makes the write fail while
  // the old file is still whole.
  dir.WriteFile("save/work/savegame.ini.tmp/x", std::string());
  EXPECT_EQ(WriteSaveGameIni(), -1);
  EXPECT_EQ(dir.ReadFile("save/work/savegame.ini"), "old");
  EXPECT_NE(log.Text().find("WriteSaveGameIni: cannot write"), std::string::npos) << log.Text();
}

}  // namespace
