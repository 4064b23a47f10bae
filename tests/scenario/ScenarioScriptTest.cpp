// The campaign script: its list and node tree, conditions, the interpreter and the position file.
#include <gtest/gtest.h>

#include "gui/GuiManager.h"
#include "screens/MainMenu.h"

#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/CallTrace.h"
#include "platform/registry/Registry.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/ScenarioList.h"
#include "screens/ScreenServices.h"
#include "services/GameRandom.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"

namespace {

// Writes a scenario def into a temporary program directory, loads the list and runs the script
// until it waits at a play or reaches its end. What happened is read from the scenario strings,
// the captured log and the call trace. A script goes through Load, which rebuilds the list, then
// Run, which selects from that list by name, so Run needs a Load before it. List, cursor, stack
// and strings are global state shared with the interpreter, which is why each test starts and ends
// with a reset. The later tests write that state to a position file and resume from it.
struct ScenarioScript : ::testing::Test {
  testsupport::TempProgramDir dir;
  LogCapture log;

  void SetUp() override {
    // The files only serve to make their directories exist: one for the registry, one for the
    // position files.
    dir.WriteFile("registry/keep", "");
    dir.WriteFile("save/work/keep", "");
    // The smallest main menu, for the way back at the script's end.
    dir.WriteFile("data/game/def", "menu \"main_menu\" { x_size 1024; y_size 1024; enter_cb \"enter_main\"; }\n");
    preg::SetRegistryDir(dir.path() + "/registry");
    CallTraceEnable(true);
    CallTraceClear();
  }
  void TearDown() override {
    FreeScenarioList();
    preg::SetRegistryDir("");
    CallTraceEnable(false);
    CallTraceClear();
    theGameState = GS_MainMenu;
    // A script that reaches its end opens the main menu, so the window, the pointer to it and the
    // open flag must all be reset or the next test would start with a menu showing.
    theGuiManager().RemoveAllWindows();
    theMainMenu = nullptr;
    theMainMenuOpen = 0;
  }
  // Scenario "c" with the body given; the list is read again.
  ScenarioInfo* Load(const std::string& body) {
    dir.WriteFile("data/scenarios/c/def", "scenario \"c\" {\n" + body + "\n}\n");
    LoadScenarioList("data\\scenarios");
    // The pointer leads into the list itself, so it is good only until the next Load. Without an
    // entry named "c" the result is null.
    for (ScenarioInfo& s : theScenarioList())
      if (s.name == "c") return &s;
    return nullptr;
  }
  // Selects "c" with the flags set and runs it until it waits or ends.
  void Run(const std::vector<std::string>& flags) {
    // Strings left by an earlier case could satisfy a condition of this one, so they go first. The
    // flags are set before the first command runs, because the conditions read them.
    ClearScenarioState();
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after
    // Run still execute.
    ASSERT_EQ(SelectScenario("c", false), 0);
    for (const std::string& f : flags) SetScenarioString(f.c_str());
    RunScenarioScript();
  }
  // Counts whole lines that are equal, not lines that contain the text.
  static int Traced(const std::string& line) {
    int n = 0;
    for (const std::string& l : CallTraceLog()) n += l == line;
    return n;
  }
  // Depth 2 gives cond "a" { cond "a" { set "deep"; } } and then a play at the top level. With "a"
  // set every level opens, and the play holds the script so that "deep" can still be read.
  std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "cond \"a\" {\n";
    s += "set \"deep\";\n";
    for (int i = 0; i < depth; ++i) s += "}\n";
    return s + "play \"stop\";";
  }
};

// Strings side by side must all be set, or() needs one of them and not() inverts. The closing play
// matters: without it the script would run to its end, which empties the strings, and "ran" would
// be lost.
TEST_F(ScenarioScript, ConditionsChooseTheBody) {
  const struct {
    const char* cond;
    std::vector<std::string> flags;
    bool runs;
  } cases[] = {
      {"\"a\" \"b\"", {"a", "b"}, true},  {"\"a\" \"b\"", {"a"}, false},   {"\"a\" \"b\"", {}, false},
      {"or(\"a\", \"b\")", {"b"}, true},  {"or(\"a\", \"b\")", {}, false}, {"not(\"a\")", {}, true},
      {"not(\"a\")", {"a"}, false},       {"rnd(0)", {}, false},           {"rnd(1)", {}, true},
      {"\"a\" not(\"b\") 7 , ", {"a"}, true},  // stray numbers and commas are skipped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cond);
    ASSERT_NE(Load(std::string("cond ") + c.cond + " { set \"ran\"; }\nplay \"stop\";")->script, nullptr);
    Run(c.flags);
    EXPECT_EQ(IsScenarioString("ran"), c.runs);
    EXPECT_EQ(theGameState, GS_Cutscene);  // waiting at the last play
  }
}

