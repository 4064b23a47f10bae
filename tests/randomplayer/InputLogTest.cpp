// The random drivers' shared pieces: the input log (written as it happens, the pass count kept in
// place, read back into the programs of a run), the verdict on a watched child's end and the judge
// of the results the game shows.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "support/InputLog.h"
#include "support/ResultJudge.h"
#include "support/RunSupervisor.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A mission with its terrain and one isle of the players.
MissionLook Mission(const char* name, const char* isleDir) {
  MissionLook l;
  l.present = true;
  l.mission = name;
  l.isles = 1;
  l.isleDirs = isleDir;
  return l;
}

}  // namespace

TEST(InputLog, WritesAsItGoesAndReadsBackIntoPrograms) {
  TempProgramDir dir;
  const std::string path = dir.path() + "/input.log";
  {
    InputLogWriter w;
    ASSERT_TRUE(w.Open(path, false));
    w.Comment("widget click");
    w.Write({"down", {0, 10, 20}, ""});
    for (int i = 0; i < 12; ++i) w.Pass();
    // What a child that dies now leaves behind is complete up to its last pass.
    EXPECT_EQ(ReadAll(path), "# widget click\ndown 0 10 20\npass        12\n");
    w.Write({"exit", {}, ""});
    w.Pass();
  }
  {
    // A new program of the same run appends.
    InputLogWriter w;
    ASSERT_TRUE(w.Open(path, true));
    w.Write({"key", {64, 1}, ""});
  }
  std::vector<InputLine> lines;
  std::string why;
  ASSERT_TRUE(ReadInputLog(path, &lines, &why)) << why;
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2].verb, "pass");
  EXPECT_EQ(lines[2].Arg(0), 12);
  const auto programs = SplitPrograms(lines);
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0].back().verb, "exit");
  EXPECT_EQ(FormatInputLine(programs[1][1]), "key 64 1");

  for (const char* bad : {"down 0 x 2", "Down 1", "pass 99999999999", "12 3"}) {
    EXPECT_FALSE(ParseInputLog(bad, &lines, &why)) << bad;
    EXPECT_NE(why.find("line 1"), std::string::npos) << why;
  }
}

TEST(InputLog, TheSameSeedGivesTheSameDraws) {
  InputRandom a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const int x = a.Below(1000);
    EXPECT_EQ(x, b.Below(1000));
    differs = differs || x != c.Below(1000);
    const int y = a.Between(-3, 3);
    b.Between(-3, 3);
    c.Next();
    EXPECT_TRUE(y >= -3 && y <= 3);
  }
  EXPECT_TRUE(differs);
}

