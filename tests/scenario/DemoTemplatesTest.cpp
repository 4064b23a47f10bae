// Every template of the demo archive loads whole, with its model and footprint; the list and a
// picture of the footprints go to build/test-output/objects for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "buildings/BuildingClasses.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "objects/WeaponEffectTable.h"
#include "objects/Entity.h"
#include "render/ConstAnim.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "scenario/WeaponDefinitions.h"
#include "services/FileLibrary.h"
#include "services/LogCapture.h"
#include "support/DemoDevice.h"
#include "support/EntityLists.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "units/InfantryTypes.h"
#include "units/LightVehicles.h"
#include "units/TurretTypes.h"
#include "units/UnitClasses.h"
#include "units/UnitKlaywor.h"
#include "units/UnitMine.h"
#include "units/UnitRocket.h"

namespace {

// Lines of the loader and the footprint that say something went wrong.
const char* const kFailures[] = {"Syntax error", "Lexical error", "Invalid block count", "Missing 'of'",
                                 "not found", "doesn't match", "skipped", "cannot load projection",
                                 "needed for the diagonal map", "Weapon:"};

struct DemoTemplates : ::testing::Test {
  testsupport::TempProgramDir dir;  // no loose files in the way
  LogCapture log;
  std::vector<UnitTemplate*> all;

  void SetUp() override {
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    LoadWeaponDefinitions();
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
    LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
    LoadObjectDefinition("data\\technologies", TEMPLATE_TECHNOLOGY, true);
    LoadObjectDefinition("data\\objects", TEMPLATE_OBJECT, true);
    LoadObjectDefinition("data\\editor\\helpers", TEMPLATE_HELPER, true);
    for (UnitTemplate* head : theTemplateLists().heads)
      for (UnitTemplate* t = head; t; t = t->next) all.push_back(t);
    for (UnitTemplate* t : all) GetUnitTemplate(t->name.c_str(), true);
    LinkTemplates();
  }
  void TearDown() override {
    for (int k = 0; k < TemplateLists::kLists; ++k) theTemplateLists().Delete(k, false);
    theWeaponEffectTable().Clear();
    theEngineServices().FreeSoundRegistry();
    ConstAnim::release_mission();
    theFileLibrary().UnmountAll();
  }
  static bool HasNode(const UnitTemplate* t, const char* name) {
    return t->FirstModel() && t->FirstModel()->find_node(name) >= 0;
  }
};

TEST_F(DemoTemplates, EveryTemplateLoadsWithModelAndFootprint) {
  for (const char* f : kFailures) EXPECT_EQ(log.Count(f), 0) << f << "\n" << log.Text();
  // 45 units (the mine among them), the builder drone, 6 projectiles, 18 scrap piles, 27 buildings, the drone
  // headquarters, 5 scenery objects, the interception marker, a technology object, 21 effect
  // objects (the move marker among them), 9 editor helpers and 2 technologies.
  ASSERT_EQ(all.size(), 137u);

  std::ofstream out(testsupport::TestOutputDir("objects") + "/templates.txt");
  static const char* const kUnitClasses[] = {"LightGround", "HeavyGround", "Air", "Water", "DeepWater", "Static"};
  static const char* const kMoveTypes[] = {"Air", "Infantry", "Wheel", "Chain", "Hover", "SmallWater",
                                           "Water", "InfHover", "WheelHover", "ChainHover", "Static"};
  out << "name             class                type kind unit class   movement   flags length width height size offset\n";
  std::vector<UnitTemplate*> sorted = all;
  std::sort(sorted.begin(), sorted.end(), [](const UnitTemplate* a, const UnitTemplate* b) {
    return a->kind != b->kind ? a->kind < b->kind : a->name < b->name;
  });
  for (const UnitTemplate* t : sorted) {
    SCOPED_TRACE(t->name);
    char line[256];
    ASSERT_GE(t->unit_type, 0);
    ASSERT_LT(t->unit_type, 6);
    ASSERT_GE(t->move_type, 0);
    ASSERT_LT(t->move_type, 11);
    std::snprintf(line, sizeof line, "%-16s %-20s %4d %4d %-11s %-10s 0x%02x %6d %5d %6d %4d %6d\n", t->name.c_str(),
                  t->class_name.c_str(), t->type_id, t->kind, kUnitClasses[t->unit_type], kMoveTypes[t->move_type], t->flags,
                  t->footprint.length, t->footprint.width, t->footprint.height, t->footprint.size,
                  t->footprint.height_offset);
    out << line;
    EXPECT_EQ(t->load_state, TEMPLATE_COMPLETE);
    // Technologies exist only for the research; they have no model.
    const bool technology = t->type_id == 77;
    EXPECT_EQ(t->FirstModel() != nullptr, !technology);
    ASSERT_NE(t->projection, nullptr);
    EXPECT_GT(t->projection->get_size(), 0);
    EXPECT_EQ(HasNode(t, "Target"), !technology);
    EXPECT_EQ(t->projection->map2 != nullptr, t->kind == TEMPLATE_UNIT);
    EXPECT_GT(t->footprint.length, 0);
    EXPECT_LT(t->footprint.length, 128);
  }

  // One template per unit class, named after it, except those the code asks for by name.
  int classes = 0;
  for (int type = 1; type <= 44; ++type) {
    if (type == 10) continue;
    const std::string cls = GetClassNameByType(type);
    std::string name = cls.substr(4);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The shipyard launches its ships by their template names.
    if (name == "spider") name = "spider_h2";
    const UnitTemplate* t = GetUnitTemplate(name.c_str(), false);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->class_name, cls);
    EXPECT_EQ(t->move_type, GetDefaultMoveType(type));
    ++classes;
  }
  EXPECT_EQ(classes, 43);