TEST_F(ScenarioScript, RndHoldsWithItsProbabilityOverEveryDraw) {
  // rand() reaches 32767 within a cycle: rnd(1) must hold for it too.
  korv::srand(1);
  const ConditionChain always{ConditionItem{ConditionItem::kRnd, {}, 1.0f}};
  const ConditionChain never{ConditionItem{ConditionItem::kRnd, {}, 0.0f}};
  int failures = 0, hits = 0;
  // With 32768 possible values, 100000 draws give each about three turns on average, so a
  // comparison that fails only at the highest value shows up here.
  for (int i = 0; i < 100000; ++i) failures += !EvaluateCondition(always);
  for (int i = 0; i < 1000; ++i) hits += EvaluateCondition(never);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(hits, 0);
  // A chain without items holds.
  EXPECT_TRUE(EvaluateCondition(ConditionChain{}));
}

// The default stands first in the text on purpose: with only "b" set it must still lose to the
// later case. With both flags set the first matching case wins, so "ca" is set and "cb" is not.
TEST_F(ScenarioScript, SwitchTriesEveryCaseBeforeTheDefault) {
  ASSERT_NE(Load("switch {\n default { set \"d\"; }\n case \"a\" { set \"ca\"; }\n case \"b\" { set \"cb\"; }\n}\n"
                 "play \"stop\";")
                ->script,
            nullptr);
  const struct {
    std::vector<std::string> flags;
    const char* taken;
  } cases[] = {{{"b"}, "cb"}, {{"a", "b"}, "ca"}, {{}, "d"}};
  for (const auto& c : cases) {
    Run(c.flags);
    // All three strings are checked, so a second body run by mistake fails the test as well.
    for (const char* f : {"ca", "cb", "d"}) EXPECT_EQ(IsScenarioString(f), std::string(f) == c.taken) << f;
  }
}

TEST_F(ScenarioScript, TheEndOfTheScriptReturnsToTheMainMenu) {
  ASSERT_NE(Load("set \"x\";\ncond \"x\" { set \"y\"; }")->script, nullptr);
  // Starting from another state makes the change to GS_MainMenu visible.
  theGameState = GS_InGame;
  Run({});
  EXPECT_EQ(theGameState, GS_MainMenu);
  EXPECT_EQ(theMainMenuOpen, 1);  // the main menu is shown
  EXPECT_EQ(Traced("UnloadMission 1"), 2);  // the selection's and the end's
  EXPECT_FALSE(theScriptRunning());
  EXPECT_EQ(theCurrentScenario(), nullptr);
  EXPECT_TRUE(theScenarioStrings().empty());
}

TEST_F(ScenarioScript, EmptySetOnlyLogs) {
  // The play keeps the script from its end, where the strings are emptied anyway and a stored
  // empty one would go unnoticed.
  ASSERT_NE(Load("set \"\";\nplay \"stop\";")->script, nullptr);
  Run({});
  EXPECT_EQ(log.Count("SetScenarioString: empty string\n"), 1);
  EXPECT_TRUE(theScenarioStrings().empty());
}

// A refused play does not wait either: the script goes straight on through the map and the skin to
// "after" and stops at the last play. Each refused name logs one line, hence three.
TEST_F(ScenarioScript, NamesThatBecomePathsMustBePlain) {
  ASSERT_NE(Load("play \"..\\\\x\";\nmap \"a/b\";\nset_skin \"..\";\nset \"after\";\nplay \"stop\";")->script, nullptr);
  Run({});
  EXPECT_EQ(log.Count("is not a plain name, skipped\n"), 3) << log.Text();
  EXPECT_TRUE(IsScenarioString("after"));
  EXPECT_EQ(log.Count("OpenVideo: cannot open data\\cutscenes\\stop.bik\n"), 1);
  // The log alone would not show that the commands were dropped, so the trace must hold neither
  // call.
  for (const std::string& l : CallTraceLog()) {
    EXPECT_EQ(l.find("StartMission"), std::string::npos) << l;
    EXPECT_EQ(l.find("ApplySkin"), std::string::npos) << l;
  }
}

