// The hover text, the build and production button texts, the info text of cargo lists, the unit
// panel's values and the help window.
#include <gtest/gtest.h>

#include <string>

#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "buildings/ItemsNet.h"
#include "core/RunFrame.h"
#include "objects/EntityWorldFixture.h"
#include "services/TextDatabase.h"
#include "support/TechTree.h"
#include "units/UnitBase.h"

namespace {

// Builds hover, tooltip, info and help texts from a known set of database entries and compares
// them with the exact strings expected, markup included. The fixture fills the global text
// database and prepares two templates; each test then places entities for a player and calls their
// text methods. Expected values follow from the template costs and from the entity's properties,
// so a changed number there changes the strings below. The text database, options, cursor, HUD and
// economy are global, so a test that changes state beyond the fixture's reset puts it back itself.
class EntityTexts : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    TextDatabase& db = theTextDatabase();
    db.Clear();
    const char* const texts[][2] = {
        {"tt_tank", "Tank"},           {"md_tank", "Heavy tank"},  {"tt_factory", "Factory"},
        {"i_timeremain", "Time left"}, {"i_cargo", "Cargo"},       {"tt_basic", "Basic"},
        {"sm_neededitems", "Needed"},  {"par_health", "Health"},   {"par_ap", "AP"},
        {"par_energy", "Energy"},      {"par_upgrade", "Upgrade"}, {"i_volume", "Volume"},
        {"ht_tank", "The tank's help"}};
    for (const auto& t : texts) db.SetText(t[0], t[1]);
    tank = Template(33, TEMPLATE_UNIT);
    tank->name = "tank";
    tank->info_id = "tt_tank";
    tank->mouseover_info = "md_tank";
    tank->cargo[1] = 20;
    // Every cost set has its own amounts and time, so a tooltip that picks the wrong set shows it:
    // 61 s reads 1:01, 75 s reads 1:15 and 90 s reads 1:30.
    tank->create_unit = Cost(1, 2, 3, 4, 61);
    tank->research_unit = Cost(10, 20, 30, 40, 75);
    tank->research_upg2 = Cost(11, 21, 31, 41, 90);
    factory = Template(51, TEMPLATE_BUILDING);
    factory->info_id = "tt_factory";
  }
  void TearDown() override {
    theTextDatabase().Clear();
    EntityWorld::TearDown();
  }
  // The tooltips print these in another order: energy comes first, then water, steel and high.
  static ProductionCost Cost(int water, int energy, int steel, int high, unsigned time) {
    ProductionCost c;
    c.amounts[0] = water;
    c.amounts[1] = energy;
    c.amounts[2] = steel;
    c.amounts[3] = high;
    c.time = time;
    return c;
  }
  // A false return is reported as a failure, but the text is still handed back so that the
  // caller's comparison runs too.
  static std::string Tooltip(Entity* e) {
    std::string text;
    EXPECT_TRUE(e->GetTooltipText(&text));
    return text;
  }

  UnitTemplate* tank = nullptr;
  UnitTemplate* factory = nullptr;
};

TEST_F(EntityTexts, HoverTextOfUnitsAndScenery) {
  UnitBase* unit = Make<UnitBase>(0, tank);
  unit->props.SetName("Rex");
  EXPECT_EQ(Tooltip(unit), "Rex (Tank)\nHeavy tank");
  theGameOptions().mover = 1;  // short hover texts
  EXPECT_EQ(Tooltip(unit), "Rex (Tank)");

  // The longest name a unit keeps is shown whole.
  const std::string longName(3000, 'n');
  unit->props.SetName(longName.c_str());
  // Cutting the expected name at the constant keeps the test right if the limit changes.
  EXPECT_EQ(Tooltip(unit), longName.substr(0, EntityProps::kMaxNameLength) + " (Tank)");

  unit->props.SetName(nullptr);
  unit->props.level = 2;
  unit->props.upgrade = 1;
  // Short texts are still on, yet the level and upgrade lines are expected while this key state is
  // set.
  theGameView().keyStates[184] = 1;
  EXPECT_EQ(Tooltip(unit), "Tank\n {g}{q42}{p}2\n {g}{q41}{p}1");

  // Nothing to say: no name and no type name; scenery never has a hover text.
  std::string text = "old";
  tank->info_id.clear();
  // The level, upgrade and key state are still set, but they do not make a text on their own. The
  // old content must be emptied even though the call returns false.
  EXPECT_FALSE(unit->GetTooltipText(&text));
  EXPECT_EQ(text, "");
  Entity* tree = Make(0, Template(78, TEMPLATE_OBJECT));
  tree->props.SetName("Old oak");
  EXPECT_FALSE(tree->GetTooltipText(&text));
}

