#pragma once
// Players, alliances and the turn, the view, the HUD and the trace put back to their start values,
// with entities registered in their owners' lists so that their ids resolve.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/DefBlock.h"
#include "services/DefFileParser.h"
#include "services/LogCapture.h"
#include "support/EntityLists.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"

class EntityWorld : public ::testing::Test {
 protected:
  // Player 0 (local) and player 2 form alliance 0, player 1 is alliance 1; alliance 0 has the turn.
  void SetUp() override {
    PlayerTable& players = thePlayerTable();
    players.Create();
    for (int p = 0; p < players.count; ++p) players.records[p].Reset();
    players.local_player = 0;
    players.records[1].alliance = 1;
    theGameStateStruct() = GameStateStruct();
    theGameStateStruct().alliances[0].members[0] = 0;
    theGameStateStruct().alliances[0].members[1] = 2;
    theGameStateStruct().alliances[0].count = 2;
    theGameStateStruct().alliances[1].members[0] = 1;
    theGameStateStruct().alliances[1].count = 1;
    theGameView() = GameView();
    theHud().ForgetAll();
    theGameOptions() = GameOptions();
    theGameServer().NetworkGameActive = false;
    CallTraceEnable(true);
    CallTraceClear();
  }
  void TearDown() override {
    HudWindows& hud = theHud();
    if (hud.actionPopup) theGuiManager().RemoveWindow(hud.actionPopup, 1);
    hud.ForgetAll();
    theGameView() = GameView();
    theGrid = nullptr;
    PlayerTable& players = thePlayerTable();
    for (int p = 0; p < players.count; ++p) players.records[p].first_entity = nullptr;
    owned_.clear();
    CallTraceEnable(false);
  }

  // A template owned by the test.
  UnitTemplate* Template(int type, int kind) {
    templates_.push_back(std::make_unique<UnitTemplate>());
    UnitTemplate* t = templates_.back().get();
    t->type_id = type;
    t->kind = kind;
    t->name = "t" + std::to_string(type);
    t->class_name = t->name;
    return t;
  }
  // The lines read into the entity as the body of its saved block.
  static void LoadSavedLines(Entity* e, const std::string& lines) {
    const std::string text = "object2 \"" + (e->tmpl ? e->tmpl->name : std::string()) + "\" 0x00000001 {\n" + lines + "}\n";
    DefFileParser parser;
    parser.UseSavedObjectGrammar();
    EXPECT_EQ(parser.LoadText(text.c_str(), text.size()), 0) << parser.GetErrorText();
    if (const DefBlock* block = parser.GetBlock(0))
      for (int i = 0; i < block->GetItemCount(); ++i)
        if (const DefCommand* c = block->GetItem(i)->AsCommand()) e->LoadCommand(c);
  }
  // A new entity of class T in the player's list, with a fresh id of the player.
  template <typename T = Entity>
  T* Make(int player, UnitTemplate* t) {
    auto e = std::make_unique<T>();
    T* raw = e.get();
    raw->tmpl = t;
    testsupport::AdoptEntity(raw, player);
    owned_.push_back(std::move(e));
    return raw;
  }
  // A grid with one land cluster of cells around (0, 0), made the current grid.
  static std::unique_ptr<Grid> LandGrid() {
    auto grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
    grid->ensure_cluster(128, 128);
    grid->get_cluster_at(128, 128)->create_cells();
    theGrid = grid.get();
    return grid;
  }
  static std::vector<std::string> Trace(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& line : CallTraceLog())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }

  // An entity the game made (through the factory) that the test frees at its end.
  void Own(Entity* e) {
    if (e) owned_.emplace_back(e);
  }

  testsupport::TempProgramDir dir;

 private:
  std::vector<std::unique_ptr<UnitTemplate>> templates_;
  std::vector<std::unique_ptr<Entity>> owned_;
};