// Entering a body puts one cursor on the script stack, which holds 16. The parser therefore
// refuses 17 levels outright, and 16 levels must parse and also run down to the innermost set.
TEST_F(ScenarioScript, NestingIsBoundedByTheStack) {
  ScenarioInfo* s = Load(Nested(17));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->script, nullptr);
  EXPECT_EQ(log.Count("blocks nest deeper than 16\n"), 1) << log.Text();
  EXPECT_EQ(log.Count("Scenario c has no script\n"), 1);
  ASSERT_NE(Load(Nested(16))->script, nullptr);
  Run({"a"});
  EXPECT_TRUE(IsScenarioString("deep"));
}

TEST_F(ScenarioScript, BrokenBlocksLeaveNoScript) {
  const struct {
    const char* body;
    const char* line;
  } cases[] = {
      {"cond \"a\" { }", "ERROR at 3:1 cond has invalid block\n"},
      {"cond or(\"a\" { set \"x\"; }", "cond has invalid condition\n"},
      {"cond { set \"x\"; }", "cond has invalid condition\n"},
      {"switch { case \"a\" { } }", "case block must contain body and condition\n"},
      {"switch { case { set \"x\"; } }", "case block must contain body and condition\n"},
      {"switch { default { } default { } }", "Switch block can contain only one default block\n"},
      {"case \"a\" { set \"x\"; }", "Parser exited with lexical error: "},
      {"set \"x\"", "Parser exited with syntax error: token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Each message is expected exactly once, so the lines of the case before must go.
    log.Reset();
    ScenarioInfo* s = Load(std::string("set \"ok\";\n") + c.body);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->script, nullptr);
    EXPECT_EQ(log.Count(c.line), 1) << log.Text();
  }
  // A switch of a default without body is fine; so is an empty script, which only logs.
  EXPECT_NE(Load("switch { default { } }")->script, nullptr);
  log.Reset();
  EXPECT_EQ(Load("")->script, nullptr);
  EXPECT_EQ(log.Count("Zero block or condition found\n"), 1);
}

// Five directories give three entries, as _ISLES_ is left out and the one for "c" is never written
// here. The order is by final name and byte value, capitals first: Beta, Zed, alpha.
TEST_F(ScenarioScript, ListIsSortedAndNamedByTheScripts) {
  dir.WriteFile("data/scenarios/zed/def", "scenario \"Zed\" { set \"a\"; }\n");
  // The later icon_texture replaces the earlier one, both its name and its number.
  dir.WriteFile("data/scenarios/zed/res",
                "resource {\n icon_texture \"one.tga\" 1;\n icon_texture \"two.tga\" 2;\n}\n");
  // Two scenario blocks are one too many: the entry stays, under its directory's name and without
  // a script.
  dir.WriteFile("data/scenarios/Beta/def", "scenario \"x\" { } scenario \"y\" { }\n");
  dir.WriteFile("data/scenarios/alpha/def", "scenario \"..\\\\up\" { set \"a\"; }\n");
  dir.WriteFile("data/scenarios/_ISLES_/def", "scenario \"i\" { set \"a\"; }\n");
  LoadScenarioList("data\\scenarios");
  const std::vector<ScenarioInfo>& list = theScenarioList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Beta");
  EXPECT_EQ(list[0].script, nullptr);
  EXPECT_EQ(list[1].name, "Zed");
  EXPECT_EQ(list[1].icon_texture, "two.tga");
  EXPECT_EQ(list[1].icon_number, 2);
  EXPECT_NE(list[1].script, nullptr);
  EXPECT_EQ(list[2].name, "alpha");  // a name that would leave the directory is not taken
  EXPECT_EQ(log.Count("def file has invalid block count: 2\n"), 1);
  EXPECT_EQ(log.Count("Loading resources from file data\\scenarios\\zed\\res ... OK\n"), 1) << log.Text();
  // The lookup ignores case, and the current scenario is the list's own element, not a copy.
  EXPECT_EQ(SelectScenario("ZED", false), 0);
  EXPECT_EQ(theCurrentScenario(), &theScenarioList()[1]);
  EXPECT_EQ(SelectScenario("none", false), -1);
}