TEST_F(EntityTexts, AttackCursorComparesBothSides) {
  theGameOptions().mover = 1;
  tank->unit_type = UNIT_HEAVY_GROUND;
  UnitBase* ours = Make<UnitBase>(0, tank);
  UnitBase* enemy = Make<UnitBase>(1, tank);
  // Both units share one template and so one unit type, which makes this attack entry the one that
  // counts against the other side.
  ours->props.attack[UNIT_HEAVY_GROUND] = 30;
  ours->props.armor_base = 6;
  enemy->props.attack[UNIT_HEAVY_GROUND] = 12;
  enemy->props.armor_base = 4;
  theViewInput().SelectedEntity = ours;
  thePickResults().HoverEntity = enemy;
  EXPECT_EQ(Tooltip(enemy), "Tank");  // not the attack cursor
  theGuiManager().cursorIndex = 4;
  // The first line sets our attack 30 against the enemy's armor 4, the second our armor 6 against
  // its attack 12.
  EXPECT_EQ(Tooltip(enemy),
            "Tank\n  {g}{q37}{p}30 {g}{q38}{p} {g}{q36}{p}4\n  {g}{q36}{p}6 {g}{q39}{p} {g}{q37}{p}12");
  EXPECT_EQ(Tooltip(ours), "Tank");  // not the one under the cursor
  theGuiManager().cursorIndex = 0;
  // The enemy is freed at teardown, so the global hover pointer must not outlive it.
  thePickResults().HoverEntity = nullptr;
}

TEST_F(EntityTexts, ProductionAndCargoLinesOnlyForTheLocalPlayer) {
  tank->create_unit.time = 120;
  for (int owner : {0, 1}) {
    SCOPED_TRACE(owner);
    BuildingBase* b = Make<BuildingBase>(owner, factory);
    b->props.creations.push_back({tank, 2});
    b->props.creation_resources[6] = 45.0f;  // 45 of 120 seconds spent
    b->props.cargo_capacity = 100;
    b->props.cargo_free = 40;
    // 45 of 120 s is 37.5 %, cut to 37; the 75 s left read 01:15. Cargo shows the used part, 100 -
    // 40 = 60. The count of 2 in the order does not appear.
    EXPECT_EQ(Tooltip(b), owner == 0 ? "Factory\n- Tank (37%)\n- Time left: 01:15\nCargo: 60/100" : "Factory");
  }
  // Time booked beyond the item's own shows it done, not a negative time.
  BuildingBase* late = Make<BuildingBase>(0, factory);
  late->props.creations.push_back({tank, 1});
  // Unclamped this would be 108 % with -10 s left. No cargo capacity is set here, so no cargo line
  // is expected either.
  late->props.creation_resources[6] = 130.0f;
  EXPECT_EQ(Tooltip(late), "Factory\n- Tank (100%)\n- Time left: 00:00");
}

