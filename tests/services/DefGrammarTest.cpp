#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "services/DefFileParser.h"
#include "support/TestSupport.h"

namespace {

struct GrammarCase {
  void (DefFileParser::*select)();
  const char* sample;
  int blocks;
  int commands;
};

const GrammarCase kGrammars[] = {
    {&DefFileParser::UseScenarioScriptGrammar, "scenario_script.def", 5, 4},
    {&DefFileParser::UseScenarioResourceGrammar, "scenario_resource.def", 1, 1},
    {&DefFileParser::UseSavedObjectGrammar, "saved_object.def", 3, 61},
    {&DefFileParser::UseTemplateGrammar, "template.def", 1, 77},
    {&DefFileParser::UseCursorGrammar, "cursor.def", 1, 19},
    {&DefFileParser::UseMissionResourceGrammar, "mission_resource.def", 1, 68},
    {&DefFileParser::UseEventGrammar, "event.def", 3, 66},
    {&DefFileParser::UseSoundGrammar, "sound.def", 1, 2},
    {&DefFileParser::UseWeaponGrammar, "weapon.def", 1, 4},
    {&DefFileParser::UseMenuGrammar, "menu.def", 10, 41},
    {&DefFileParser::UseCameraFxGrammar, "camera_fx.def", 2, 8},
    {&DefFileParser::UseScriptStateGrammar, "script_state.def", 1, 5},
    {&DefFileParser::UseWeatherGrammar, "weather.def", 1, 7},
    {&DefFileParser::UseUserPathsGrammar, "user_paths.def", 3, 4},
};

std::string ReadFixture(const char* name) { return testsupport::FixtureText(std::string("defgrammar/") + name); }

// Collects keyword indexes; each block's commands must come in rising index order, as the
// samples list them.
void Walk(const DefBlock* block, std::multiset<int>* blocks, std::multiset<int>* commands) {
  blocks->insert(block->KeywordIndex());
  int last = -1;
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* item = block->GetItem(i);
    if (item->IsBlock()) {
      Walk(item->AsBlock(), blocks, commands);
      continue;
    }
    EXPECT_GT(item->KeywordIndex(), last) << item->Name();
    last = item->KeywordIndex();
    commands->insert(item->KeywordIndex());
  }
}

}  // namespace

// Every grammar reads a sample that uses each of its blocks and commands once, with the
// signature and parents the file format gives them.
TEST(DefGrammar, EveryGrammarParsesItsSample) {
  for (const GrammarCase& g : kGrammars) {
    SCOPED_TRACE(g.sample);
    const std::string text = ReadFixture(g.sample);
    ASSERT_FALSE(text.empty());
    DefFileParser p;
    (p.*g.select)();
    ASSERT_EQ(p.LoadText(text.data(), text.size()), 0) << p.GetErrorText();
    ASSERT_EQ(p.CheckStructure(), 0) << p.GetErrorText();
    EXPECT_EQ(static_cast<int>(p.GetGrammar()->blocks.size()), g.blocks);
    EXPECT_EQ(static_cast<int>(p.GetGrammar()->commands.size()), g.commands);
    std::multiset<int> blocks, commands;
    for (int i = 0; i < p.GetBlockCount(); ++i) Walk(p.GetBlock(i), &blocks, &commands);
    EXPECT_EQ(static_cast<int>(blocks.size()), g.blocks);
    EXPECT_EQ(static_cast<int>(commands.size()), g.commands);
    for (int i = 0; i < g.blocks; ++i) EXPECT_EQ(blocks.count(i), 1u) << "block " << i;
    for (int i = 0; i < g.commands; ++i) EXPECT_EQ(commands.count(i), 1u) << p.GetCommandName(i);
  }
}

TEST(DefGrammar, KeywordsKeepTheirFileSpellingAndIndex) {
  struct Case {
    DefGrammarId grammar;
    int index;
    const char* name;
  };
  const Case cases[] = {
      {kDefGrammarSavedObject, 6, "healh"},
      {kDefGrammarEvent, 21, "camera_foward"},
      {kDefGrammarMissionResource, 48, "initiliaze_game_data"},
      {kDefGrammarEvent, 39, "special_AI"},
      {kDefGrammarMenu, 32, "fi_svetla"},
      {kDefGrammarTemplate, 76, "camera_fx"},
      {kDefGrammarSavedObject, 60, "tube_data"},
      {kDefGrammarMissionResource, 66, "set_spawn_save"},
  };
  for (const Case& c : cases) {
    DefFileParser p;
    p.Use(c.grammar);
    EXPECT_STREQ(p.GetCommandName(c.index), c.name);
  }
  // Keyword case matters: "Special_AI" is a plain word.
  DefFileParser p;
  p.UseEventGrammar();
  EXPECT_EQ(p.LoadText("event { Special_AI \"a\" \"b\"; }", 29), -1);
  EXPECT_STREQ(p.GetErrorText(), "token STR line 1 col 9: Neither block nor command found into block");
}

TEST(DefGrammar, OneWordMeansDifferentThingsPerGrammar) {
  // "object" is a block of templates and saved objects; "time" a command of camera effects,
  // weather and events with different indexes; in the menu grammar "default" is a command.
  DefFileParser p;
  p.UseCameraFxGrammar();
  ASSERT_EQ(p.LoadText("wait { time 2; }", 16), 0);
  EXPECT_EQ(p.GetBlock(0)->GetItem(0)->KeywordIndex(), 7);
  p.UseWeatherGrammar();
  ASSERT_EQ(p.LoadText("weather { time 2; }", 19), 0);
  EXPECT_EQ(p.GetBlock(0)->GetItem(0)->KeywordIndex(), 0);
  p.UseMenuGrammar();
  ASSERT_EQ(p.LoadText("choose \"c\" { default \"x\"; }", 27), 0);
  EXPECT_EQ(p.GetBlock(0)->GetItem(0)->KeywordIndex(), 10);
  EXPECT_EQ(p.CheckStructure(), 0);
  // Selecting another grammar after the load leaves the tree's check to its own grammar.
  p.UseSoundGrammar();
  EXPECT_EQ(p.CheckStructure(), 0);
  EXPECT_STREQ(p.GetCommandName(1), "rnd_sound");
}