// A position file stores cursors as numbers: a command's place in the text, counting those inside
// bodies. One past the last command stands for a null cursor.
constexpr const char* kPositionScript =
    "set \"s\";\n"         // 0
    "cond \"s\" {\n"       // 1
    "  play \"one\";\n"    // 2
    "  play \"two\";\n"    // 3
    "}\n"
    "play \"three\";";     // 4; the end is 5

TEST_F(ScenarioScript, PositionFileResumesInsideABody) {
  ASSERT_NE(Load(kPositionScript)->script, nullptr);
  // Stops at play "one" with the cursor already on the command after it. Hence the file has
  // cur_command 3, stack 4 for where to go on after the body, and exec 0 because the script waits.
  Run({});
  ASSERT_EQ(log.Count("OpenVideo: cannot open data\\cutscenes\\one.bik\n"), 1);
  ASSERT_EQ(SaveScenarioState("save\\work\\scenario_pos"), 0);
  EXPECT_EQ(dir.ReadFile("save/work/scenario_pos"),
            "state {\n\tscenario \"c\";\n\tcur_command 3;\n\tstack 4\n;\n\texec 0;\n\tstrings \"s\";\n}");

  // Clearing first makes sure that what follows comes from the file and not from memory.
  ClearScenarioState();
  ASSERT_EQ(LoadScenarioState("save\\work\\scenario_pos"), 0);
  EXPECT_TRUE(IsScenarioString("s"));
  RunScenarioScript();
  EXPECT_EQ(log.Count("OpenVideo: cannot open data\\cutscenes\\two.bik\n"), 1);
  // The cursor is now at the end of the body: it reads back as the end.
  ASSERT_EQ(SaveScenarioState("save\\work\\scenario_pos"), 0);
  EXPECT_NE(dir.ReadFile("save/work/scenario_pos").find("cur_command 5;"), std::string::npos);
  ClearScenarioState();
  ASSERT_EQ(LoadScenarioState("save\\work\\scenario_pos"), 0);
  // A null cursor with depth 1 is the end of the body, not of the script: the next run takes 4
  // from the stack and plays "three".
  EXPECT_EQ(theScriptCursor(), nullptr);
  EXPECT_EQ(theScriptStack().depth, 1);
  RunScenarioScript();
  EXPECT_EQ(log.Count("OpenVideo: cannot open data\\cutscenes\\three.bik\n"), 1);
  // Now the cursor is null and the stack empty, so this run ends the script.
  RunScenarioScript();
  EXPECT_EQ(theGameState, GS_MainMenu);
}