  // The nodes the unit code looks up by name.
  for (const char* carrier : {"alligator", "crux", "dogster", "snake", "spider_h2", "xodom", "demo_factory"})
    for (const char* node : {"_UnitPos", "_UnitPos01", "_UnitPos02", "_UnitPos03"})
      EXPECT_TRUE(HasNode(GetUnitTemplate(carrier, false), node)) << carrier << " " << node;
  for (const char* turreted : {"nashorn", "buggy", "vulkanum", "ionstar", "titan", "demo_tank"})
    for (const char* node : {"tower", "barrel", "_smoke01", "_MoveSmoke01", "_StartSmoke01"})
      EXPECT_TRUE(HasNode(GetUnitTemplate(turreted, false), node)) << turreted << " " << node;
  EXPECT_FALSE(HasNode(GetUnitTemplate("lightinfantry", false), "tower"));
  // Every infantry template has the animation set of its model and the footsteps of its run.
  for (int type = 1; type <= 44; ++type) {
    if (!IsInfantryType(type)) continue;
    std::string name = std::string(GetClassNameByType(type)).substr(4);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    const UnitTemplate* t = GetUnitTemplate(name.c_str(), false);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_FALSE(t->step_frames.empty()) << name;
    for (const char* anim : {"_nude1", "_nude2", "_nude3", "_fire1", "_fire2", "_fire3", "_die", "_run"}) {
      const std::string file = t->def_dir + "\\" + name + anim + ".ani";
      EXPECT_TRUE(theFileLibrary().FileExists(file.c_str())) << file;
    }
  }
  for (const char* ground : {"step_grass", "step_mud", "step_road", "step_sand", "step_snow"}) {
    const std::string file = std::string("data\\sounds\\u_movement\\") + ground + "\\step01.wav";
    EXPECT_TRUE(theFileLibrary().FileExists(file.c_str())) << file;
  }