// The child's end as the parent judges it: its output is searched for reports whatever its code.
// A hang stays a hang whatever the abort makes the child print (its handler's stack, a sanitizer's
// report of the abort), so that a replay fails the same way; a child that does not end on the
// abort is killed after its time for it. A report printed before the hang still wins.
TEST(RunSupervisor, JudgesTheChildsEnd) {
  TempProgramDir dir;
  struct Case {
    const char* script;
    Verdict::Kind kind;
    const char* reason;     // a part of the reason
    const char* stack = "";  // a part of a hang's stack
  } cases[] = {
      {"exit 0", Verdict::Kind::Clean, ""},
      {"exit 75", Verdict::Kind::Restart, ""},
      {"exit 76", Verdict::Kind::UnexpectedExit, "no input"},
      {"echo 'random player: wrong result: a FATAL line in the log: FATAL: x' >&2; exit 79", Verdict::Kind::WrongResult,
       "a FATAL line in the log: FATAL: x"},
      {"exit 3", Verdict::Kind::Crash, "exit code 3"},
      {"kill -SEGV $$", Verdict::Kind::Crash, "signal 11"},
      {"echo '==1==ERROR: AddressSanitizer: heap-use-after-free on address' >&2; exit 0", Verdict::Kind::Sanitizer,
       "heap-use-after-free"},
      {"echo 'Game/x.cpp:10:5: runtime error: signed integer overflow' >&2; exit 1", Verdict::Kind::Sanitizer,
       "runtime error"},
      {"echo \"korvc: a.cpp:3: f: Assertion \\`x' failed.\" >&2; kill -ABRT $$", Verdict::Kind::Assertion, "Assertion"},
      {"echo 'double free or corruption (!prev)' >&2; sleep 60", Verdict::Kind::Crash, "double free"},
      // No beacon and no frame: the start-up bound ends it.
      {"sleep 60", Verdict::Kind::Hang, "no frame for 1 s"},
      {"trap 'echo \"random player: fatal signal; stack:\" >&2; echo \"./korvc(_ZN9GameFrame3RunEv+0x1c)[0x55d0]\" >&2; "
       "echo \"./korvc(+0x1234)[0x55e0]\" >&2; exit 134' ABRT; while :; do sleep 0.1; done",
       Verdict::Kind::Hang, "no frame for 1 s", "GameFrame::Run() +0x1c"},
      {"trap 'echo \"==7==ERROR: AddressSanitizer: ABRT on unknown address\" >&2; "
       "echo \"    #0 0x7f in poll sys.c:3\" >&2; echo \"    #1 0x55 in main main.cpp:9\" >&2; echo >&2; "
       "echo \"    #0 0x99 in other thread.c:1\" >&2; exit 1' ABRT; while :; do sleep 0.1; done",
       Verdict::Kind::Hang, "no frame for 1 s", "#1 0x55 in main main.cpp:9"},
      {"trap '' ABRT; while :; do sleep 0.1; done", Verdict::Kind::Hang, "killed 1 s after the abort", ""},
      {"echo 'double free or corruption (!prev)' >&2; trap '' ABRT; while :; do sleep 0.1; done", Verdict::Kind::Crash,
       "then no frame", ""},
  };
  for (const Case& c : cases) {
    ChildRun run;
    run.argv = {"/bin/sh", "-c", c.script};
    run.stderrPath = dir.path() + "/out.txt";
    run.beaconPath = dir.path() + "/beacon";
    run.startSeconds = 1;
    run.abortSeconds = 1;
    const Verdict v = RunChild(run);
    EXPECT_EQ(VerdictName(v.kind), std::string(VerdictName(c.kind))) << c.script;
    EXPECT_NE(v.reason.find(c.reason), std::string::npos) << c.script << ": " << v.reason;
    EXPECT_NE(v.stack.find(c.stack), std::string::npos) << c.script << ": " << v.stack;
    EXPECT_EQ(v.stack.find("other thread"), std::string::npos) << v.stack;
  }
}

// The shrinker keeps a failure of the same kind, and of a wrong result the same what.
TEST(RunSupervisor, AFailureReplaysAsTheSameWhenItsKindAndWhatAgree) {
  Verdict a, b;
  a.kind = b.kind = Verdict::Kind::WrongResult;
  a.reason = "a load differs from its save: save\\save0001 was saved as m1 (163 entities)";
  b.reason = "a load differs from its save: save\\quicksave was saved as m2 (80 entities)";
  EXPECT_EQ(FailureKey(a), FailureKey(b));
  b.reason = "a FATAL line in the log: FATAL: cannot read weather params";
  EXPECT_NE(FailureKey(a), FailureKey(b));
  a.kind = Verdict::Kind::Hang;
  b.kind = Verdict::Kind::Crash;
  EXPECT_NE(FailureKey(a), FailureKey(b));
}