// The results tell the refusals apart: -1 for a file that is missing or does not parse, -3 for
// more than one state block, -4 for a position that does not fit the tree.
TEST_F(ScenarioScript, PositionFilesOutsideTheTreeAreRefused) {
  ASSERT_NE(Load(kPositionScript)->script, nullptr);
  std::string deep = "state { scenario \"c\"; cur_command 0; stack";
  // Each 4 is a valid cursor, so only their number, 20 where 16 fit, can be the reason for the
  // refusal.
  for (int i = 0; i < 20; ++i) deep += " 4";
  deep += "; }";
  const struct {
    std::string text;
    int result;
  } cases[] = {
      {deep, -4},
      {"state { scenario \"c\"; cur_command 6; }", -4},
      {"state { scenario \"c\"; cur_command -1; }", -4},
      {"state { scenario \"c\"; stack 2 99; }", -4},
      {"state { cur_command 1; }", -4},  // no scenario: no tree
      {"state { } state { }", -3},
      {"state { scenario \"c\"; cur_command \"x\"; }", -1},
      {"state { exec 1; ", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Selecting puts the cursor on the first command, which is what the check after the refused
    // load compares with.
    ASSERT_EQ(SelectScenario("c", false), 0);
    SetScenarioString("kept");
    dir.WriteFile("save/work/scenario_pos", c.text);
    EXPECT_EQ(LoadScenarioState("save\\work\\scenario_pos"), c.result);
    EXPECT_TRUE(IsScenarioString("kept"));  // nothing changed
    EXPECT_EQ(theScriptCursor(), theCurrentScenario()->script.get());
  }
  EXPECT_EQ(LoadScenarioState("save\\work\\missing"), -1);
  // 16 saved cursors, a rounded number and a scenario named in another case are taken.
  std::string full = "state { scenario \"C\"; cur_command 2.6; stack";
  for (int i = 0; i < 16; ++i) full += " 5";
  full += "; exec 0.7; strings \"p\" \"q\"; }";
  dir.WriteFile("save/work/scenario_pos", full);
  ASSERT_EQ(LoadScenarioState("save\\work\\scenario_pos"), 0);
  // 2.6 is rounded to 3, the command that plays "two", and 0.7 to 1, so the script counts as
  // running. The 5s on the stack are end positions and valid.
  EXPECT_EQ(theScriptStack().depth, 16);
  EXPECT_EQ(theScriptCursor()->text, "two");
  EXPECT_TRUE(theScriptRunning());
  // The loaded strings replace the old ones: "kept" is gone.
  EXPECT_EQ(theScenarioStrings(), (std::vector<std::string>{"p", "q"}));

  // A full stack at a cond whose body would need one more cursor: the body is skipped.
  std::string atCond = "state { scenario \"c\"; cur_command 1; stack";
  for (int i = 0; i < 16; ++i) atCond += " 5";
  // "s" has to be set, or the condition itself would skip the body and the full stack would play
  // no part.
  atCond += "; strings \"s\"; }";
  dir.WriteFile("save/work/scenario_pos", atCond);
  ASSERT_EQ(LoadScenarioState("save\\work\\scenario_pos"), 0);
  RunScenarioScript();
  EXPECT_EQ(log.Count("script stack full, body skipped\n"), 1);
  EXPECT_EQ(log.Count("OpenVideo: cannot open data\\cutscenes\\one.bik\n"), 0);
  EXPECT_EQ(log.Count("OpenVideo: cannot open data\\cutscenes\\three.bik\n"), 1);
  // Nothing was pushed or taken off: the script went from the cond to play "three" in the same
  // chain and waits there.
  EXPECT_EQ(theScriptStack().depth, 16);
}

TEST_F(ScenarioScript, MissingCutsceneEndsAtTheFirstFrame) {
  ASSERT_NE(Load("play \"intro\";\nset \"after\";\nplay \"stop\";")->script, nullptr);
  Run({});
  EXPECT_EQ(theGameState, GS_Cutscene);
  EXPECT_EQ(log.Count("OpenVideo: cannot open data\\cutscenes\\intro.bik\n"), 1) << log.Text();
  // The script stays stopped although there is no video. Drawing the screen once only sets it
  // running again; the caller still has to run it.
  EXPECT_FALSE(theScriptRunning());
  DrawCutsceneScreen();
  EXPECT_TRUE(theScriptRunning());
  RunScenarioScript();
  EXPECT_TRUE(IsScenarioString("after"));
}

TEST_F(ScenarioScript, CutscenePathFallsBackToTheCdPath) {
  const char* key = "Software\\Harwick\\Korvane-TVC-VARiza";
  // Without a file in data and without a CDPath value the data path is returned all the same.
  EXPECT_EQ(CutscenePath("intro"), "data\\cutscenes\\intro.bik");
  ASSERT_TRUE(preg::CreateKey(preg::Root::LocalMachine, key));
  // The path comes out the same with or without the closing backslash.
  for (const char* cd : {"D:\\korvane\\", "D:\\korvane"}) {
    ASSERT_TRUE(preg::SetString(preg::Root::LocalMachine, key, "CDPath", cd));
    EXPECT_EQ(CutscenePath("intro"), "D:\\korvane\\cutscenes\\intro.bik") << cd;
  }
  // An overlong value is cut to 259 characters before the rest of the path is added.
  ASSERT_TRUE(preg::SetString(preg::Root::LocalMachine, key, "CDPath", std::string(400, 'x')));
  EXPECT_EQ(CutscenePath("intro"), std::string(259, 'x') + "\\cutscenes\\intro.bik");
  // CDPath is still set here, so this shows that a file in data wins over it.
  dir.WriteFile("data/cutscenes/intro.bik", "x");
  EXPECT_EQ(CutscenePath("intro"), "data\\cutscenes\\intro.bik");
}

}  // namespace