TEST_F(EntityTexts, ProductionTooltipByUpgradeKind) {
  Entity* academy = Make(0, factory);
  const std::string head = "{b}{808080}Tank{}{p}\n  {b}Heavy tank{p}\n";
  struct Case {
    const char* name;
    int level;  // -1: the tree has no node for the template
    const char* levelText;
    const char* costs;
  } cases[] = {
      {"basic version", 0, "Basic", "20{t}{g}{q19}{p}: 10\n  {g}{q17}{p}: 30{t}{g}{q18}{p}: 40\n  {g}{q22}{p}: 1:15"},
      {"second upgrade", 2, "2", "21{t}{g}{q19}{p}: 11\n  {g}{q17}{p}: 31{t}{g}{q18}{p}: 41\n  {g}{q22}{p}: 1:30"},
      {"no node", -1, "Basic", "20{t}{g}{q19}{p}: 10\n  {g}{q17}{p}: 30{t}{g}{q18}{p}: 40\n  {g}{q22}{p}: 1:15"},
  };
  // Without a help text of its type name key the key ends in the template's name.
  tank->name = "tank_mk2";
  theTextDatabase().SetText("hltt_tank_mk2", "Mark two");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case without a node runs after one that built a tree, so a net left over would give it a
    // node.
    thePlayerTable().records[0].economy->Release();  // a fresh items net
    if (c.level >= 0) {
      ItemsNet& net = testsupport::BuildTechTree(0, {tank});
      // Marking the step below makes the wanted one next: for level 2, step 1 is marked and the
      // tooltip offers step 2 with its own costs.
      if (c.level > 0) testsupport::MarkResearched(net, tank, c.level - 1);
    }
    std::string text, help;
    // With -1 the time comes from the template's research costs; the 5 passed further down is
    // shown as 0:05 instead.
    academy->GetProductionTooltip(tank, &text, &help, -1);
    // An upgrade also lists the step before it as needed (below): only the head and costs here.
    const std::string expected = head + "  {g}{q23}{p}: " + c.levelText + "\n\n  {g}{q20}{p}: " + c.costs;
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // Whatever follows the costs must start after a blank line, so extra digits on the time would
    // fail.
    EXPECT_TRUE(text.size() == expected.size() || text.compare(expected.size(), 2, "\n\n") == 0) << text;
    EXPECT_EQ(help, "Mark two");
  }
  // The items still needed follow the costs: the tank's research waits for the radar's.
  UnitTemplate* radar = Template(80, TEMPLATE_TECHNOLOGY);
  radar->name = "radar";
  radar->info_id = "tt_radar";
  radar->research_unit_set = {"Radar"};
  ConditionItem needsRadar;
  // This name ties the tank's research to the radar's set name, \"Radar\"; the radar is not marked
  // researched, so it is listed as needed.
  needsRadar.names = {"Radar_researched"};
  tank->research_unitcond = {needsRadar};
  theTextDatabase().SetText("tt_radar", "Radar");
  theTextDatabase().SetText("sm_research", "Research");
  testsupport::BuildTechTree(0, {tank, radar});
  theTextDatabase().SetText("hltt_tank", "How to use the tank");
  std::string text, help;
  // The template is still named tank_mk2 and both help keys now have a text; the one made from the
  // type name wins.
  academy->GetProductionTooltipB(tank, &text, &help, 5);
  const std::string tail = "{q22}{p}: 0:05\n\n{b}Needed{p}\n  {d01010}{b}Radar Research{p}";
  // Stops here on a short text, since the unsigned subtraction below would wrap.
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(help, "How to use the tank");
}

TEST_F(EntityTexts, TemplateTooltipTimes) {
  Entity* factoryEntity = Make(0, factory);
  // With step 1 researched the tooltip shows level 1, but the amounts are those of creation, not
  // of research.
  testsupport::MarkResearched(testsupport::BuildTechTree(0, {tank}), tank, 1);
  std::string text, help;
  factoryEntity->GetTemplateTooltip(tank, &text, &help, 125);
  EXPECT_EQ(text,
            "{b}{808080}Tank{}{p}\n  {b}Heavy tank{p}\n  {g}{q23}{p}: 1\n\n"
            "  {g}{q20}{p}: 2{t}{g}{q19}{p}: 1\n  {g}{q17}{p}: 3{t}{g}{q18}{p}: 4\n  {g}{q22}{p}: 2:05");
  EXPECT_EQ(help, "The tank's help");
  // A negative time takes the template's creation time; without a help text the help stays empty.
  tank->name = "nameless";
  factoryEntity->GetTemplateTooltip(tank, &text, &help, -1);
  EXPECT_EQ(text.substr(text.rfind('\n')), "\n  {g}{q22}{p}: 1:01");
  // The string still held the tank's help from the call before, so it must be cleared, not just
  // left alone.
  EXPECT_EQ(help, "");
}