// The wrong results a player sees without knowing the game.
TEST(ResultJudge, FailsOnWhatAPlayerCanSeeIsWrong) {
  MissionLook m1 = Mission("m1", "data\\scenarios\\_isles_\\kalos");
  m1.entities = 163;
  {
    ResultJudge j;
    j.OnLogLine("LoadMission: m1 start");
    j.OnLogLine("\tGrid::Grid: done\r");
    EXPECT_FALSE(j.failed());
    j.OnLogLine("Map m1 has invalid res file");
    EXPECT_EQ(j.wrong(), "an invalid res file in the log: Map m1 has invalid res file");
    j.OnLogLine("FATAL: cannot read weather params (x)");
    EXPECT_EQ(j.wrong(), "an invalid res file in the log: Map m1 has invalid res file") << "the first one stays";
  }
  {
    ResultJudge j;
    j.OnLogLine("## FATAL: memguard_post_new: buffer overflow");
    EXPECT_EQ(j.wrong().rfind("a FATAL line in the log: ", 0), 0u) << j.wrong();
  }
  {
    // The game shows its marker in place of a text it has no line for.
    ResultJudge j;
    j.OnLogLine("Missing key: \"sm_building\"\n");
    EXPECT_EQ(j.wrong(), "a missing text: Missing key: \"sm_building\"");
  }
  struct Case {
    const char* name;
    int savedEntities;  // -1: not known at the save
    int loadedEntities, loadedIsles;
    const char* loadedDirs;
    bool sameSaveElsewhere;  // save0004 holds the same save, with the loaded count
    const char* wrong;       // the start of the verdict, "" when none
  } cases[] = {
      {"the same again", 163, 163, 1, "data\\scenarios\\_isles_\\kalos", false, ""},
      {"entities lost", 163, 97, 1, "data\\scenarios\\_isles_\\kalos", false, "a load differs from its save: save\\save0003"},
      {"another isle", -1, 163, 1, "data\\scenarios\\_isles_\\other", false, "a load differs from its save"},
      {"no isle", 163, 97, 0, "", false, "a mission started without its isle"},
      {"count not known at the save", -1, 150, 1, "data\\scenarios\\_isles_\\kalos", false, ""},
      {"another slot holds what came back", 163, 150, 1, "data\\scenarios\\_isles_\\kalos", true, ""},
  };
  for (const Case& c : cases) {
    ResultJudge j;
    MissionLook saved = m1;
    saved.entities = c.savedEntities;
    j.OnSave("save\\Save0003", saved);
    saved.entities = c.loadedEntities;
    if (c.sameSaveElsewhere) j.OnSave("save\\save0004", saved);
    j.OnLoadFrom({"save\\save0003", "save\\save0004"});
    MissionLook loaded = m1;
    loaded.entities = c.loadedEntities;
    loaded.isles = c.loadedIsles;
    loaded.isleDirs = c.loadedDirs;
    j.OnMissionLoaded(loaded, true);
    EXPECT_EQ(j.wrong().rfind(c.wrong, 0), 0u) << c.name << ": " << j.wrong();
    EXPECT_EQ(j.failed(), *c.wrong != 0) << c.name;
  }
  {
    // A save of three tanks and two drones, loaded back as `byKind` with `entities` in all: what
    // the judge finds wrong.
    auto judgeLoad = [&](std::map<std::string, int> byKind, int entities) {
      ResultJudge j;
      MissionLook saved = m1;
      saved.byKind = {{"0 tank", 3}, {"1 drone", 2}};
      j.OnSave("save\\quicksave", saved);
      j.OnLoadFrom({"save\\quicksave"});
      MissionLook loaded = saved;
      loaded.entities = entities;
      loaded.byKind = std::move(byKind);
      j.OnMissionLoaded(loaded, true);
      return j.wrong();
    };
    // A load unlike its save names what it has more or less of.
    std::string wrong = judgeLoad({{"0 tank", 2}, {"1 drone", 6}}, 166);
    EXPECT_NE(wrong.find("; the load has -1 0 tank, +4 1 drone"), std::string::npos) << wrong;
    // The same total, but the last object came back as another kind.
    wrong = judgeLoad({{"0 tank", 3}, {"1 drone", 1}, {"1 tank", 1}}, m1.entities);
    EXPECT_EQ(wrong.rfind("a load differs from its save: save\\quicksave", 0), 0u) << wrong;
    EXPECT_NE(wrong.find("the load has -1 1 drone, +1 1 tank"), std::string::npos) << wrong;
  }
  {
    // A fresh start is judged for its isle only; another slot's load is not compared with this one.
    ResultJudge j;
    j.OnSave("save\\save0001", m1);
    MissionLook other = m1;
    other.entities = 10;
    j.OnMissionLoaded(other, false);
    j.OnLoadFrom({"save\\save0002"});
    j.OnMissionLoaded(other, true);
    EXPECT_FALSE(j.failed()) << j.wrong();
    EXPECT_EQ(j.comparedLoads(), 0);
    j.OnTurnAway("m2", ResultJudge::kTurnAwayLimit - 1.0f);
    EXPECT_FALSE(j.failed());
    j.OnTurnAway("m2", ResultJudge::kTurnAwayLimit + 1.0f);
    EXPECT_EQ(j.wrong().rfind("the turn did not come back: ", 0), 0u) << j.wrong();
  }
}