  // Links and class-derived values that the demo relies on.
  const UnitTemplate* factory = GetUnitTemplate("demo_factory", false);
  EXPECT_TRUE(std::find(factory->children.begin(), factory->children.end(), GetUnitTemplate("nashorn", false)) !=
              factory->children.end());
  EXPECT_EQ(factory->flags & (kTemplateFlagTubeNet | kTemplateFlagEnergyNode | kTemplateFlagBlocksTiles |
                              kTemplateFlagLevelOnDestroy),
            kTemplateFlagTubeNet | kTemplateFlagEnergyNode | kTemplateFlagBlocksTiles | kTemplateFlagLevelOnDestroy);
  EXPECT_EQ(GetUnitTemplate("tree01", false)->tree.tint_count, 3);
  // The scenery of every object class, the trees with their wind and their textures.
  for (const char* name : {"tree01", "tree02"}) {
    const UnitTemplate* tree = GetUnitTemplate(name, false);
    EXPECT_EQ(tree->type_id, 78) << name;
    EXPECT_GT(tree->tree.sway, 0.0f) << name;
    for (const char* suffix : {".tga", "_snow.tga"}) {
      const std::string texture = std::string("data\\textures\\tree\\") + name + suffix;
      EXPECT_TRUE(theFileLibrary().FileExists(texture.c_str())) << texture;
    }
  }
  const std::pair<const char*, int> scenery[] = {
      {"marker", 73}, {"crates01", 74}, {"windmill01", 75}, {"tech_scanner", 77}};
  for (const auto& [name, type] : scenery) EXPECT_EQ(GetUnitTemplate(name, false)->type_id, type) << name;
  EXPECT_GT(GetUnitTemplate("windmill01", false)->FirstModel()->frame_count(), 1);
  EXPECT_EQ(GetUnitTemplate("orca", false)->unit_type, UNIT_DEEP_WATER);
}

// The weapons the templates name, their effect objects and sounds, and the scrap piles.
TEST_F(DemoTemplates, WeaponsEffectObjectsAndScrap) {
  for (const char* f : kFailures) EXPECT_EQ(log.Count(f), 0) << f;
  const WeaponEffectTable& weapons = theWeaponEffectTable();
  ASSERT_EQ(weapons.Count(), 12);
  for (int i = 0; i < weapons.Count(); ++i) {
    const WeaponEffect* w = weapons.Get(i);
    SCOPED_TRACE(w->name);
    EXPECT_NE(w->shot_sound, nullptr);
    EXPECT_NE(w->explosion_sound, nullptr);
    for (const std::string& object : {w->shot_object, w->explosion_object}) {
      const UnitTemplate* t = GetUnitTemplate(object.c_str(), true);
      ASSERT_NE(t, nullptr) << object;
      EXPECT_EQ(t->class_name, "Explosion");
    }
  }
  // Every unit template with a "weapons" line finds its weapons.
  int armed = 0;
  for (UnitTemplate* t = theTemplateLists().heads[TEMPLATE_UNIT]; t; t = t->next)
    if (std::any_of(t->weapons, t->weapons + kTemplateWeapons, [](int w) { return w >= 0; })) ++armed;
  EXPECT_EQ(armed, 37);
  EXPECT_EQ(GetUnitTemplate("demo_tank", false)->weapons[0], weapons.Find("tank_cannon"));

  // Effect objects animate over several frames and play a sound; the debris and hit effects the
  // unit code names exist.
  for (const char* name : {"ex_shotdetect_rocket_basic", "ex_shotdetect_rocket_bighead", "ex_destruction_03",
                           "ex_destruction_05", "ex_destruction_06", "explosion_big"}) {
    const UnitTemplate* t = GetUnitTemplate(name, true);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->type_id, 76) << name;
    EXPECT_GT(t->FirstModel()->frame_count(), 5) << name;
    EXPECT_GT(t->sound_death.count, 0) << name;
  }
  // Three sizes of scrap, the first the largest, for units and buildings.
  for (const char* prefix : {"scrap", "bscrap"})
    for (int variant = 1; variant <= 3; ++variant) {
      int last = 1 << 20;
      for (int size = 1; size <= 3; ++size) {
        const std::string name = prefix + std::to_string(size) + "_" + std::to_string(variant);
        const UnitTemplate* t = GetUnitTemplate(name.c_str(), false);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->type_id, 46) << name;
        EXPECT_LT(t->footprint.size, last) << name;
        last = t->footprint.size;
      }
    }
}