TEST_F(EntityTexts, InfoTextVolumeAndCargoLines) {
  UnitBase* unit = Make<UnitBase>(0, tank);
  unit->props.SetName("Rex");
  unit->props.health = 50;
  unit->props.health_max = 60;
  unit->props.ap = 7;
  unit->props.ap_per_turn = 9;
  unit->props.energy = 100;
  unit->props.energy_max = 300;
  unit->props.upgrade = 1;
  unit->props.cargo_capacity = 10;
  unit->props.cargo_free = 4;
  std::string text;
  unit->GetInfoText(&text);
  // A named unit gets its type in brackets on a line of its own; the unnamed enemy below has the
  // type as its title. Cargo is 10 - 4 = 6 used.
  EXPECT_EQ(text,
            "{808080}Rex{}\n\n(Tank)\n  Health: 50 (60)\n  AP: 7 (9)\n  Energy: 100 (300)\n  Upgrade: 1\n  Volume: 20"
            "\nCargo: 6/10");
  // Large units show no volume; other players' cargo is not told.
  for (int volume : {443, 444}) {
    // 443 is the largest volume still shown, 444 the first one left out.
    tank->cargo[1] = volume;
    UnitBase* enemy = Make<UnitBase>(1, tank);
    enemy->props.cargo_capacity = 10;
    enemy->GetInfoText(&text);
    EXPECT_EQ(text, std::string("{808080}Tank{}\n  Health: 0 (0)\n  AP: 0 (0)\n  Energy: 0 (0)\n  Upgrade: 0") +
                        (volume < 444 ? "\n  Volume: 443" : ""));
  }
}

TEST_F(EntityTexts, UnitPanelValuesHideOtherPlayersState) {
  UnitBase* unit = Make<UnitBase>(0, tank);
  unit->UpdateInfoPanel();  // no panel open: nothing happens
  auto* panel = new GuiUnitSidebar(0, GuiRect{0, 0, 0, 0}, unit);
  theHud().objectPanel = panel;
  theGuiManager().AddWindow(panel);
  EntityProps& p = unit->props;
  p.health = 5, p.health_max = 6, p.energy = 7, p.energy_max = 8, p.ap = 9, p.ap_per_turn = 10;
  // The experience 3.9 is shown as 3, and the used cargo is 12 - 5 = 7.
  p.experience = 3.9f, p.cargo_capacity = 12, p.cargo_free = 5, p.upgrade = 2, p.level = 3;
  for (int owner : {0, 1}) {
    SCOPED_TRACE(owner);
    // The same unit and panel change hands, so the second pass also proves that the local values
    // already shown are overwritten.
    p.owner = owner;
    unit->UpdateInfoPanel();
    EXPECT_STREQ(panel->GetInfoText(0), "Tank");
    EXPECT_EQ(panel->GetInfoText(1), nullptr);
    const int local[] = {5, 6, 7, 8, 9, 10, 3, 7, 12, 20, 3, 2};
    const int other[] = {5, 6, -1, -1, -1, -1, -1, 0, -1, 20, 3, 2};
    // The three arrays run in parallel: entry k of a value list belongs in panel slot index[k].
    // Slot 23 holds the experience, 8 the used cargo and 7 the capacity. For another player hidden
    // values are -1, except the used cargo, which is 0.
    const int index[] = {0, 1, 2, 3, 4, 5, 23, 8, 7, 9, 10, 11};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(panel->GetInfoValue(index[k]), (owner == 0 ? local : other)[k]) << index[k];
  }
  theGuiManager().RemoveWindow(panel, 1);
  theHud().objectPanel = nullptr;
}

TEST_F(EntityTexts, OneHelpWindowAtTheMouse) {
  UnitBase* unit = Make<UnitBase>(0, tank);
  GuiManager& gui = theGuiManager();
  const int before = gui.WindowCount();
  gui.SetMousePos(120, 80);
  auto* tip = dynamic_cast<GuiTextPopup*>(unit->ShowHelpTip());
  ASSERT_NE(tip, nullptr);
  // A second call must return the open window instead of stacking another, hence the count of just
  // one more.
  EXPECT_EQ(unit->ShowHelpTip(), tip);
  EXPECT_EQ(gui.WindowCount(), before + 1);
  EXPECT_EQ(gui.FrontWindow(), tip);
  EXPECT_STREQ(tip->GetText(), "The tank's help");
  EXPECT_EQ(tip->TextColour(), 0xffaaffaau);
  EXPECT_EQ(tip->BackColour(), 0xaa002800u);
  unit->HideHelpTip();
  // The unit's pointer has to be cleared along with the window, or it would refer to one that is
  // gone.
  EXPECT_EQ(unit->help_tip, nullptr);
  EXPECT_EQ(gui.WindowCount(), before);
  // A template without help text opens nothing.
  tank->name = "nameless";
  EXPECT_EQ(unit->ShowHelpTip(), nullptr);
  EXPECT_EQ(gui.WindowCount(), before);
}

}  // namespace