// A load is compared with its save by what a player sees: each object's kind, place and health
// (paired by id, else by look), the stocks and the turn; what the save could not know, or an
// object whose destruction had begun, is left out.
TEST(ResultJudge, ALoadIsComparedByWhatAPlayerSees) {
  MissionLook saved = Mission("m1", "data\\isles\\demo");
  saved.objectsKnown = true;
  saved.objects = {{7, {"0 BHQ", 1200, 3400, 1000}}, {9, {"1 tank", 500, 600, 80}}, {0xa0000001, {"10 dc_water", 576, 928, 100}}};
  saved.stocks = {{0, {100.0f, 50.0f}}, {1, {10.0f, 0.0f}}};
  saved.turn = 3;
  saved.turnAlliance = 0;
  struct Case {
    const char* name;
    std::function<void(MissionLook* save, MissionLook* load)> change;
    const char* wrong;  // a part of the verdict, "" when none
  } cases[] = {
      {"the same again", [](MissionLook*, MissionLook*) {}, ""},
      {"a building back at health 1", [](MissionLook*, MissionLook* l) { l->objects[7].health = 1; },
       "object 00000007: 0 BHQ at 1200 3400, health 1000, loaded as 0 BHQ at 1200 3400, health 1"},
      {"a unit elsewhere", [](MissionLook*, MissionLook* l) { l->objects[9].x = 508; }, "loaded as 1 tank at 508 600"},
      {"a unit of another owner", [](MissionLook*, MissionLook* l) { l->objects[9].kind = "0 tank"; }, "loaded as 0 tank"},
      {"a unit gone", [](MissionLook*, MissionLook* l) { l->objects.erase(9); }, "1 x 1 tank at 500 600, health 80 lost"},
      {"the isle's helper read again under a new id",
       [](MissionLook*, MissionLook* l) { l->objects[0xa0000004] = l->objects.extract(0xa0000001).mapped(); }, ""},
      {"made anew elsewhere",
       [](MissionLook*, MissionLook* l) {
         l->objects[0xa0000004] = l->objects.extract(0xa0000001).mapped();
         l->objects[0xa0000004].y = 0;
       },
       "1 x 10 dc_water at 576 0, health 100 more; 1 x 10 dc_water at 576 928, health 100 lost"},
      {"a unit whose destruction had begun at the save",
       [](MissionLook* s, MissionLook* l) {
         s->objects[9].dying = true;
         l->objects.erase(9);
       },
       ""},
      {"a unit that moved while the save was made",
       [](MissionLook* s, MissionLook* l) {
         s->objects.erase(9);
         s->unsure.insert(9);
         l->objects[9].x = 0;
       },
       ""},
      {"objects not known at the save (the autosave)",
       [](MissionLook* s, MissionLook* l) {
         s->objectsKnown = false;
         s->objects.clear();
         l->objects.erase(7);
       },
       ""},
      {"stocks a player reads the same", [](MissionLook*, MissionLook* l) { l->stocks[0][0] = 99.7f; }, ""},
      {"stocks lost", [](MissionLook*, MissionLook* l) { l->stocks[1][0] = 0.0f; },
       "player 1's stocks 10 0, loaded as 0 0"},
      {"stocks not known at the save", [](MissionLook* s, MissionLook* l) {
         s->stocks.erase(1);
         l->stocks[1][0] = 0.0f;
       }, ""},
      {"the turn back by one", [](MissionLook*, MissionLook* l) { l->turn = 2; },
       "turn 3 of alliance 0, loaded as turn 2 of alliance 0"},
      {"the other side's turn", [](MissionLook*, MissionLook* l) { l->turnAlliance = 1; }, "loaded as turn 3 of alliance 1"},
      {"the turn not known at the save", [](MissionLook* s, MissionLook* l) {
         s->turn = s->turnAlliance = -1;
         l->turn = 2;
       }, ""},
  };
  for (const Case& c : cases) {
    MissionLook save = saved, load = saved;
    c.change(&save, &load);
    ResultJudge j;
    j.OnSave("save\\quicksave", save);
    j.OnLoadFrom({"save\\quicksave"});
    j.OnMissionLoaded(load, true);
    EXPECT_EQ(j.comparedLoads(), 1) << c.name;
    if (!*c.wrong) {
      EXPECT_FALSE(j.failed()) << c.name << ": " << j.wrong();
      continue;
    }
    EXPECT_EQ(j.wrong().rfind("a load differs from its save: save\\quicksave was saved as m1", 0), 0u) << c.name << ": " << j.wrong();
    EXPECT_NE(j.wrong().find(c.wrong), std::string::npos) << c.name << ": " << j.wrong();
  }
}