// Each template's footprint at facings 0 and 1, side by side, one square a pixel.
TEST_F(DemoTemplates, FootprintPicture) {
  constexpr int kPanel = 128, kGap = 4, kCell = 2 * kPanel + 3 * kGap, kColumns = 6;
  const int rows = (static_cast<int>(all.size()) + kColumns - 1) / kColumns;
  const int w = kColumns * kCell, h = rows * (kPanel + 2 * kGap);
  std::vector<uint32_t> px(size_t(w) * size_t(h), 0xFF101010u);
  constexpr uint32_t kEmpty = 0xFF303030u;
  auto at = [&](int x, int y) -> uint32_t& { return px[size_t(y) * size_t(w) + size_t(x)]; };
  // Top-left corner of a template's panel for a facing.
  auto panel = [&](int index, int facing, int* x, int* y) {
    *x = (index % kColumns) * kCell + kGap + facing * (kPanel + kGap);
    *y = (index / kColumns) * (kPanel + 2 * kGap) + kGap;
  };
  std::vector<UnitTemplate*> sorted = all;
  std::sort(sorted.begin(), sorted.end(), [](const UnitTemplate* a, const UnitTemplate* b) {
    return a->kind != b->kind ? a->kind < b->kind : a->name < b->name;
  });
  for (size_t i = 0; i < sorted.size(); ++i) {
    const UnitProjection& p = *sorted[i]->projection;
    const int n = std::min(p.get_size(), kPanel);
    for (int facing = 0; facing < 2; ++facing) {
      int x0, y0;
      panel(static_cast<int>(i), facing, &x0, &y0);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          const uint32_t v = p.get_value(facing, x, y);
          const uint32_t g = v ? 80 + v * 175 / 255 : 0;
          at(x0 + x, y0 + y) = v ? 0xFF000000u | (g / 2) << 16 | g << 8 | (g / 2) : kEmpty;
        }
    }
  }
  testsupport::WritePng(testsupport::TestOutputDir("objects") + "/footprints.png", uint32_t(w), uint32_t(h), px.data());

  // The Nashorn (52 x 32): along the facing on the straight panel, along the diagonal on the other.
  const auto it = std::find_if(sorted.begin(), sorted.end(), [](const UnitTemplate* t) { return t->name == "nashorn"; });
  ASSERT_NE(it, sorted.end());
  const int index = static_cast<int>(it - sorted.begin()), n = (*it)->projection->get_size(), c = n / 2;
  int x0, y0, x1, y1;
  panel(index, 0, &x0, &y0);
  panel(index, 1, &x1, &y1);
  EXPECT_NE(at(x0 + c + 24, y0 + c), kEmpty);  // the front end
  EXPECT_EQ(at(x0 + c + 28, y0 + c), kEmpty);
  EXPECT_EQ(at(x0 + c, y0 + c + 18), kEmpty);  // beyond the side
  EXPECT_NE(at(x1 + c + 17, y1 + c + 17), kEmpty);  // the front end, turned by 45 degrees
  EXPECT_EQ(at(x1 + c + 17, y1 + c - 17), kEmpty);
  // Buildings and objects have no diagonal map.
  const int factory = static_cast<int>(std::find_if(sorted.begin(), sorted.end(), [](const UnitTemplate* t) {
                                         return t->name == "demo_factory";
                                       }) - sorted.begin());
  panel(factory, 1, &x1, &y1);
  EXPECT_EQ(at(x1 + 40, y1 + 40), kEmpty);
  panel(factory, 0, &x0, &y0);
  EXPECT_NE(at(x0 + 40, y0 + 40), kEmpty);
}

