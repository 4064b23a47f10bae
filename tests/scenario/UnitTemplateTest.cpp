// Templates read from small def files in a temporary program directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "objects/Entity.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"
#include "services/LogCapture.h"
#include "sound/SoundRef.h"
#include "support/TestSupport.h"

namespace {

// Drives the template code from def files written into a temporary program directory. Def writes
// one file, Register scans the three main directories into the template lists, and GetUnitTemplate
// finds an entry by name and reads its keywords, or with true also its animations. A template's
// load_state records how far that has gone. Tests therefore write their files first, register,
// then ask for a template and compare its fields or the captured log. The lists and the sound
// registry are global, so TearDown empties both.
struct Templates : ::testing::Test {
  testsupport::TempProgramDir dir;
  LogCapture log;

  void TearDown() override {
    // Templates go before the sound registry, since their sound lists point to SoundRef objects.
    for (int k = 0; k < TemplateLists::kLists; ++k) theTemplateLists().Delete(k, false);
    theEngineServices().FreeSoundRegistry();
  }
  // data/<top>/<name>/def holding an object block of the class around the body.
  void Def(const std::string& top, const std::string& name, const std::string& cls, const std::string& body) {
    dir.WriteFile("data/" + top + "/" + name + "/def", "object " + name + " of " + cls + " {\n" + body + "}\n");
  }
  void Register() {
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
    LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
    LoadObjectDefinition("data\\objects", TEMPLATE_OBJECT, true);
  }
  // May be called repeatedly in one test. Each call overwrites the def and registers another
  // "probe" nearer the head of the list, so the lookup returns a fresh template with the latest
  // body, not the one from the call before.
  UnitTemplate* Unit(const std::string& body, const char* cls = "UnitNashorn") {
    Def("units", "probe", cls, body);
    Register();
    return GetUnitTemplate("probe", false);
  }
};

TEST_F(Templates, BrokenHeadsFailOnceAndForGood) {
  dir.WriteFile("data/units/isy/def", "object isy is UnitOrca { speed 3; }\n");
  dir.WriteFile("data/units/nobody/def", "object nobody of UnitNobody { }\n");
  dir.WriteFile("data/units/syntax/def", "object syntax of UnitOrca { speed \"fast\"; }\n");
  dir.WriteFile("data/units/two/def", "object two of UnitOrca { }\nobject three of UnitOrca { }\n");
  dir.WriteFile("data/units/badname/def", "object whatever of UnitOrca { speed 3; }\n");
  Register();
  EXPECT_EQ(GetUnitTemplate("isy", false), nullptr);
  // Positions are line:column, both counted from 1. In "object isy is" the word found in place of
  // 'of' starts at column 12.
  EXPECT_EQ(log.Count("1:12 Missing 'of' keyword\n"), 1);
  EXPECT_EQ(GetUnitTemplate("nobody", false), nullptr);
  // Here the column is that of the class name: "object nobody of " is 17 characters long, so
  // UnitNobody starts at 18.
  EXPECT_EQ(log.Count("1:18 class 'UnitNobody' not found\n"), 1);
  EXPECT_EQ(GetUnitTemplate("syntax", false), nullptr);
  EXPECT_EQ(log.Count("Syntax error: data\\units\\syntax\\def token "), 1);
  EXPECT_EQ(GetUnitTemplate("two", false), nullptr);
  // A def file must hold exactly one object block; with two, neither is taken.
  EXPECT_EQ(log.Count("Invalid block count: 2\n"), 1);

  // A failed template is never read again, even when its file is mended.
  dir.WriteFile("data/units/isy/def", "object isy of UnitOrca { }\n");
  log.Reset();
  // Neither the different case nor the request for a full load gets past the failed state.
  EXPECT_EQ(GetUnitTemplate("ISY", true), nullptr);
  EXPECT_EQ(log.Text(), "");

  // A head name other than the directory's is only reported.
  UnitTemplate* t = GetUnitTemplate("BadName", false);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(log.Count("ERROR: directory name and def file unit name doesn't match\n"), 1);
  EXPECT_EQ(t->speed, 3.0f);
  EXPECT_EQ(t->class_name, "UnitOrca");
}

TEST_F(Templates, KeywordsOnceAndAnimationsWhenComplete) {
  UnitTemplate* t = Unit("state \"idle\" \"dead\"; step_frames 5 12.7; noise 1 2 3; noise_sensibility 4 5;\n");
  ASSERT_NE(t, nullptr);
  // Asking with false stops after the keywords, so the two state names have not been turned into
  // animations yet.
  EXPECT_EQ(t->load_state, TEMPLATE_KEYWORDS_READ);
  EXPECT_TRUE(t->state_anims.empty());
  // The list holds whole numbers; 12.7 is cut to 12, not rounded to 13.
  EXPECT_EQ(t->step_frames, (std::vector<int32_t>{5, 12}));
  EXPECT_EQ(GetUnitTemplate("probe", false), t);
  EXPECT_EQ(t->load_state, TEMPLATE_KEYWORDS_READ);

  // The same object is carried on from the keyword stage to the complete one, so pointers taken
  // earlier stay valid.
  EXPECT_EQ(GetUnitTemplate("probe", true), t);
  EXPECT_EQ(t->load_state, TEMPLATE_COMPLETE);
  EXPECT_EQ(t->state_anims.size(), 2u);                   // no model files here: both null
  EXPECT_EQ(t->step_frames, (std::vector<int32_t>{5, 12}));  // not read twice
  // Hearing never passes: the noise lines store nothing.
  EXPECT_EQ(t->noise[0] + t->noise[1] + t->noise[2] + t->noise_sensibility, 0);
}

TEST_F(Templates, ValuesOfTheKeywordLines) {
  UnitTemplate* t = Unit(
      "unit_type heavygroundunit; sight 120 90; night_sight 60; state_points 350.9; speed 2.5;\n"
      "action_points 100 20 45; energy_acc 800 5; energy_move 4; create_unit 30 400 100 250 20;\n"
      "attack_strength 10 20 0 -5 0 1; attack_range 0 90; armor_base 40; cargo 0 12;\n"
      "special_bonus \"Exterminator\" 1.5; upgrade 2 \"speed\" 3; upgrade_info 2 \"u2\"; upgrade_info 4 \"x\";\n"
      "explosion \"boom\" \"bang\"; weapons \"cannon\" \"-\" \"-\" \"-\" \"-\" \"-\"; movesnd_type \"startendmix\";\n"
      "create_unit_set \"a\" \"\" \"b\"; create_unit_set \"c\"; create_cond x or(y, z) 3 not(w);\n"
      "camera_fx \"shake\" \"roll\"; leveling_destroy 1;\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type_id, 26);
  EXPECT_EQ(t->item_id, 0x2000019u);
  EXPECT_EQ(t->move_type, MOVE_CHAIN);
  EXPECT_EQ(t->unit_type, UNIT_HEAVY_GROUND);
  EXPECT_EQ(t->sight[0], 120);
  EXPECT_EQ(t->sight[1], 90);
  // The file gives a percentage and the field holds a fraction: 60 becomes 0.6.
  EXPECT_FLOAT_EQ(t->night_sight, 0.6f);
  // Cut, not rounded: 350.9 gives 350.
  EXPECT_EQ(t->state_points, 350);
  EXPECT_EQ(t->action_points[2], 45);
  EXPECT_EQ(t->energy_acc, 800);
  // Time first, then the amounts in the order 3rd, 2nd, 4th, 5th.
  EXPECT_EQ(t->create_unit.time, 30u);
  EXPECT_EQ(t->create_unit.amounts[0], 100);
  EXPECT_EQ(t->create_unit.amounts[1], 400);
  EXPECT_EQ(t->create_unit.amounts[2], 250);
  EXPECT_EQ(t->create_unit.amounts[3], 20);
  EXPECT_EQ(t->create_unit.category, TEMPLATE_UNIT);
  EXPECT_EQ(t->attack_strength[3], -5);
  EXPECT_EQ(t->cargo[1], 12);
  // Only the named bonus changes. "Exterminator" sits at index 1, and index 0 keeps the neutral
  // factor 1.
  EXPECT_EQ(t->special_bonus[0], 1.0f);
  EXPECT_EQ(t->special_bonus[1], 1.5f);
  int v = 0;
  // From the line upgrade 2 "speed" 3, the name is looked up as 5, the leading 2 is the second
  // argument and the 3 is the stored value.
  EXPECT_TRUE(t->upgrades->Get(5, 2, &v));
  EXPECT_EQ(v, 3);
  // The number in the file counts from 1, so upgrade_info 2 lands at index 1.
  EXPECT_EQ(t->upgrade_info[1], "u2");
  EXPECT_EQ(t->explosion, "boom");
  EXPECT_EQ(t->weapons[0], -1);  // no weapon table yet
  EXPECT_EQ(t->movesnd_type, 2);
  // Each name is put in front of those already there, and the second line continues the first
  // one's list. The empty name is left out, so a, b, c come back as c, b, a.
  EXPECT_EQ(t->create_unit_set, (std::vector<std::string>{"c", "b", "a"}));
  // The line has four entries, but the bare 3 is no condition and is dropped. This leaves x, or(y,
  // z) and not(w), in file order.
  ASSERT_EQ(t->create_cond.size(), 3u);
  EXPECT_EQ(t->create_cond[1].kind, ConditionItem::kOr);
  EXPECT_EQ(t->create_cond[1].names, (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(t->create_cond[2].kind, ConditionItem::kNot);
  EXPECT_EQ(t->camera_fx.GetCount(), 2);
  EXPECT_TRUE(t->flags & kTemplateFlagLevelOnDestroy);
  EXPECT_EQ(t->voice_lists[14], -1);

  Entity e;
  e.tmpl = t;
  EXPECT_TRUE(IsArmed(&e));
  // Of 10 20 0 -5 0 1 these are the four entries that are not zero. With all six at zero the unit
  // no longer counts as armed.
  t->attack_strength[0] = t->attack_strength[1] = t->attack_strength[3] = t->attack_strength[5] = 0;
  EXPECT_FALSE(IsArmed(&e));
}

TEST_F(Templates, EdgeValuesOfSingleLines) {
  // An armour value of -1 keeps the default at its position. A positive energy_attack is scaled
  // down but does not vanish: 25 gives 2 and 5 still gives 1, while 0 and -30 give 0. Tints are
  // taken in threes and a rest is ignored: 7 numbers make 2 tints, 2 make none, and 30 would make
  // 10 but stop at 8.
  const struct {
    const char* body;
    int32_t armour[4];
    int32_t energyAttack;
    int tints;
  } cases[] = {
      {"", {100, 80, 60, 40}, 0, 0},
      {"armor_thickness -1 -1 -1 -1;", {100, 80, 60, 40}, 0, 0},
      {"armor_thickness 90 -1 50 -1;", {90, 80, 50, 40}, 0, 0},
      {"energy_attack 5;", {100, 80, 60, 40}, 1, 0},
      {"energy_attack 25;", {100, 80, 60, 40}, 2, 0},
      {"energy_attack 0;", {100, 80, 60, 40}, 0, 0},
      {"energy_attack -30;", {100, 80, 60, 40}, 0, 0},
      {"tint 255 0 0 0 255 0 1;", {100, 80, 60, 40}, 0, 2},
      {"tint 1 2;", {100, 80, 60, 40}, 0, 0},
      {"tint 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3;", {100, 80, 60, 40}, 0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    UnitTemplate* t = Unit(std::string(c.body) + "\n");
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t->armor_thickness[i], c.armour[i]);
    EXPECT_EQ(t->energy_attack, c.energyAttack);
    EXPECT_EQ(t->tree.tint_count, c.tints);
  }
  UnitTemplate* t = Unit("tint 255 0 0 0 255 0 1;\n");
  // Red, green and blue are packed from the high byte down with the top byte zero, so 255 0 0
  // becomes 0x00FF0000.
  EXPECT_EQ(t->tree.tint[0], 0x00FF0000u);
  EXPECT_EQ(t->tree.tint[1], 0x0000FF00u);
}

TEST_F(Templates, SoundListsKeepTheirSlots) {
  for (const char* n : {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"}) {
    // The four letters RIFF are all the content needed; a SoundRef is made without a playable
    // sound in the file.
    dir.WriteFile(std::string("data/sounds/u_selection/") + n + ".wav", "RIFF");
    dir.WriteFile(std::string("data/sounds/u_movement/") + n + ".wav", "RIFF");
  }
  UnitTemplate* t = Unit(
      "sound_selection \"s1\" \"s2\" \"s3\" \"s4\" \"s5\" \"s6\" \"s7\" \"s8\" \"s9\";\n"
      "sound_movement \"s1\" \"s2\" \"s3\" \"s4\" \"s5\";\n"
      "sound_hit \"missing\" \"s1\";\n");
  ASSERT_NE(t, nullptr);
  // Nine names are given for eight slots. The ninth is dropped, and the last slot holds s8.
  EXPECT_EQ(t->sound_selection.count, 8);
  ASSERT_NE(t->sound_selection.refs[7], nullptr);
  EXPECT_EQ(t->sound_selection.refs[7]->file_name, "s8");
  EXPECT_EQ(t->sound_selection.refs[7]->kind, 3);
  ASSERT_NE(t->sound_movement[3], nullptr);
  EXPECT_EQ(t->sound_movement[3]->file_name, "s4");
  // The count covers the names in the line, not the sounds found, so a null ref may stand below it
  // and later names keep their positions.
  EXPECT_EQ(t->sound_hit.count, 2);           // named, though one file is missing
  EXPECT_EQ(t->sound_hit.refs[0], nullptr);
}

TEST_F(Templates, MalformedLinesAreSkipped) {
  // Lines the grammar lets through but whose values do not fit: each is reported and left out.
  UnitTemplate* t = Unit(
      "speed 0x7fc00000; state_points 1e39; explosion; special_bonus \"ships\" 2;\n"
      "create_cond 3 4; create_cond or(a; sight 10 20;\n",
      "UnitOrca");
  ASSERT_NE(t, nullptr);
  // The bits 0x7fc00000 are a float NaN and are refused, so the speed from before the line stays.
  // In the same way 1e39 is beyond the range of a float and leaves state_points at 100.
  EXPECT_EQ(t->speed, 4.0f);
  EXPECT_EQ(t->state_points, 100);
  EXPECT_TRUE(t->explosion.empty());
  EXPECT_EQ(t->special_bonus[0], 1.0f);
  EXPECT_TRUE(t->create_cond.empty());
  // The sight line follows the unclosed or(a and is still read, so one bad line does not cost the
  // lines after it.
  EXPECT_EQ(t->sight[0], 10);
  // One message for each of the six malformed lines: speed, state_points, explosion, special_bonus
  // and the two create_cond lines.
  EXPECT_EQ(log.Count("bad '"), 6);
}

TEST_F(Templates, FlagsItemIdsAndFootprints) {
  Def("buildings", "tube", "BRailwayTube", "");
  Def("buildings", "windmill", "BWindmill", "");
  Def("buildings", "hq", "BHQEconomyMode", "");
  Def("units", "ship", "UnitTitan", "unit_type \"WaterUnit\";");
  // This unit_type is there to be ignored: the table below expects UNIT_STATIC for the tree,
  // whereas the ship's line does take effect.
  Def("objects", "tree", "BaseTree", "unit_type \"AirUnit\";");
  Def("objects", "rock", "UnattackableObject", "");
  // 20 x 20 footprint with a 14 x 6 block of height 40.
  std::vector<uint8_t> tga(18 + 400, 0);
  // Header of an uncompressed 8-bit grey TGA: type 3, width and height 20, 8 bits per pixel. The
  // 0x20 puts the first row at the top, so row r of the loop below is row r of the image.
  tga[2] = 3, tga[12] = 20, tga[14] = 20, tga[16] = 8, tga[17] = 0x20;
  for (int r = 2; r < 8; ++r)
    for (int c = 3; c < 17; ++c) tga[18 + r * 20 + c] = 40;
  dir.WriteFile("data/objects/rock/proj.tga", tga);
  dir.WriteFile("data/units/ship/proj.tga", tga);
  Register();
  const struct {
    const char* name;
    uint32_t flags;
    uint32_t item;
    int unitType;
  } cases[] = {
      {"tube", kTemplateFlagGroupA, 0x2000004, UNIT_STATIC},
      {"windmill", kTemplateFlagGroupA | kTemplateFlagEnergyNode, 0x200005a, UNIT_STATIC},
      {"hq", kTemplateFlagTubeNet | kTemplateFlagEnergyNode, 0x200005d, UNIT_STATIC},
      {"ship", 0, 0x200002c, UNIT_WATER},
      {"tree", kTemplateFlagBlocksTiles, 0x2000004, UNIT_STATIC},
      {"rock", kTemplateFlagBlocksTiles, 0x2000004, UNIT_STATIC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UnitTemplate* t = GetUnitTemplate(c.name, false);
    ASSERT_NE(t, nullptr);
    // The whole word is compared, so an unexpected extra flag fails as well as a missing one.
    EXPECT_EQ(t->flags, c.flags);
    // The tube, the tree and the rock share 0x2000004, so an item id does not identify a template.
    EXPECT_EQ(t->item_id, c.item);
    EXPECT_EQ(t->unit_type, c.unitType);
  }
  const UnitTemplate* ship = GetUnitTemplate("ship", false);
  // The extents are last minus first filled pixel: columns 3 to 16 give 13 and rows 2 to 7 give 5.
  // The pixel value 40 becomes height 10, a quarter, and size is the larger of length and width.
  EXPECT_EQ(ship->footprint.length, 13);
  EXPECT_EQ(ship->footprint.width, 5);
  EXPECT_EQ(ship->footprint.height, 10);
  EXPECT_EQ(ship->footprint.size, 13);
  EXPECT_EQ(ship->footprint.height_offset, 10);
  EXPECT_EQ(ship->projection->get_size(), 20);
  EXPECT_EQ(GetUnitTemplate("tube", false)->footprint.size, 1);  // no image: extents 1
  EXPECT_EQ(log.Count("UnitProjection::load: cannot load projection: data\\buildings\\tube\n"), 1);
}

TEST_F(Templates, TreesDrawTheirFactorsFromTheGamesRandomNumbers) {
  korv::srand(5);
  Def("objects", "fir", "BaseTree", "base_tree 30 12 10 18 8 6 \"fir\" \"fir_snow\" 0.7 0.25 0.5; wind_move 0.4;");
  Register();
  UnitTemplate* t = GetUnitTemplate("fir", false);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->tree.tree_height, 30.0f);
  EXPECT_EQ(t->tree.segments, 6.0f);
  EXPECT_EQ(t->tree.sway, 0.4f);  // the later line wins
  EXPECT_EQ(t->tree.textures[0], -1);  // no device here
  // Replays the draws made while the def was read. The comparison is exact, so the order matters:
  // one number for factor_a, then one for factor_b, in each round.
  korv::srand(5);
  for (int i = 0; i < kTreeFactors; ++i) {
    // A draw of 0 gives 1.25 and one of 32767 gives 0.75, so the 0.25 from the base_tree line is
    // the largest deviation from 1. The 0.5 does the same for factor_b.
    const float a = (1.0f - float(korv::rand()) / 16383.5f) * 0.25f + 1.0f;
    const float b = (1.0f - float(korv::rand()) / 16383.5f) * 0.5f + 1.0f;
    EXPECT_EQ(t->tree.factor_a[i], a);
    EXPECT_EQ(t->tree.factor_b[i], b);
  }
}

TEST_F(Templates, GroupingDirectoriesCommonAndDuplicates) {
  Def("units/a_group", "Orca", "UnitOrca", "speed 1;");
  Def("units/b_group", "Orca", "UnitOrca", "speed 2;");
  Def("units/Common", "shared", "UnitOrca", "");
  Def("units/b_group/COMMON", "shared2", "UnitOrca", "");
  Def("units", "alpha", "UnitBuggy", "");
  Def("buildings", "alpha", "BPillbox", "");  // the lower list wins
  Register();
  EXPECT_EQ(log.Count("LoadObjectDefinition: data\\units\\a_group\\\n"), 1);
  EXPECT_EQ(log.Count("Loading UnitTemplate from file data\\units\\a_group\\Orca\\def ... \n"), 1);
  // Both Orcas and both alphas. The two directories named Common, in either spelling and at either
  // depth, add nothing.
  EXPECT_EQ(log.Count("Loading UnitTemplate from file"), 4);
  EXPECT_EQ(GetUnitTemplate("shared", false), nullptr);
  EXPECT_EQ(GetUnitTemplate("shared2", false), nullptr);
  // Registered last is nearest the head.
  UnitTemplate* orca = GetUnitTemplate("ORCA", false);
  ASSERT_NE(orca, nullptr);
  // The name is stored in lower case, while def_dir keeps the spelling on disk.
  EXPECT_EQ(orca->name, "orca");
  EXPECT_EQ(orca->def_dir, "data\\units\\b_group\\Orca");
  EXPECT_EQ(orca->speed, 2.0f);
  EXPECT_EQ(GetUnitTemplate("alpha", false)->kind, TEMPLATE_BUILDING);
  EXPECT_EQ(GetTemplateTypeByName("Alpha"), 69);
}

TEST_F(Templates, LinkingProducersAndTheMilitaryFactory) {
  Def("buildings", "heavy", "BHeavyWeaponFactory", "");
  Def("buildings", "military", "BMilitaryStructuresFactory", "");
  Def("buildings", "pillbox", "BPillbox", "");
  Def("buildings", "airport", "BSmallAirport", "");
  Def("buildings", "steel", "BSteelWorks", "");
  Def("units", "tank", "UnitNashorn", "parent \"BHeavyWeaponFactory\";");
  Def("units", "boat", "UnitOrca", "parent \"bheavyweaponfactory\";");  // compared with case
  Register();
  LoadTemplateList(TEMPLATE_UNIT);
  LoadTemplateList(TEMPLATE_BUILDING);
  // Linking compares parent lines with class names, so both lists are read from their def files
  // first.
  LinkTemplates();
  UnitTemplate* heavy = GetUnitTemplate("heavy", false);
  ASSERT_EQ(heavy->children.size(), 1u);
  EXPECT_EQ(heavy->children[0]->name, "tank");
  const UnitTemplate* military = GetUnitTemplate("military", false);
  // Neither child has a parent line. They are attached to the military factory by their own
  // classes, and the heavy factory and the steel works are passed over.
  ASSERT_EQ(military->children.size(), 2u);
  EXPECT_EQ(military->children[0]->name, "pillbox");  // list order: newest first
  EXPECT_EQ(military->children[1]->name, "airport");
}

TEST_F(Templates, UnloadAndStepFrames) {
  UnitTemplate* t = Unit("step_frames 2; info_id \"i\";\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Unload(), 0);
  EXPECT_EQ(t->load_state, TEMPLATE_REGISTERED);
  EXPECT_TRUE(t->step_frames.empty());
  EXPECT_TRUE(t->info_id.empty());
  EXPECT_EQ(t->Unload(), -1);  // already unloaded: nothing changes
  EXPECT_EQ(t->load_state, TEMPLATE_REGISTERED);
  EXPECT_EQ(GetUnitTemplate("probe", false), t);  // read again on the next request
  EXPECT_EQ(t->step_frames, (std::vector<int32_t>{2}));
  // A failed template cannot be unloaded, which would otherwise put it back to registered and
  // allow another read.
  t->load_state = TEMPLATE_FAILED;
  EXPECT_EQ(t->Unload(), -1);

  // A step frame counts when it lies after last and up to and including frame. From 4 to 9, frame
  // 9 counts and 4 does not. When frame is below last the animation has wrapped: from 30 to 3,
  // both 31 and 2 count but 5 does not. With frame equal to last nothing is passed.
  const struct {
    std::vector<int32_t> frames;
    int frame, last;
    bool passed;
  } cases[] = {
      {{5}, 3, 30, false}, {{2}, 3, 30, true},  {{31}, 3, 30, true}, {{}, 3, 30, false},
      {{5}, 10, 10, false}, {{10}, 10, 10, false}, {{4, 9}, 9, 4, true}, {{4}, 9, 4, false},
  };
  UnitTemplate s;
  for (const auto& c : cases) {
    s.step_frames = c.frames;
    int last = c.last;
    EXPECT_EQ(s.PassedStepFrame(c.frame, &last), c.passed) << c.frame << " from " << c.last;
    // The caller's last is moved up even when no step was passed, so the next call continues from
    // here.
    EXPECT_EQ(last, c.frame);
  }
}

TEST_F(Templates, PrepareRegistersLoadsAndReleaseDeletes) {
  Def("units", "tank", "UnitNashorn", "parent \"BHeavyWeaponFactory\";");
  Def("buildings", "heavy", "BHeavyWeaponFactory", "");
  Def("objects", "rock", "UnattackableObject", "");
  Def("editor/helpers", "flag", "GeneralHelper", "");
  Def("technologies", "Radar", "Technology", "");
  ASSERT_EQ(Prepare(), 0);
  EXPECT_EQ(log.Count("LoadObjectDefinition: data\\editor\\helpers\\\n"), 1);
  // Prepare has linked as well as loaded: the tank is already a child of the factory its parent
  // line names.
  EXPECT_EQ(GetUnitTemplate("tank", false), GetUnitTemplate("heavy", false)->children.at(0));
  EXPECT_EQ(GetUnitTemplate("radar", false)->load_state, TEMPLATE_KEYWORDS_READ);
  // Objects and helpers are read on first use only.
  EXPECT_EQ(theTemplateLists().heads[TEMPLATE_OBJECT]->load_state, TEMPLATE_REGISTERED);
  EXPECT_EQ(theTemplateLists().heads[TEMPLATE_HELPER]->load_state, TEMPLATE_REGISTERED);
  ReleaseGameData();
  // One line for each of the five templates, whether it was read or only registered.
  EXPECT_EQ(log.Count("Deleting UnitTemplate "), 5);
  EXPECT_EQ(log.Count("Deleting UnitTemplate rock\n"), 1);
  for (UnitTemplate* h : theTemplateLists().heads) EXPECT_EQ(h, nullptr);
}

}  // namespace