// A running mission whose clock stands or whose picture stays the same is frozen; one that the pause
// key does not resume stays paused. A pause, the menu or the briefing stops both on purpose.
TEST(ResultJudge, AFrozenOrStuckPausedMissionIsWrong) {
  constexpr int kTick = 40;
  // passes of the tick, the clock going on by step each, a picture read every fourth pass.
  auto play = [](ResultJudge& j, int passes, float* clock, float step, bool running, uint64_t (*picture)(int)) {
    for (int i = 0; i < passes && !j.failed(); ++i) {
      *clock += step;
      const uint64_t hash = picture(i);
      j.OnMissionPass("m1", running, *clock, kTick, i % 4 == 0 ? &hash : nullptr);
    }
  };
  auto changing = [](int i) { return static_cast<uint64_t>(i); };
  auto still = [](int) { return uint64_t{7}; };
  const int overClock = ResultJudge::kStillClockMs / kTick + 2, overPicture = ResultJudge::kStillPictureMs / kTick + 2;
  {
    ResultJudge j;
    float clock = 10.0f;
    play(j, 4 * overPicture, &clock, 0.04f, true, changing);
    // Paused or in the menu: the clock stands and the picture stays, as long as the player likes.
    play(j, 4 * overPicture, &clock, 0.0f, false, still);
    // Resumed: the stretch starts again.
    play(j, overClock - 4, &clock, 0.0f, true, changing);
    play(j, 1, &clock, 0.04f, true, changing);
    play(j, overPicture - 8, &clock, 0.04f, true, still);
    EXPECT_FALSE(j.failed()) << j.wrong();
    play(j, 8, &clock, 0.04f, true, still);
    EXPECT_EQ(j.wrong().rfind("the picture stood still: the same frame for 60 s of play in m1", 0), 0u) << j.wrong();
  }
  {
    ResultJudge j;
    float clock = 10.0f;
    play(j, overClock, &clock, 0.0f, true, changing);
    EXPECT_EQ(j.wrong(), "the game clock stopped: it stood at 10.0 s for 10 s of play in m1, which ran unpaused");
  }
  {
    ResultJudge j;
    for (int i = 0; i < 3; ++i) {
      for (int k = 1; k < ResultJudge::kStuckResumeKeys; ++k) j.OnResumeKey("m1", false);
      j.OnResumeKey("m1", true);
    }
    EXPECT_FALSE(j.failed()) << j.wrong();
    for (int k = 0; k < ResultJudge::kStuckResumeKeys; ++k) j.OnResumeKey("m2", false);
    EXPECT_EQ(j.wrong(), "the game stays paused: " + std::to_string(ResultJudge::kStuckResumeKeys) +
                             " presses in a row of the pause key did not resume m2");
  }
}

// A save that this run wrote and the game then refuses to load is wrong; a slot the run did not
// write (left from before, or emptied since) may be refused.
TEST(ResultJudge, ARefusedLoadOfASaveOfThisRunIsWrong) {
  const MissionLook m2 = Mission("m2", "data\\scenarios\\_isles_\\kalos");
  const std::string refused[] = {
      "LoadGame: the mission of save\\quicksave cannot start (data\\scenarios\\demo_old\\m2 is missing), nothing loaded",
      "LoadGame: save\\Quicksave holds no usable generic_data, nothing loaded",
      "LoadGame: cannot copy save\\quicksave into save\\work, nothing loaded",
  };
  for (const std::string& line : refused) {
    ResultJudge j;
    j.OnLogLine(line);
    EXPECT_FALSE(j.failed()) << "no save of this run: " << line;
    j.OnSave("save\\save0001", m2);
    j.OnLogLine(line);
    EXPECT_FALSE(j.failed()) << "another slot: " << line;
    j.OnSave("save\\quicksave", MissionLook{});  // what it holds not known
    j.OnLogLine("LoadGame: save\\quicksave is loaded");
    EXPECT_FALSE(j.failed());
    j.OnLogLine(line);
    EXPECT_EQ(j.wrong(), "a save of this run does not load: " + line);
  }
  ResultJudge j;
  j.OnSave("save\\autosave1", m2);
  j.OnSlotEmptied("save\\autosave1");
  j.OnLogLine("LoadGame: save\\autosave1 holds no usable generic_data, nothing loaded");
  EXPECT_FALSE(j.failed()) << j.wrong();
}