// The weapons' projectiles pick distinct flight and water-run models, each with its two smoke
// trails.
TEST_F(DemoTemplates, ProjectilesHaveFlyAndSwimModelsWithSmokeNodes) {
  for (const char* name :
       {"_rocket_basic", "_rocket_small", "_rocket_bighead", "_rocket_airattack", "_torpedo", "_littleboy"}) {
    SCOPED_TRACE(name);
    const UnitTemplate* t = GetUnitTemplate(name, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->class_name, "UnitRocket");
    UnitRocket r;
    r.tmpl = t;
    r.InitModel();
    ASSERT_NE(r.fly_model, nullptr);
    EXPECT_NE(r.fly_model, t->FirstModel());
    EXPECT_NE(r.swim_model, t->FirstModel());
    EXPECT_NE(r.fly_model, r.swim_model);
    for (const ConstAnim* model : {r.fly_model, r.swim_model}) {
      r.props.mesh = const_cast<ConstAnim*>(model);
      r.BindMeshNodes();
      EXPECT_EQ(r.move_smoke_nodes.size(), 1u);
      EXPECT_EQ(r.start_smoke_nodes.size(), 1u);
    }
    r.props.mesh = nullptr;
  }
}

// The infantry, mine, light and turreted vehicle types and the Klaywor: each demo template of these
// classes makes a unit of its own class, not the factory's base-class stand-in.
TEST_F(DemoTemplates, UnitTypesAreMadeAsTheirOwnClasses) {
  static const std::pair<const char*, std::type_index> kClasses[] = {
      {"UnitCommander", typeid(UnitCommander)},     {"UnitCommando", typeid(UnitCommando)},
      {"UnitFlamethrower", typeid(UnitFlamethrower)}, {"UnitGeneralKeswin", typeid(UnitGeneralKeswin)},
      {"UnitGrenadeLauncher", typeid(UnitGrenadeLauncher)}, {"UnitHeavyInfantry", typeid(UnitHeavyInfantry)},
      {"UnitLightInfantry", typeid(UnitLightInfantry)}, {"UnitMajorDallowby", typeid(UnitMajorDallowby)},
      {"UnitSpy", typeid(UnitSpy)},                 {"UnitMine", typeid(UnitMine)},
      {"UnitBNR", typeid(UnitBNR)},                 {"UnitVulkanum", typeid(UnitVulkanum)},
      {"UnitBuggy", typeid(UnitBuggy)},             {"UnitRanger", typeid(UnitRanger)},
      {"UnitKlaywor", typeid(UnitKlaywor)},         {"UnitArchimedes", typeid(UnitArchimedes)},
      {"UnitComet", typeid(UnitComet)},             {"UnitDogster", typeid(UnitDogster)},
      {"UnitNashorn", typeid(UnitNashorn)},         {"UnitOrion", typeid(UnitOrion)},
      {"UnitPulsar", typeid(UnitPulsar)},           {"UnitSamurai", typeid(UnitSamurai)},
      {"UnitSnake", typeid(UnitSnake)},             {"UnitTrogos", typeid(UnitTrogos)},
      {"UnitVulture", typeid(UnitVulture)},         {"UnitXodom", typeid(UnitXodom)},
  };
  testsupport::ResetPlayers();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  // The other tests of this program make their units from the base classes.
  struct Unregister {
    ~Unregister() {
      for (const auto& c : kClasses) RegisterObjectClass(c.first, nullptr);
      testsupport::DeleteAllEntities();
    }
  } unregister;
  for (const auto& [cls, type] : kClasses) {
    SCOPED_TRACE(cls);
    int templates = 0;
    for (const UnitTemplate* t : all) {
      if (t->class_name != cls) continue;
      ++templates;
      Entity* e = CreateUnit(t->name.c_str(), 0, kNoEntityId);
      ASSERT_NE(e, nullptr) << t->name;
      EXPECT_EQ(std::type_index(typeid(*e)), type) << t->name << " is made as " << typeid(*e).name();
      EXPECT_EQ(e->TypeId(), GetClassTypeByName(cls)) << t->name;
    }
    EXPECT_GT(templates, 0) << "no demo template";
  }
}

}  // namespace