// A button whose clicks bring nothing about, several in a row, is stuck, though the other buttons
// answer between them (a dead Load among working paths); one that answers now and then is not.
TEST(ResultJudge, AButtonThatAnswersNoClickIsStuck) {
  const std::string load = "menu click: \"Load\" for a list", single = "menu click: \"Single player\" for \"demo\"";
  {
    ResultJudge j;
    for (int i = 0; i < 3; ++i) {
      for (int k = 1; k < ResultJudge::kStuckMenuClicks; ++k) j.OnMenuClick(single, false);
      j.OnMenuClick(single, true);
    }
    EXPECT_FALSE(j.failed()) << j.wrong();
  }
  ResultJudge j;
  for (int path = 0; path < ResultJudge::kStuckMenuClicks; ++path) {
    EXPECT_FALSE(j.failed()) << j.wrong();
    j.OnMenuClick(single, true);
    j.OnMenuClick(load, false);
    j.OnMenuClick("menu click: \"demo\" for leaving the menu", true);
  }
  EXPECT_EQ(j.wrong(), "a stuck menu: " + std::to_string(ResultJudge::kStuckMenuClicks) +
                           " clicks in a row brought nothing about: " + load);
}

// A load's slot is the one whose files save\work holds: the first frame's autosave and a quick save
// in the same second share their title and generic_data, not their player files.
TEST(ResultJudge, TheLoadedSlotIsTheOneSaveWorkIsACopyOf) {
  TempProgramDir dir;
  const std::string title = "Skirmish on the demo isle {g}{q22}{p}00:00", generic = "multi\nskirmish\n0.000000\n0\n-1";
  for (const char* slot : {"quicksave", "autosave1", "work"}) {
    dir.WriteFile(std::string("save/") + slot + "/name", title);
    dir.WriteFile(std::string("save/") + slot + "/generic_data", generic);
  }
  dir.WriteFile("save/quicksave/multi.p01", "object2 \"creator\" 0x10000194 {}");
  dir.WriteFile("save/autosave1/multi.p01", "");
  dir.WriteFile("save/save0001/name", title);  // no generic_data: not what work holds
  const std::vector<std::string> slots = {"quicksave", "autosave1", "save0001", "save0002"};
  const std::string save = dir.path() + "/save";

  dir.WriteFile("save/work/multi.p01", "");
  EXPECT_EQ(SlotsHoldingWork(save, slots), std::vector<std::string>{"autosave1"});
  dir.WriteFile("save/work/multi.p01", "object2 \"creator\" 0x10000194 {}");
  EXPECT_EQ(SlotsHoldingWork(save, slots), std::vector<std::string>{"quicksave"});
  // The same save in two slots: both.
  dir.WriteFile("save/save0002/name", title);
  dir.WriteFile("save/save0002/generic_data", generic);
  dir.WriteFile("save/save0002/multi.p01", "object2 \"creator\" 0x10000194 {}");
  EXPECT_EQ(SlotsHoldingWork(save, slots), (std::vector<std::string>{"quicksave", "save0002"}));
  // A file of work that no slot holds: none.
  dir.WriteFile("save/work/no_isle.p00", "");
  EXPECT_TRUE(SlotsHoldingWork(save, slots).empty());
}

// The beacon tells the frames as they come and keeps the last picture.
TEST(RunSupervisor, TheBeaconCountsFramesAndKeepsThePicture) {
  TempProgramDir dir;
  const std::string path = dir.path() + "/beacon";
  FrameBeacon b;
  ASSERT_TRUE(b.Create(path, 4, 2));
  BeaconState s;
  ASSERT_TRUE(ReadBeacon(path, &s, true));
  EXPECT_EQ(s.frames, 0u);
  EXPECT_TRUE(s.pixels.empty());
  const uint32_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  b.Frame(px);
  b.Frame(nullptr);
  ASSERT_TRUE(ReadBeacon(path, &s, true));
  EXPECT_EQ(s.frames, 2u);
  ASSERT_EQ(s.pixels.size(), 8u);
  EXPECT_EQ(s.pixels[7], 8u);
}
