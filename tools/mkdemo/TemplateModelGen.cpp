// Procedural models (boxes and cylinders) and footprint maps for the demo templates.
#include "TemplateModelGen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EffectModelGen.h"
#include "InfantryGen.h"
#include "ModelParts.h"
#include "PowerNodesGen.h"
#include "ProducerNodesGen.h"
#include "platform/fs/Fs.h"
#include "services/DefFileParser.h"
#include "services/StrDup.h"
#include "services/StrFormat.h"
#include "services/TgaImage.h"

namespace {

using namespace mkdemo;

enum Body { TRACKED, WHEELED, HOVER, INFANTRY, AIRCRAFT, SHIP, SUBMARINE, TOWER, ROCKET, MINE, BUILDING, FIXED };

// The look of a class: body, length along the facing, width across it and height in world units,
// whether it turns a turret ("tower") and whether units get out of it.
struct Shape {
  const char* cls;
  Body body;
  int length, width, height;
  bool turret, carrier;
};

const Shape kShapes[] = {
    {"UnitAlligator", HOVER, 44, 26, 14, false, true},     {"UnitAnt", TRACKED, 36, 22, 16, true, false},
    {"UnitArchimedes", TRACKED, 46, 28, 18, true, false},  {"UnitBNR", HOVER, 36, 24, 16, true, false},
    {"UnitBuggy", WHEELED, 28, 18, 12, true, false},       {"UnitComet", TRACKED, 44, 28, 18, true, false},
    {"UnitCommander", INFANTRY, 6, 4, 12, false, false},   {"UnitCommando", INFANTRY, 6, 4, 12, false, false},
    {"UnitCrux", AIRCRAFT, 60, 40, 18, false, true},       {"UnitDogster", TRACKED, 40, 26, 16, true, true},
    {"UnitEID", AIRCRAFT, 40, 36, 10, false, false},       {"UnitExterminator", AIRCRAFT, 48, 40, 12, false, false},
    {"UnitFlamethrower", INFANTRY, 6, 4, 12, false, false}, {"UnitGeneralKeswin", INFANTRY, 6, 4, 13, false, false},
    {"UnitGenom", AIRCRAFT, 36, 30, 12, false, false},     {"UnitGhost", AIRCRAFT, 44, 40, 10, false, false},
    {"UnitGrenadeLauncher", INFANTRY, 6, 4, 12, false, false},
    {"UnitHeavyInfantry", INFANTRY, 8, 6, 14, false, false},
    {"UnitIonstar", TOWER, 24, 24, 40, true, false},       {"UnitKlaywor", TRACKED, 40, 28, 16, true, false},
    {"UnitLightInfantry", INFANTRY, 6, 4, 12, false, false}, {"UnitMagpie", TRACKED, 44, 28, 18, true, false},
    {"UnitMajorDallowby", INFANTRY, 6, 4, 13, false, false}, {"UnitTessera", TOWER, 20, 20, 32, true, false},
    {"UnitNashorn", TRACKED, 52, 32, 22, true, false},     {"UnitOrca", SUBMARINE, 70, 18, 12, false, false},
    {"UnitOrion", TRACKED, 48, 30, 20, true, false},       {"UnitPluton", TOWER, 24, 24, 36, true, false},
    {"UnitPulsar", TRACKED, 50, 32, 22, true, false},      {"UnitRanger", WHEELED, 32, 20, 14, true, false},
    {"UnitRune", TOWER, 22, 22, 30, true, false},          {"UnitSamurai", TRACKED, 58, 36, 24, true, false},
    {"UnitSkull", TOWER, 26, 26, 34, true, false},         {"UnitSnake", TRACKED, 46, 28, 18, true, true},
    {"UnitSpider", SHIP, 80, 30, 22, false, true},         {"UnitTitan", SHIP, 110, 34, 34, true, false},
    {"UnitTrogos", TRACKED, 48, 30, 20, true, false},      {"UnitVulkanum", HOVER, 44, 28, 18, true, false},
    {"UnitVulture", TRACKED, 44, 28, 20, true, false},     {"UnitWrecker", SHIP, 90, 30, 26, true, false},
    {"UnitXodom", TRACKED, 64, 36, 20, true, true},        {"UnitZenit", SHIP, 70, 26, 26, true, false},
    {"UnitSpy", INFANTRY, 6, 4, 12, false, false},        {"UnitMine", MINE, 6, 6, 2, false, false},
    // The builder drone: a small flyer.
    {"UnitCreator", AIRCRAFT, 22, 20, 8, false, false},
    // Rockets, bombs and torpedoes: a body along the facing with fins in flight.
    {"UnitRocket", ROCKET, 14, 3, 3, false, false},
    // Buildings: a hall under a roof.
    {"BIronOreMine", BUILDING, 48, 48, 30, false, false},   {"BAldiniumMine", BUILDING, 48, 48, 30, false, false},
    {"BLightWeaponFactory", BUILDING, 64, 48, 40, false, true},
    {"BAirplaneFactory", BUILDING, 72, 56, 36, false, true}, {"BShipyard", BUILDING, 80, 48, 30, false, true},
    {"BMilitaryStructuresFactory", BUILDING, 64, 56, 40, false, true},
    {"BSteelWorks", BUILDING, 56, 48, 44, false, false},    {"BSpecialSteelWorks", BUILDING, 56, 48, 44, false, false},
    {"BPowerPlant", BUILDING, 56, 56, 50, false, false},    {"BWindmill", BUILDING, 24, 24, 60, false, false},
    {"BSolarPowerPlant", BUILDING, 48, 48, 16, false, false}, {"BTidalPowerPlant", BUILDING, 48, 32, 20, false, false},
    {"BPumpingStation", BUILDING, 40, 40, 28, false, false}, {"BHQEconomyMode", BUILDING, 80, 80, 50, false, true},
    {"BAcademy", BUILDING, 64, 56, 40, false, true},         {"BBigAirport", BUILDING, 96, 80, 20, false, true},
    {"BHarbor", BUILDING, 80, 56, 24, false, true},          {"BEnergyRelayPost", BUILDING, 16, 16, 40, false, false},
    {"BRailwayTube", BUILDING, 16, 16, 8, false, false},     {"BHQMilitary", BUILDING, 64, 64, 40, false, true},
    {"BPillbox", BUILDING, 24, 24, 14, false, true},         {"BWallSegment", BUILDING, 16, 8, 20, false, false},
    {"BSmallAirport", BUILDING, 40, 40, 6, false, true},     {"BTubeCenter", BUILDING, 16, 16, 16, false, false},
    {"BERPMilitary", BUILDING, 16, 16, 40, false, false},    {"BDummyBuilding", BUILDING, 40, 40, 24, false, false},
    // Classes whose demo models are written elsewhere: the footprint only.
    {"BHeavyWeaponFactory", FIXED, 64, 64, 60, false, true}, {"BaseTree", FIXED, 6, 6, 36, false, false},
    {"GeneralHelper", FIXED, 16, 16, 14, false, false},     {"UnattackableObject", FIXED, 18, 18, 42, false, false},
    {"AttackableObject", FIXED, 20, 20, 20, false, false},  {"Technology", FIXED, 1, 1, 1, false, false},
};

// The nodes that code looks up by name beyond the body's own: where each sits on its parent (in
// shares of the model's length, width and height, from the centre, z up) and, for a box, its half
// extents. The classes turn them about fixed axes of the node's frame: wheels about y (x on the
// ranger, whose wheels are turned a quarter so that x runs across), barrel clusters about x along
// the barrel, the carriage about y, dishes and launchers about z.
enum NodeKind { NODE_EMPTY, NODE_BOX, NODE_EMITTER };
static_assert(int(NODE_BOX) == int(POWER_NODE_BOX) && int(NODE_EMITTER) == int(POWER_NODE_EMITTER));
struct NamedNode {
  const char* cls;
  const char* name;
  const char* parent;  // a node built before it; null the root
  NodeKind kind;
  Vec3 at, half = {};
  DemoEffect effect = DEMO_SMOKE;  // an emitter's
};

const NamedNode kNamedNodes[] = {
    // The light vehicles' dish, carriage, barrels, launcher and guns; the mine's blinking light.
    {"UnitBNR", "BNR", "tower", NODE_BOX, {0, 0, 0.35f}, {0.05f, 0.4f, 0.12f}},
    {"UnitVulkanum", "ENGINE", "tower", NODE_BOX, {0, 0, 0.3f}, {0.08f, 0.12f, 0.1f}},
    {"UnitVulkanum", "CANNON", "ENGINE", NODE_BOX, {0.3f, 0, 0}, {0.25f, 0.06f, 0.06f}},
    {"UnitVulkanum", "_shot01", "CANNON", NODE_EMPTY, {0.28f, 0, 0}},
    {"UnitVulkanum", "_shell01", "ENGINE", NODE_EMITTER, {0, 0.15f, 0}, {}, DEMO_SPARKS},
    {"UnitBuggy", "rockets", nullptr, NODE_BOX, {0.15f, 0, 0.95f}, {0.15f, 0.2f, 0.15f}},
    {"UnitBuggy", "_shot", "rockets", NODE_EMPTY, {0.2f, 0, 0.05f}},
    {"UnitRanger", "GATLING_1", "tower", NODE_BOX, {0.3f, 0.2f, 0.3f}, {0.2f, 0.05f, 0.08f}},
    {"UnitRanger", "GATLING_2", "tower", NODE_BOX, {0.3f, -0.2f, 0.3f}, {0.2f, 0.05f, 0.08f}},
    {"UnitRanger", "_shot01", "GATLING_1", NODE_EMPTY, {0.22f, 0, 0}},
    {"UnitRanger", "_shot02", "GATLING_2", NODE_EMPTY, {0.22f, 0, 0}},
    {"UnitRanger", "_shell01", "GATLING_1", NODE_EMITTER, {0, 0.1f, 0}, {}, DEMO_SPARKS},
    {"UnitRanger", "_shell02", "GATLING_2", NODE_EMITTER, {0, -0.1f, 0}, {}, DEMO_SPARKS},
    {"UnitMine", "_mine", nullptr, NODE_EMITTER, {0, 0, 1.5f}, {}, DEMO_BLINK},
    // The service vehicle's arm on its turret: four joints bending about their y axes, the tip and
    // its effects at the end, the supply beam's end on the hull. Short enough for the arm solver.
    {"UnitAnt", "arm1", "tower", NODE_BOX, {0.05f, 0, 0.3f}, {0.04f, 0.06f, 0.08f}},
    {"UnitAnt", "arm2", "arm1", NODE_BOX, {0.17f, 0, 0}, {0.05f, 0.05f, 0.06f}},
    {"UnitAnt", "arm3", "arm2", NODE_BOX, {0.17f, 0, 0}, {0.05f, 0.05f, 0.06f}},
    {"UnitAnt", "arm4", "arm3", NODE_BOX, {0.14f, 0, 0}, {0.04f, 0.04f, 0.05f}},
    {"UnitAnt", "_zvar01", "arm4", NODE_EMITTER, {0.08f, 0, 0}, {}, DEMO_SPARKS},
    {"UnitAnt", "_zvar02", "arm4", NODE_EMITTER, {0.08f, 0.05f, 0}, {}, DEMO_SPARKS},
    {"UnitAnt", "_zvar03", "arm4", NODE_EMITTER, {0.06f, 0.05f, 0}, {}, DEMO_SMOKE},
    {"UnitAnt", "_zvar04", "arm4", NODE_EMITTER, {0.06f, -0.05f, 0}, {}, DEMO_SMOKE},
    {"UnitAnt", "_target", nullptr, NODE_EMPTY, {-0.2f, 0, 0.7f}},
    // The support ship's beam point and the debris of its sinking.
    {"UnitSpider", "_target", nullptr, NODE_EMPTY, {0.2f, 0, 0.8f}},
    {"UnitSpider", "_death01", nullptr, NODE_EMPTY, {0.3f, 0.2f, 0.5f}},
    {"UnitSpider", "_death03", nullptr, NODE_EMPTY, {-0.3f, -0.2f, 0.5f}},
    {"UnitSpider", "_death02_explo", nullptr, NODE_EMPTY, {0, 0, 0.5f}},
    // The work smoke of the two factories that smoke while producing.
    {"BLightWeaponFactory", "Smoke", nullptr, NODE_EMITTER, {-0.3f, 0.25f, 1.0f}},
    {"BLightWeaponFactory", "Smoke01", nullptr, NODE_EMITTER, {-0.3f, -0.25f, 1.0f}},
    {"BAirplaneFactory", "Smoke01", nullptr, NODE_EMITTER, {-0.3f, 0.25f, 1.0f}},
    {"BAirplaneFactory", "Smoke02", nullptr, NODE_EMITTER, {-0.3f, -0.25f, 1.0f}},
    // The energy supplier's beam point on top of the relay post.
    {"BEnergyRelayPost", "target", nullptr, NODE_EMPTY, {0, 0, 1.0f}},
    // Where the harbour looks for ships waiting outside: off its front, by the unloading place.
    {"BHarbor", "ship_center", nullptr, NODE_EMPTY, {0.6f, 0, 0}},
    // The drone's jets under its wings and the plasma beams below its nose.
    {"UnitCreator", "_jet1", nullptr, NODE_EMITTER, {-0.3f, 0.45f, 0.2f}, {}, DEMO_FIRE},
    {"UnitCreator", "_jet2", nullptr, NODE_EMITTER, {-0.3f, -0.45f, 0.2f}, {}, DEMO_FIRE},
    {"UnitCreator", "_plasma01", nullptr, NODE_EMITTER, {0.3f, 0.2f, -0.2f}, {}, DEMO_SPARKS},
    {"UnitCreator", "_plasma02", nullptr, NODE_EMITTER, {0.3f, -0.2f, -0.2f}, {}, DEMO_SPARKS},
    // The aircraft types' guns, muzzles, shell ejection, bomb bay, rocket smoke and debris.
    {"UnitEID", "GATLING_1", nullptr, NODE_EMPTY, {0.3f, 0.35f, 0.3f}},
    {"UnitEID", "GATLING_2", nullptr, NODE_EMPTY, {0.3f, -0.35f, 0.3f}},
    {"UnitEID", "_shot01", nullptr, NODE_EMPTY, {0.5f, 0.35f, 0.3f}},
    {"UnitEID", "_shot02", nullptr, NODE_EMPTY, {0.5f, -0.35f, 0.3f}},
    {"UnitEID", "_shell01", nullptr, NODE_EMITTER, {0.2f, 0.35f, 0.2f}, {}, DEMO_SPARKS},
    {"UnitEID", "_shell02", nullptr, NODE_EMITTER, {0.2f, -0.35f, 0.2f}, {}, DEMO_SPARKS},
    {"UnitEID", "_death01_explo", nullptr, NODE_EMPTY, {0, 0, 0.5f}},
    {"UnitExterminator", "_shot01", nullptr, NODE_EMPTY, {0.1f, 0, 0.2f}},
    {"UnitExterminator", "_death01", nullptr, NODE_EMPTY, {0.3f, 0.3f, 0.5f}},
    {"UnitExterminator", "_death02", nullptr, NODE_EMPTY, {-0.3f, 0.3f, 0.5f}},
    {"UnitExterminator", "_death03_explo", nullptr, NODE_EMPTY, {0, 0, 0.5f}},
    {"UnitExterminator", "_death04", nullptr, NODE_EMPTY, {-0.3f, -0.3f, 0.5f}},
    {"UnitExterminator", "_death05", nullptr, NODE_EMPTY, {0.3f, -0.3f, 0.5f}},
    {"UnitGenom", "_shot11_gatling", nullptr, NODE_EMPTY, {0.5f, 0.15f, 0.3f}},
    {"UnitGenom", "_shot12_gatling", nullptr, NODE_EMPTY, {0.5f, -0.15f, 0.3f}},
    {"UnitGenom", "_normal_smoke01", nullptr, NODE_EMITTER, {0.1f, 0.45f, 0.4f}},
    {"UnitGenom", "_normal_smoke02", nullptr, NODE_EMITTER, {0.1f, -0.45f, 0.4f}},
    {"UnitGhost", "_bomb", nullptr, NODE_EMPTY, {0, 0, 0.2f}},
    {"UnitCrux", "_death01", nullptr, NODE_EMPTY, {0.3f, 0.2f, 0.5f}},
    {"UnitCrux", "_death03", nullptr, NODE_EMPTY, {-0.3f, -0.2f, 0.5f}},
    {"UnitCrux", "_death02_explo", nullptr, NODE_EMPTY, {0, 0, 0.5f}},
    {"UnitGenom", "_death01", nullptr, NODE_EMPTY, {0.3f, 0.2f, 0.5f}},
    {"UnitGenom", "_death03", nullptr, NODE_EMPTY, {-0.3f, -0.2f, 0.5f}},
    {"UnitGenom", "_death02_explo", nullptr, NODE_EMPTY, {0, 0, 0.5f}},
    {"UnitGhost", "_death01", nullptr, NODE_EMPTY, {0.3f, 0.2f, 0.5f}},
    {"UnitGhost", "_death03", nullptr, NODE_EMPTY, {-0.3f, -0.2f, 0.5f}},
    {"UnitGhost", "_death02_explo", nullptr, NODE_EMPTY, {0, 0, 0.5f}},
    // Where the headquarters' drones land: on the roof, toward its front.
    {"BHQEconomyMode", "Creatorpos", nullptr, NODE_EMPTY, {0.25f, 0, 1.0f}},
    // The headquarters' beam to its drones, its counter-beam and the beam's target on the roof.
    {"BHQEconomyMode", "beam", nullptr, NODE_EMITTER, {0.3f, 0.2f, 1.0f}, {}, DEMO_SPARKS},
    {"BHQEconomyMode", "antibeam", nullptr, NODE_EMITTER, {0.3f, -0.2f, 1.0f}, {}, DEMO_SPARKS},
    {"BHQEconomyMode", "target01", nullptr, NODE_EMITTER, {0.25f, 0, 1.05f}, {}, DEMO_BLINK},
    // The power plant's beacon and its target point, which sparks once it works.
    {"BPowerPlant", "Korona1", nullptr, NODE_EMITTER, {0, 0, 1.1f}, {}, DEMO_BLINK},
    {"BPowerPlant", "Target", nullptr, NODE_EMITTER, {0, 0, 0.5f}, {}, DEMO_SPARKS},
    {"BSteelWorks", "Korona1", nullptr, NODE_EMITTER, {0, 0, 1.1f}, {}, DEMO_BLINK},
    // The towers' turning parts on their turret ("tower"), muzzles, shells, smoke and the point
    // their supply beam joins; the Tessera's six rocket tubes.
    {"UnitIonstar", "CANNON", "tower", NODE_BOX, {0.3f, 0, 0.05f}, {0.3f, 0.06f, 0.05f}},
    {"UnitIonstar", "_shot01", "CANNON", NODE_EMPTY, {0.3f, 0, 0}},
    {"UnitIonstar", "_shell01", "tower", NODE_EMITTER, {0, 0.3f, 0.05f}, {}, DEMO_SPARKS},
    {"UnitTessera", "TURRET", "tower", NODE_BOX, {0, 0, 0.15f}, {0.25f, 0.3f, 0.08f}},
    {"UnitPluton", "TURRET", "tower", NODE_BOX, {0, 0, 0.1f}, {0.2f, 0.2f, 0.05f}},
    {"UnitPluton", "ENGINE", "TURRET", NODE_BOX, {0.15f, 0, 0.05f}, {0.1f, 0.08f, 0.05f}},
    {"UnitPluton", "GATLING", "ENGINE", NODE_BOX, {0.3f, 0, 0}, {0.25f, 0.05f, 0.05f}},
    {"UnitPluton", "_shot01", "GATLING", NODE_EMPTY, {0.28f, 0, 0}},
    {"UnitPluton", "_shell01", "ENGINE", NODE_EMITTER, {0, 0.15f, 0}, {}, DEMO_SPARKS},
    {"UnitRune", "TURRET", "tower", NODE_BOX, {0, 0, 0.12f}, {0.3f, 0.1f, 0.05f}},
    {"UnitSkull", "TURRET", "tower", NODE_BOX, {0, 0, 0.1f}, {0.22f, 0.22f, 0.05f}},
    {"UnitSkull", "CANNONS", "TURRET", NODE_BOX, {0.25f, 0, 0.05f}, {0.25f, 0.15f, 0.04f}},
    {"UnitSkull", "_shot01", "CANNONS", NODE_EMPTY, {0.28f, 0.1f, 0}},
    {"UnitSkull", "_shot02", "CANNONS", NODE_EMPTY, {0.28f, -0.1f, 0}},
    {"UnitSkull", "_shell01", "TURRET", NODE_EMITTER, {0, 0.25f, 0}, {}, DEMO_SPARKS},
    {"UnitSkull", "_shell02", "TURRET", NODE_EMITTER, {0, -0.25f, 0}, {}, DEMO_SPARKS},
    // The scrap collector's sliding arm with its two beam heads, the third beam's point on the hull.
    {"UnitMagpie", "arm", "tower", NODE_BOX, {0.35f, 0, 0.2f}, {0.2f, 0.05f, 0.05f}},
    {"UnitMagpie", "_beam1", "arm", NODE_EMITTER, {0.2f, 0.05f, 0}, {}, DEMO_SPARKS},
    {"UnitMagpie", "_beam2", "arm", NODE_EMITTER, {0.2f, -0.05f, 0}, {}, DEMO_SPARKS},
    {"UnitMagpie", "_beam3", nullptr, NODE_EMPTY, {-0.3f, 0, 0.6f}},
    // The turreted types' poses, weapons, rocket tubes and smoke, spread along the upper hull with
    // the weapon toward the front.
    {"UnitArchimedes", "LAUNCHER", nullptr, NODE_EMPTY, {0.1f, -0.2f, 0.9f}},
    {"UnitArchimedes", "_shot01_rocket", nullptr, NODE_EMPTY, {0.12f, -0.17f, 0.9f}},
    {"UnitArchimedes", "_respawn_01_rocket", nullptr, NODE_EMPTY, {0.14f, -0.14f, 0.9f}},
    {"UnitArchimedes", "_shot02_rocket", nullptr, NODE_EMPTY, {0.16f, -0.11f, 0.9f}},
    {"UnitArchimedes", "_respawn_02_rocket", nullptr, NODE_EMPTY, {0.18f, -0.08f, 0.9f}},
    {"UnitArchimedes", "_shot03_rocket", nullptr, NODE_EMPTY, {0.2f, -0.05f, 0.9f}},
    {"UnitArchimedes", "_respawn_03_rocket", nullptr, NODE_EMPTY, {0.22f, -0.02f, 0.9f}},
    {"UnitArchimedes", "_shot04_rocket", nullptr, NODE_EMPTY, {0.24f, 0.01f, 0.9f}},
    {"UnitArchimedes", "_respawn_04_rocket", nullptr, NODE_EMPTY, {0.26f, 0.04f, 0.9f}},
    {"UnitArchimedes", "_normal_smoke01", nullptr, NODE_EMITTER, {0.28f, 0.07f, 0.9f}},
    {"UnitArchimedes", "_normal_smoke02", nullptr, NODE_EMITTER, {0.3f, 0.1f, 0.9f}},
    {"UnitArchimedes", "_smokepost01", nullptr, NODE_EMITTER, {0.32f, 0.13f, 0.9f}},
    {"UnitArchimedes", "_smokepost02", nullptr, NODE_EMITTER, {0.34f, 0.16f, 0.9f}},
    {"UnitArchimedes", "_smokepost03", nullptr, NODE_EMITTER, {0.36f, 0.19f, 0.9f}},
    {"UnitArchimedes", "_smokepost04", nullptr, NODE_EMITTER, {0.38f, 0.22f, 0.9f}},
    {"UnitComet", "TURRET", nullptr, NODE_EMPTY, {0.1f, -0.2f, 0.9f}},
    {"UnitComet", "_shot01_rocket", nullptr, NODE_EMPTY, {0.12f, -0.17f, 0.9f}},
    {"UnitComet", "_respawn_01_rocket", nullptr, NODE_EMPTY, {0.14f, -0.14f, 0.9f}},
    {"UnitComet", "_shot02_rocket", nullptr, NODE_EMPTY, {0.16f, -0.11f, 0.9f}},
    {"UnitComet", "_respawn_02_rocket", nullptr, NODE_EMPTY, {0.18f, -0.08f, 0.9f}},
    {"UnitComet", "_shot03_rocket", nullptr, NODE_EMPTY, {0.2f, -0.05f, 0.9f}},
    {"UnitComet", "_respawn_03_rocket", nullptr, NODE_EMPTY, {0.22f, -0.02f, 0.9f}},
    {"UnitComet", "_shot04_rocket", nullptr, NODE_EMPTY, {0.24f, 0.01f, 0.9f}},
    {"UnitComet", "_respawn_04_rocket", nullptr, NODE_EMPTY, {0.26f, 0.04f, 0.9f}},
    {"UnitComet", "_shot05_rocket", nullptr, NODE_EMPTY, {0.28f, 0.07f, 0.9f}},
    {"UnitComet", "_respawn_05_rocket", nullptr, NODE_EMPTY, {0.3f, 0.1f, 0.9f}},
    {"UnitComet", "_shot06_rocket", nullptr, NODE_EMPTY, {0.32f, 0.13f, 0.9f}},
    {"UnitComet", "_respawn_06_rocket", nullptr, NODE_EMPTY, {0.34f, 0.16f, 0.9f}},
    {"UnitComet", "_normal_smoke01", nullptr, NODE_EMITTER, {0.36f, 0.19f, 0.9f}},
    {"UnitComet", "_normal_smoke02", nullptr, NODE_EMITTER, {0.38f, 0.22f, 0.9f}},
    {"UnitComet", "_smokepost01", nullptr, NODE_EMITTER, {0.4f, 0.25f, 0.9f}},
    {"UnitComet", "_smokepost02", nullptr, NODE_EMITTER, {0.42f, 0.28f, 0.9f}},
    {"UnitComet", "_smokepost03", nullptr, NODE_EMITTER, {0.44f, 0.31f, 0.9f}},
    {"UnitComet", "_smokepost04", nullptr, NODE_EMITTER, {0.46f, 0.34f, 0.9f}},
    {"UnitNashorn", "TURRET", nullptr, NODE_EMPTY, {0.1f, -0.2f, 0.9f}},
    {"UnitNashorn", "GATLING", nullptr, NODE_EMPTY, {0.12f, -0.17f, 0.9f}},
    {"UnitNashorn", "_shot01", nullptr, NODE_EMPTY, {0.14f, -0.14f, 0.9f}},
    {"UnitNashorn", "_shot02", nullptr, NODE_EMPTY, {0.16f, -0.11f, 0.9f}},
    {"UnitOrion", "TURRET", nullptr, NODE_EMPTY, {0.1f, -0.2f, 0.9f}},
    {"UnitPulsar", "cannon", nullptr, NODE_EMPTY, {0.1f, -0.2f, 0.9f}},
    {"UnitPulsar", "cannon2", nullptr, NODE_EMPTY, {0.12f, -0.17f, 0.9f}},
    {"UnitPulsar", "pillar", nullptr, NODE_EMPTY, {0.14f, -0.14f, 0.9f}},
    {"UnitPulsar", "Pillar2", nullptr, NODE_EMPTY, {0.16f, -0.11f, 0.9f}},
    {"UnitPulsar", "Pillar3", nullptr, NODE_EMPTY, {0.18f, -0.08f, 0.9f}},
    {"UnitPulsar", "radar", nullptr, NODE_EMPTY, {0.2f, -0.05f, 0.9f}},
    {"UnitPulsar", "_shot", nullptr, NODE_EMPTY, {0.22f, -0.02f, 0.9f}},
    {"UnitSamurai", "LAUNCHER", nullptr, NODE_EMPTY, {0.1f, -0.2f, 0.9f}},
    {"UnitSamurai", "BIG_GATLING", nullptr, NODE_EMPTY, {0.12f, -0.17f, 0.9f}},
    {"UnitSamurai", "_shot01_biggatling", nullptr, NODE_EMPTY, {0.14f, -0.14f, 0.9f}},
    {"UnitSamurai", "_shot03_rocket", nullptr, NODE_EMPTY, {0.16f, -0.11f, 0.9f}},
    {"UnitSamurai", "_respawn_03_rocket", nullptr, NODE_EMPTY, {0.18f, -0.08f, 0.9f}},
    {"UnitSamurai", "_shot04_rocket", nullptr, NODE_EMPTY, {0.2f, -0.05f, 0.9f}},
    {"UnitSamurai", "_respawn_04_rocket", nullptr, NODE_EMPTY, {0.22f, -0.02f, 0.9f}},
    {"UnitSamurai", "_shot05_rocket", nullptr, NODE_EMPTY, {0.24f, 0.01f, 0.9f}},
    {"UnitSamurai", "_respawn_05_rocket", nullptr, NODE_EMPTY, {0.26f, 0.04f, 0.9f}},
    {"UnitSamurai", "_shot06_rocket", nullptr, NODE_EMPTY, {0.28f, 0.07f, 0.9f}},
    {"UnitSamurai", "_respawn_06_rocket", nullptr, NODE_EMPTY, {0.3f, 0.1f, 0.9f}},
    {"UnitSamurai", "_normal_smoke02", nullptr, NODE_EMITTER, {0.32f, 0.13f, 0.9f}},
    {"UnitSamurai", "_normal_smoke03", nullptr, NODE_EMITTER, {0.34f, 0.16f, 0.9f}},
    {"UnitSnake", "CANNON", nullptr, NODE_EMPTY, {0.1f, -0.2f, 0.9f}},
    {"UnitSnake", "_shot01", nullptr, NODE_EMPTY, {0.12f, -0.17f, 0.9f}},
    {"UnitTrogos", "ROTOR", nullptr, NODE_EMPTY, {0.1f, -0.2f, 0.9f}},
    {"UnitTrogos", "KATODA_1", nullptr, NODE_EMPTY, {0.12f, -0.17f, 0.9f}},
    {"UnitTrogos", "KATODA_2", nullptr, NODE_EMPTY, {0.14f, -0.14f, 0.9f}},
    {"UnitTrogos", "KATODA_3", nullptr, NODE_EMPTY, {0.16f, -0.11f, 0.9f}},
    {"UnitTrogos", "KATODA_4", nullptr, NODE_EMPTY, {0.18f, -0.08f, 0.9f}},
    {"UnitTrogos", "_minus01", nullptr, NODE_EMPTY, {0.2f, -0.05f, 0.9f}},
    {"UnitTrogos", "_minus02", nullptr, NODE_EMPTY, {0.22f, -0.02f, 0.9f}},
    {"UnitTrogos", "_minus03", nullptr, NODE_EMPTY, {0.24f, 0.01f, 0.9f}},
    {"UnitTrogos", "_minus04", nullptr, NODE_EMPTY, {0.26f, 0.04f, 0.9f}},
    {"UnitTrogos", "_shot01", nullptr, NODE_EMPTY, {0.28f, 0.07f, 0.9f}},
    {"UnitVulture", "_shot01", nullptr, NODE_EMPTY, {0.1f, -0.2f, 0.9f}},
};

// The ranger's wheels roll about their frame's x axis.
bool WheelFrameTurned(const char* cls) { return StrCmpNoCase(cls, "UnitRanger") == 0; }

constexpr int kTowerBuildFrames = 50;
// How far a shipyard's dock reaches beyond its hall, on either side.
constexpr int kShipyardDock = 24;

// The building templates a Klaywor can carry; each gets a variant of its model showing the load.
const char* const kKlayworLoads[] = {"erpmilitary", "smallairport"};

const Shape* FindShape(const char* cls) {
  for (const Shape& s : kShapes)
    if (StrCmpNoCase(s.cls, cls) == 0) return &s;
  return nullptr;
}

uint32_t BodyColour(Body b) {
  switch (b) {
    case TRACKED: return 0xFF7A8450u;
    case WHEELED: return 0xFFB09A68u;
    case HOVER: return 0xFF6A8094u;
    case INFANTRY: return 0xFF8C8460u;
    case AIRCRAFT: return 0xFF9098A0u;
    case SHIP: return 0xFF70767Cu;
    case SUBMARINE: return 0xFF3A4656u;
    case ROCKET: return 0xFFD0603Cu;
    default: return 0xFFA09C94u;
  }
}

// A darker shade for the ambient colour and the texture's patches.
uint32_t Shade(uint32_t c, int percent) {
  auto ch = [&](int s) { return ((c >> s & 0xFFu) * static_cast<uint32_t>(percent) / 100u) << s; };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

// The building classes whose demo models smoke when damaged and light a lamp by night.
bool SmokesWhenDamaged(const char* cls) {
  for (const char* c : {"BPowerPlant", "BSteelWorks", "BLightWeaponFactory"})
    if (StrCmpNoCase(cls, c) == 0) return true;
  return false;
}

// Builds the model of a template: meshes by body, then the nodes that code looks up by name.
class ModelBuilder {
 public:
  // fins: the flight variant of a rocket.
  ModelBuilder(ModelWriter& w, const Shape& s, const std::string& texture, bool fins = false, bool load = false)
      : w_(w), s_(s), texture_(texture), anim_(ConstAnim::create(1)), fins_(fins), load_(load) {
    id_.SetIdentity();
    const uint32_t c = BodyColour(s.body);
    mat_ = Material(c, Shade(c, 45), texture.c_str());
    dark_ = Material(Shade(c, 60), Shade(c, 25), texture.c_str());
  }

  void Build(const char* file) {
    const float L = float(s_.length), W = float(s_.width), H = float(s_.height);
    int root = -1;
    switch (s_.body) {
      case TRACKED:
        root = Part("hull", mat_, {{-L * 0.45f, -W * 0.35f, H * 0.25f}, {L * 0.45f, W * 0.35f, H * 0.55f}});
        Part("track_l", dark_, {{-L / 2, W * 0.32f, 0}, {L / 2, W / 2, H * 0.3f}}, root);
        Part("track_r", dark_, {{-L / 2, -W / 2, 0}, {L / 2, -W * 0.32f, H * 0.3f}}, root);
        Turret(root, At(-L * 0.05f, 0, H * 0.55f), W * 0.28f, H * 0.3f, L * 0.5f);
        break;
      case WHEELED:
        root = Part("hull", mat_, {{-L * 0.45f, -W * 0.4f, H * 0.3f}, {L * 0.45f, W * 0.4f, H * 0.65f}});
        for (int i = 0; i < 4; ++i) {
          // Each wheel turns about its own centre.
          const float x = (i < 2 ? 1.0f : -1.0f) * L * 0.3f, y = (i % 2 ? 1.0f : -1.0f) * W * 0.42f;
          const bool turned = WheelFrameTurned(s_.cls);
          Matrix4 at = turned ? QuarterTurn() : At(0, 0, 0);
          at.m[12] = x, at.m[13] = y, at.m[14] = H * 0.2f;
          const float a = turned ? W * 0.08f : L * 0.1f, b = turned ? L * 0.1f : W * 0.08f;
          DynamicMesh m;
          m.set_material(dark_);
          Box(m, {-a, -b, -H * 0.2f}, {a, b, H * 0.2f});
          Save(("wheel" + std::to_string(i + 1)).c_str(), m, root, &at);
        }
        Turret(root, At(-L * 0.1f, 0, H * 0.65f), W * 0.25f, H * 0.3f, L * 0.4f);
        break;
      case HOVER:
        root = Part("skirt", dark_, {{-L / 2, -W / 2, 0}, {L / 2, W / 2, H * 0.25f}});
        Part("hull", mat_, {{-L * 0.4f, -W * 0.4f, H * 0.25f}, {L * 0.4f, W * 0.4f, H * 0.6f}}, root);
        if (s_.turret) Turret(root, At(0, 0, H * 0.6f), W * 0.25f, H * 0.35f, L * 0.45f);
        break;
      case AIRCRAFT:
        root = Part("hull", mat_, {{-L / 2, -W * 0.1f, H * 0.3f}, {L / 2, W * 0.1f, H * 0.7f}});
        Part("wings", mat_, {{-L * 0.1f, -W / 2, H * 0.45f}, {L * 0.15f, W / 2, H * 0.55f}}, root);
        Part("tail", dark_, {{-L / 2, -1, H * 0.6f}, {-L * 0.38f, 1, H}}, root);
        // The jets at the tail burn in flight, the landing jets under the wings on the ground.
        Emitter("_jet01", At(-L / 2 - 1, W * 0.08f, H * 0.5f), root);
        Emitter("_jet02", At(-L / 2 - 1, -W * 0.08f, H * 0.5f), root);
        Emitter("_land01", At(0, W * 0.35f, H * 0.4f), root, DEMO_SPARKS);
        Emitter("_land02", At(0, -W * 0.35f, H * 0.4f), root, DEMO_SPARKS);
        break;
      case SHIP:
        root = Part("hull", dark_, {{-L / 2, -W / 2, 0}, {L / 2, W / 2, H * 0.4f}});
        Part("bridge", mat_, {{-L * 0.25f, -W * 0.3f, H * 0.4f}, {L * 0.05f, W * 0.3f, H * 0.75f}}, root);
        if (s_.turret) Turret(root, At(L * 0.25f, 0, H * 0.4f), W * 0.25f, H * 0.25f, L * 0.3f);
        break;
      case SUBMARINE:
        root = Part("hull", mat_, {{-L / 2, -W / 2, 0}, {L / 2, W / 2, H * 0.6f}});
        Part("sail", dark_, {{-L * 0.05f, -W * 0.15f, H * 0.6f}, {L * 0.12f, W * 0.15f, H}}, root);
        break;
      case TOWER: {
        DynamicMesh m;
        m.set_material(dark_);
        Cylinder(m, {0, 0, 0}, W / 2, W * 0.4f, H * 0.6f, 12);
        root = Save("base", m, -1);
        Turret(root, At(0, 0, H * 0.6f), W * 0.35f, H * 0.3f, W * 0.9f);
        break;
      }
      case ROCKET:
        // Centred on the node the weapon launches from; smoke trails from the tail.
        root = Part("body", mat_, {{-L / 2, -W / 2, -H / 2}, {L / 2, W / 2, H / 2}});
        Part("nose", dark_, {{L / 2, -W / 4, -H / 4}, {L / 2 + W, W / 4, H / 4}}, root);
        if (fins_) Part("fins", dark_, {{-L / 2, -W * 1.5f, -0.3f}, {-L / 4, W * 1.5f, 0.3f}}, root);
        Emitter("_movesmoke01", At(-L / 2 - 1, 0, 0), root);
        Emitter("_startsmoke01", At(-L / 2 - 1, 0, -H / 2), root);
        break;
      case BUILDING:
        root = Part("hall", mat_, {{-L / 2, -W / 2, 0}, {L / 2, W / 2, H * 0.7f}});
        Part("roof", dark_, {{-L * 0.4f, -W * 0.4f, H * 0.7f}, {L * 0.4f, W * 0.4f, H}}, root);
        Empty("_smoke01", At(L * 0.25f, 0, H), root);
        break;
      case MINE: {
        DynamicMesh m;
        m.set_material(dark_);
        Cylinder(m, {0, 0, 0}, W / 2, W * 0.35f, H, 10);
        root = Save("body", m, -1);
        break;
      }
      case INFANTRY:  // the jointed figure of InfantryGen
      case FIXED:
        break;
    }
    anim_->set_root(root);
    for (const NamedNode& n : kNamedNodes)
      if (StrCmpNoCase(n.cls, s_.cls) == 0) Named(n, root);
    size_t powerCount = 0;
    for (const PowerNode* (*rows)(size_t*) : {PowerNodes, ProducerNodes}) {
      const PowerNode* power = rows(&powerCount);
      for (size_t i = 0; i < powerCount; ++i)
        if (const PowerNode& n = power[i]; StrCmpNoCase(n.cls, s_.cls) == 0)
          Named({n.cls, n.name, n.parent, static_cast<NodeKind>(n.kind), n.at, n.half, n.effect}, root);
    }
    if (anim_->find_node("Target") < 0) Empty("Target", At(0, 0, H * 0.5f), root);
    if (SmokesWhenDamaged(s_.cls)) {
      // Damage smoke from the roof's four corners and the lamp over the door by night.
      const float corner[4][2] = {{0.3f, 0.3f}, {-0.3f, 0.3f}, {-0.3f, -0.3f}, {0.3f, -0.3f}};
      for (int i = 0; i < 4; ++i) {
        Emitter(StrFormat("sm_%02d", i + 1).c_str(), At(corner[i][0] * L, corner[i][1] * W, H), root);
      }
      Emitter("NLight", At(L * 0.5f, 0, H * 0.6f), root, DEMO_BLINK);
    }
    if (s_.carrier) {
      Empty("_UnitPos", At(-L / 2 - 10, 0, 0), root);
      Empty("_UnitPos01", At(0, W / 2 + 10, 0), root);
      Empty("_UnitPos02", At(0, -W / 2 - 10, 0), root);
      Empty("_UnitPos03", At(L / 2 + 10, 0, 0), root);
    }
    // The Genom's ten rocket tubes along its wings: muzzle and launch point of each.
    if (StrCmpNoCase(s_.cls, "UnitGenom") == 0)
      for (int i = 1; i <= 10; ++i) {
        const std::string muzzle = StrFormat("_shot%02d_rocket", i), launch = StrFormat("_respawn_%02d_rocket", i);
        const float y = (i % 2 ? 1.0f : -1.0f) * W * (0.15f + 0.07f * float((i - 1) / 2));
        Empty(muzzle.c_str(), At(L * 0.2f, y, H * 0.4f), root);
        Empty(launch.c_str(), At(L * 0.1f, y, H * 0.4f), root);
      }
    if (s_.body == TOWER) TowerNodes(root, L, W, H);
    ShipNodes(root);
    if (load_)
      Part("load", Material(0xFFA09C94u, 0xFF48463Fu, texture_.c_str()),
           {{-L * 0.4f, -W * 0.3f, H * 0.55f}, {L * 0.1f, W * 0.3f, H * 1.1f}}, root);
    if (s_.turret) {
      Empty("_smoke01", At(-L * 0.3f, 0, H * 0.6f), root);
      Empty("_MoveSmoke01", At(-L / 2, W * 0.25f, H * 0.3f), root);
      Empty("_StartSmoke01", At(-L / 2, -W * 0.25f, H * 0.3f), root);
    }
    // The gate animation: the roof lifts over the frames.
    if (const int roof = anim_->find_node("roof"); roof >= 0 && open_frames_ > 1)
      for (int f = 0; f < open_frames_; ++f) {
        const Matrix4 m = At(0, 0, H * 0.25f * float(f) / float(open_frames_ - 1));
        anim_->set_node_matrix(roof, f, &m);
      }
    // The construction animation: the whole tower rises out of the ground.
    for (int f = 0; f < build_frames_; ++f) {
      const Matrix4 m = At(0, 0, -H * (1.0f - float(f) / float(build_frames_ - 1)));
      anim_->set_node_matrix(root, f, &m);
    }
    SaveAnim(w_, anim_, file);
    anim_ = nullptr;
  }

  // frames > 1: the opening of a gate in the roof.
  ModelBuilder& Opening(int frames) {
    delete anim_;
    anim_ = ConstAnim::create(frames);
    open_frames_ = frames;
    return *this;
  }

  // frames > 1: the construction animation of a tower or building.
  ModelBuilder& Rising(int frames) {
    delete anim_;
    anim_ = ConstAnim::create(frames);
    build_frames_ = frames;
    return *this;
  }

 private:
  struct Extent {
    Vec3 lo, hi;
  };

  int Save(const char* name, DynamicMesh& m, int parent, const Matrix4* at = nullptr) {
    SaveMesh(w_, m, name);
    return Node(anim_, name, ANIM_NODE_MESH, at ? *at : id_, parent);
  }
  int Part(const char* name, const MeshMaterial& mat, const Extent& e, int parent = -1) {
    DynamicMesh m;
    m.set_material(mat);
    Box(m, e.lo, e.hi);
    return Save(name, m, parent);
  }
  void Empty(const char* name, const Matrix4& at, int parent) {
    SaveEmpty(w_, name);
    Node(anim_, name, ANIM_NODE_EMPTY, at, parent);
  }
  void Emitter(const char* name, const Matrix4& at, int parent, DemoEffect effect = DEMO_SMOKE) {
    SaveEmitter(w_, name, effect);
    Node(anim_, name, ANIM_NODE_EMITTER, at, parent);
  }
  void Named(const NamedNode& n, int root) {
    const float L = float(s_.length), W = float(s_.width), H = float(s_.height);
    const int parent = n.parent ? anim_->find_node(n.parent) : root;
    if (parent < 0) return;
    const Matrix4 at = At(n.at.x * L, n.at.y * W, n.at.z * H);
    if (n.kind == NODE_EMPTY) {
      Empty(n.name, at, parent);
    } else if (n.kind == NODE_EMITTER) {
      Emitter(n.name, at, parent, n.effect);
    } else {
      const Vec3 h = {n.half.x * L, n.half.y * W, n.half.z * H};
      DynamicMesh m;
      m.set_material(dark_);
      Box(m, {-h.x, -h.y, -h.z}, h);
      Save(n.name, m, parent, &at);
    }
  }
  // What every tower has beyond its turning parts: the point its supply beam joins, shell smoke
  // posts around the base and, on the Tessera, six rocket tubes with their launch points.
  void TowerNodes(int root, float L, float W, float H) {
    const int tower = anim_->find_node("tower");
    Empty("_target", At(0, 0, H * 0.95f), root);
    for (int i = 1; i <= 4; ++i) {
      const float a = kPi / 2 * float(i);
      Emitter(StrFormat("_smokepost%02d", i).c_str(), At(std::cos(a) * W * 0.5f, std::sin(a) * W * 0.5f, H * 0.1f), root);
    }
    if (StrCmpNoCase(s_.cls, "UnitTessera") != 0 || tower < 0) return;
    for (int i = 1; i <= 6; ++i) {
      const std::string muzzle = StrFormat("_shot%02d", i), launch = StrFormat("_respawn_%02d", i);
      const float y = (float(i) - 3.5f) * W * 0.08f;
      Empty(muzzle.c_str(), At(L * 0.35f, y, H * 0.25f), tower);
      Empty(launch.c_str(), At(L * 0.25f, y, H * 0.25f), tower);
    }
    Emitter("_normal_smoke01", At(-L * 0.2f, W * 0.2f, H * 0.25f), tower);
    Emitter("_normal_smoke02", At(-L * 0.2f, -W * 0.2f, H * 0.25f), tower);
  }
  // The ships' spray, towers, radar, tubes, launchers, muzzles and debris, by class.
  void ShipNodes(int root) {
    const float L = float(s_.length), W = float(s_.width), H = float(s_.height);
    auto is = [this](const char* cls) { return StrCmpNoCase(s_.cls, cls) == 0; };
    auto name = [](const char* format, int n) {
      char buf[32];
      std::snprintf(buf, sizeof buf, format, n);
      return std::string(buf);
    };
    // A turning tower on the deck, with its muzzles ahead of it.
    auto tower = [&](const char* node, float x, const std::vector<std::string>& muzzles) {
      DynamicMesh m;
      m.set_material(mat_);
      Box(m, {-W * 0.12f, -W * 0.12f, 0}, {W * 0.12f, W * 0.12f, H * 0.2f});
      const Matrix4 at = At(x, 0, H * 0.4f);
      const int t = Save(node, m, root, &at);
      for (size_t i = 0; i < muzzles.size(); ++i)
        Empty(muzzles[i].c_str(), At(W * 0.3f, (float(i) - float(muzzles.size() - 1) / 2) * 2.0f, H * 0.1f), t);
    };
    auto deaths = [&](const std::vector<const char*>& nodes) {
      for (size_t i = 0; i < nodes.size(); ++i)
        Empty(nodes[i], At(L * (0.35f - 0.15f * float(i)), (i % 2 ? -1.0f : 1.0f) * W * 0.2f, H * 0.5f), root);
    };
    // Bow spray, then the sides' toward the stern.
    auto spray = [&](const std::vector<const char*>& nodes) {
      for (const char* n : nodes) {
        const bool bow = std::strcmp(n, "_spume01") == 0;
        const float side = n[7] == 'l' ? 1.0f : -1.0f;
        const int k = bow ? 0 : n[std::strlen(n) - 1] - '0';
        Emitter(n, bow ? At(L / 2, 0, 1) : At(L * (0.3f - 0.2f * float(k)), side * W / 2, 1), root, DEMO_SMOKE);
      }
    };
    if (is("UnitAlligator")) {
      spray({"_spume01", "_spume_l01", "_spume_l02", "_spume_r01", "_spume_r02"});
      Empty("_shot01", At(L * 0.45f, 0, H * 0.6f), root);
      deaths({"_death01"});
    } else if (is("UnitWrecker")) {
      spray({"_spume01", "_spume_r03", "_spume_l02", "_spume_l01", "_spume_l03", "_spume_r02", "_spume_r01"});
      tower("TOWER_1", L * 0.3f, {"_shot01_tower1", "_shot02_tower1", "_shot03_tower1"});
      tower("TOWER_2", -L * 0.3f, {"_shot04_tower2", "_shot05_tower2"});
      DynamicMesh m;
      m.set_material(dark_);
      Box(m, {-1, -W * 0.2f, 0}, {1, W * 0.2f, H * 0.1f});
      const Matrix4 mast = At(-L * 0.1f, 0, H * 0.75f);
      Save("RADAR", m, root, &mast);
      // The tubes of the four sectors: starboard forward, astern, port astern, port forward.
      for (int t : {1, 4, 5, 8, 13, 16, 17, 19, 25, 26}) {
        const float x = t >= 25 ? -L / 2 : L * (0.25f - 0.02f * float(t % 8));
        const float y = t >= 25 ? (t == 25 ? 2.0f : -2.0f) : (t < 13 ? -W / 2 : W / 2);
        Empty(name("_respawn_%02d_torpedo", t).c_str(), At(x, y, H * 0.15f), root);
      }
      deaths({"_death01", "_death03", "_death02_explo"});
    } else if (is("UnitZenit")) {
      for (int k = 1; k <= 4; ++k) {
        std::vector<std::string> muzzles;
        for (int g = 3 * k - 2; g <= 3 * k; ++g) muzzles.push_back(name("_shot%02d_tower_", g) + std::to_string(k));
        tower(name("TOWER_%d", k).c_str(), L * (0.35f - 0.2f * float(k - 1)), muzzles);
      }
      for (int k = 3; k <= 6; ++k) {
        const float y = (k % 2 ? 1.0f : -1.0f) * W * 0.35f, x = k < 5 ? L * 0.1f : -L * 0.1f;
        Empty(name("_shot1%d_rocket", k).c_str(), At(x, y, H * 0.75f), root);
        Empty(name("_respawn_1%d", k).c_str(), At(x, y, H * 0.7f), root);
        Emitter(name("_normal_smoke1%d", k).c_str(), At(x, y, H * 0.6f), root, DEMO_SMOKE);
      }
      deaths({"_death01", "_death05", "_death02", "_death04", "_death03_explo"});
    } else if (is("UnitTitan")) {
      deaths({"_death01", "_death05", "_death02", "_death04", "_death03_explo"});
    } else if (is("UnitOrca")) {
      Empty("_shot05_torpedo", At(L / 2, W * 0.3f, H * 0.3f), root);
      Empty("_respawn_05_torpedo", At(L * 0.45f, W * 0.3f, H * 0.3f), root);
      Empty("_shot06_torpedo", At(L / 2, -W * 0.3f, H * 0.3f), root);
      Empty("_respawn_06_torpedo", At(L * 0.45f, -W * 0.3f, H * 0.3f), root);
      Empty("_shot01_rocket1", At(L * 0.05f, W * 0.1f, H), root);
      Empty("_shot02_rocket2", At(L * 0.05f, -W * 0.1f, H), root);
      Empty("_shot04_rocket1", At(L * 0.05f, W * 0.1f, H * 0.7f), root);
      Empty("_shot03_rocket2", At(L * 0.05f, -W * 0.1f, H * 0.7f), root);
      Empty("_respawn_01_rocket1", At(L * 0.05f, W * 0.1f, H * 1.1f), root);
      Empty("_respawn_02_rocket2", At(L * 0.05f, -W * 0.1f, H * 1.1f), root);
    }
  }
  // A quarter turn about z: the node's x axis runs across the model.
  static Matrix4 QuarterTurn() {
    Matrix4 m;
    m.SetIdentity();
    m.m[0] = 0, m.m[1] = 1, m.m[4] = -1, m.m[5] = 0;
    return m;
  }
  // A round turret node "tower" with a barrel along the facing.
  void Turret(int parent, const Matrix4& at, float radius, float height, float barrel) {
    if (!s_.turret) return;
    DynamicMesh m;
    m.set_material(mat_);
    Cylinder(m, {0, 0, 0}, radius, radius * 0.85f, height, 10);
    const int tower = Save("tower", m, parent, &at);
    m.set_material(dark_);
    const float r = std::max(1.0f, height * 0.15f);
    Box(m, {0, -r, -r}, {barrel, r, r});
    const Matrix4 along = At(radius * 0.7f, 0, height * 0.5f);
    Save("barrel", m, tower, &along);
  }

  ModelWriter& w_;
  const Shape& s_;
  std::string texture_;
  ConstAnim* anim_;
  bool fins_ = false;
  bool load_ = false;  // a Klaywor's folded building on its back
  int build_frames_ = 0;
  int open_frames_ = 0;
  Matrix4 id_;
  MeshMaterial mat_, dark_;
};

// Class and first state name of a def file; false when it cannot be read.
bool ReadTemplateHead(const std::string& def, std::string* cls, std::string* state) {
  DefFileParser parser;
  parser.UseTemplateGrammar();
  if (parser.Load(def.c_str()) != 0 || parser.GetBlockCount() != 1) {
    std::fprintf(stderr, "mkdemo: %s: %s\n", def.c_str(), parser.GetErrorText());
    return false;
  }
  DefBlock* block = parser.GetBlock(0);
  const DefToken* c = block->Param(2);
  if (!c) return false;
  *cls = c->Text();
  state->clear();
  if (const DefItem* s = block->FindByName("state"); s && s->ParamCount() > 0) *state = s->Param(0)->Text();
  return true;
}

// The building classes whose demo models come with a construction animation.
bool HasBuildAnimation(const char* cls) {
  for (const char* c : {"BPowerPlant", "BSteelWorks", "BLightWeaponFactory", "BAcademy", "BHQEconomyMode"})
    if (StrCmpNoCase(cls, c) == 0) return true;
  return false;
}

bool TemplateDirectory(ModelWriter& w, const std::string& top, const std::string& name) {
  const std::string dir = top + "\\" + name;
  const std::string def = dir + "\\def";
  if (!pfs::Exists(def.c_str())) {
    // A grouping directory: the templates are below it.
    for (const std::string& sub : pfs::Enumerate((dir + "\\*").c_str(), true))
      if (!TemplateDirectory(w, top, name + "\\" + sub)) return false;
    return true;
  }
  w.dir = dir;
  std::string cls, state;
  if (!ReadTemplateHead(def, &cls, &state)) return false;
  const bool unit = top == "data\\units";
  if (IsEffectClass(cls.c_str())) return WriteEffectTemplate(w, cls.c_str(), state, unit);
  const Shape* shape = FindShape(cls.c_str());
  // The map editor's helpers are small posts that stand where they mark.
  const Shape post = {cls.c_str(), BUILDING, 8, 8, 16, false, false};
  if (shape && top == "data\\editor\\helpers") shape = &post;
  if (!shape) {
    std::fprintf(stderr, "mkdemo: %s: no demo model for class %s\n", def.c_str(), cls.c_str());
    return false;
  }
  if (!state.empty() && !pfs::Exists((w.dir + "\\" + state + ".ani").c_str())) {
    if (shape->body == FIXED) {
      std::fprintf(stderr, "mkdemo: %s: class %s has no generated model\n", def.c_str(), cls.c_str());
      return false;
    }
    const uint32_t c = BodyColour(shape->body), d = Shade(c, 70);
    // A mesh material holds at most 15 characters of its texture name: a longer one would be cut
    // and its model drawn without texture, which is to say not at all.
    const std::string texture = state.substr(0, MESH_NAME_SIZE - 5) + ".tga";
    SaveTexture(w, texture.c_str(), 24, [&](int x, int y) { return ((x / 8 + y / 8) % 2) ? c : d; });
    if (shape->body == INFANTRY) {
      const MeshMaterial body = Material(c, Shade(c, 45), texture.c_str());
      const MeshMaterial dark = Material(Shade(c, 60), Shade(c, 25), texture.c_str());
      if (!WriteInfantryModels(w, state, float(shape->width), float(shape->height), body, dark)) return false;
    } else {
      ModelBuilder(w, *shape, texture).Build((state + ".ani").c_str());
    }
    if (StrCmpNoCase(cls.c_str(), "UnitKlaywor") == 0) {
      // Named after the carried template, in a folder of the Klaywor's directory.
      for (const char* load : kKlayworLoads) {
        w.dir = dir + "\\" + load;
        pfs::MakeDir(w.dir.c_str());
        SaveTexture(w, texture.c_str(), 24, [&](int x, int y) { return ((x / 8 + y / 8) % 2) ? c : d; });
        ModelBuilder(w, *shape, texture, false, true).Build((state + ".ani").c_str());
      }
      w.dir = dir;
    }
    if (shape->body == TOWER) {
      // The construction animation: the tower's own model file in "build" below, 2 seconds long.
      w.dir = dir + "\\build";
      pfs::MakeDir(w.dir.c_str());
      SaveTexture(w, texture.c_str(), 24, [&](int x, int y) { return ((x / 8 + y / 8) % 2) ? c : d; });
      ModelBuilder(w, *shape, texture).Rising(kTowerBuildFrames).Build((state + ".ani").c_str());
      w.dir = dir;
    }
    if (shape->body == BUILDING && HasBuildAnimation(cls.c_str())) {
      // The construction animation: the model file in "build" below, rising in 2 seconds.
      w.dir = dir + "\\build";
      pfs::MakeDir(w.dir.c_str());
      SaveTexture(w, texture.c_str(), 24, [&](int x, int y) { return ((x / 8 + y / 8) % 2) ? c : d; });
      ModelBuilder(w, *shape, texture).Rising(kTowerBuildFrames).Build((state + ".ani").c_str());
      w.dir = dir;
    }
    if (StrCmpNoCase(cls.c_str(), "BHQEconomyMode") == 0) {
      // The gate: "open\hqeconomy.ani" lifts the roof in 25 frames, "Creatorpos" on it.
      w.dir = dir + "\\open";
      pfs::MakeDir(w.dir.c_str());
      SaveTexture(w, texture.c_str(), 24, [&](int x, int y) { return ((x / 8 + y / 8) % 2) ? c : d; });
      ModelBuilder(w, *shape, texture).Opening(25).Build("hqeconomy.ani");
      w.dir = dir;
    }
    if (shape->body == ROCKET) {
      // The flight and water-run models: the same file name in "fly" and "swim" below.
      for (const char* variant : {"fly", "swim"}) {
        w.dir = dir + "\\" + variant;
        pfs::MakeDir(w.dir.c_str());
        SaveTexture(w, texture.c_str(), 24, [&](int x, int y) { return ((x / 8 + y / 8) % 2) ? c : d; });
        ModelBuilder(w, *shape, texture, variant[0] == 'f').Build((state + ".ani").c_str());
      }
      w.dir = dir;
    }
  }
  if (!pfs::Exists((w.dir + "\\proj.tga").c_str())) WriteFootprint(w, shape->length, shape->width, shape->height, unit);
  // The shipyard covers its dock as well while a ship lies in it.
  if (StrCmpNoCase(cls.c_str(), "BShipyard") == 0 && !pfs::Exists((w.dir + "\\proj2.tga").c_str()))
    WriteFootprint(w, shape->length + 2 * kShipyardDock, shape->width, shape->height, unit, "proj2.tga");
  return !w.failed;
}

}  // namespace

// A grey picture: one square of N x N for the straight facings and, for units, a second for the
// diagonal ones; values are heights x 4.
bool mkdemo::WriteFootprint(ModelWriter& w, int length, int width, int height, bool unit, const char* file) {
  const float L = float(length), W = float(width);
  const float diagonal = (L + W) / std::sqrt(2.0f);
  const int n = (static_cast<int>(std::ceil(std::max({L, W, diagonal}))) + 4 + 7) / 8 * 8;
  const int rows = unit ? 2 * n : n;
  const uint8_t value = static_cast<uint8_t>(std::min(255, height * 4));
  TgaHeader h;
  h.imageType = 3;
  h.width = static_cast<uint16_t>(n);
  h.height = static_cast<uint16_t>(rows);
  h.bitsPerPixel = 8;
  h.descriptor = TgaHeader::kTopDown;
  TgaImage img;
  img.Create(h);
  uint8_t* p = img.Pixels();
  const float k = 1.0f / std::sqrt(2.0f);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < n; ++c) {
      // Square centre relative to the object's centre at column and row n / 2.
      const float x = float(c - n / 2) + 0.5f, y = float(r % n - n / 2) + 0.5f;
      float u = x, v = y;
      if (r >= n) u = (x + y) * k, v = (y - x) * k;  // turned to the diagonal facing
      const bool covered = std::fabs(u) <= L / 2 && std::fabs(v) <= W / 2;
      p[r * n + c] = covered ? value : 0;
    }
  const std::string path = w.dir + "\\" + file;
  if (img.Save(path.c_str()) != TgaImage::kOk) {
    std::fprintf(stderr, "mkdemo: cannot write %s\n", path.c_str());
    w.failed = true;
    return false;
  }
  ++w.files;
  return true;
}

int GenerateTemplateModels() {
  ModelWriter w;
  for (const std::string top :
       {"data\\units", "data\\buildings", "data\\objects", "data\\editor\\helpers", "data\\technologies"}) {
    if (!pfs::Exists(top.c_str())) continue;
    for (const std::string& name : pfs::Enumerate((top + "\\*").c_str(), true))
      if (!TemplateDirectory(w, top, name)) return -1;
  }
  if (!WriteTreeTextures(w)) return -1;
  if (!WriteTubeCenterModels(w)) return -1;
  return w.failed ? -1 : w.files;
}

// The tube centres draw their pipes themselves with the texture "potrubie" (u around the pipe, v
// along it); where pipes bend, branch or meet a building the junction model "center.ani" stands
// on the tile, and "adaptor.ani" is the flange at a building.
bool mkdemo::WriteTubeCenterModels(ModelWriter& w) {
  pfs::MakeDir("data\\buildings\\TubeCenter");
  w.dir = "data\\buildings\\TubeCenter";
  // Grey steel with a darker seam along the pipe and a lighter rib every few units.
  SaveTexture(w, "potrubie.tga", 24, [](int x, int y) -> uint32_t {
    if (y % 16 < 2) return 0xFFB8BEC4u;
    if (x < 2 || x >= 30) return 0xFF50565Cu;
    return ((x + y) & 7) == 0 ? 0xFF8A9096u : 0xFF7A8086u;
  });
  // Both models name the same nodes, whose mesh files share the directory: one shape for both.
  const Shape junction = {"TubeCenter", BUILDING, 9, 9, 21, false, false};
  ModelBuilder(w, junction, "potrubie.tga").Build("center.ani");
  ModelBuilder(w, junction, "potrubie.tga").Build("adaptor.ani");
  return !w.failed;
}

// The normal and snow textures of the two demo trees. The left half is the fin, its middle
// column the trunk's axis (the fins run from the axis to either edge), row 0 the top; the right
// half is the cap seen from above, centred. Transparent where the tree has nothing.
bool mkdemo::WriteTreeTextures(ModelWriter& w) {
  pfs::MakeDir("data\\textures");
  pfs::MakeDir("data\\textures\\tree");
  w.dir = "data\\textures\\tree";
  constexpr uint32_t kBark = 0xFFB08458u, kClear = 0x00000000u;
  // Needles and leaves in two shades, snow with a little green showing through.
  auto leaf = [](int x, int y, bool snow) {
    const bool dark = (x * 5 + y * 3) % 7 < 2;
    if (snow) return dark ? 0xFF9AB890u : 0xFFF0F4FAu;
    return dark ? 0xFF2C6A28u : 0xFF4C9C40u;
  };
  auto cap = [&](int x, int y, int radius, bool snow) {
    const int dx = x - 24, dy = y - 16;
    return dx * dx + dy * dy <= radius * radius ? leaf(x, y, snow) : kClear;
  };
  // A fir: a narrow top widening to the lowest branches, a short trunk below them.
  auto fir = [&](bool snow) {
    return [=](int x, int y) {
      if (x >= 16) return cap(x, y, 7, snow);
      const int off = x < 8 ? 8 - x : x - 8;
      if (y >= 26) return off <= 1 ? kBark : kClear;
      return off * 26 <= (y + 2) * 8 ? leaf(x, y, snow) : kClear;
    };
  };
  // A broadleaf: a round crown on a longer trunk.
  auto broadleaf = [&](bool snow) {
    return [=](int x, int y) {
      if (x >= 16) return cap(x, y, 8, snow);
      const int off = x < 8 ? 8 - x : x - 8, dy = y - 11;
      if (off * off + dy * dy <= 64) return leaf(x, y, snow);
      return y >= 16 && off <= 1 ? kBark : kClear;
    };
  };
  SaveTexture(w, "tree01.tga", 32, fir(false));
  SaveTexture(w, "tree01_snow.tga", 32, fir(true));
  SaveTexture(w, "tree02.tga", 32, broadleaf(false));
  SaveTexture(w, "tree02_snow.tga", 32, broadleaf(true));
  return !w.failed;
}

bool mkdemo::FindClassLook(const char* cls, ClassLook* look) {
  const Shape* s = cls ? FindShape(cls) : nullptr;
  if (!s) return false;
  static_assert(int(FIXED) == int(kLookFixed) && int(TOWER) == int(kLookTower) && int(BUILDING) == int(kLookBuilding));
  *look = {static_cast<LookBody>(s->body), s->length, s->width, s->height, s->turret, BodyColour(s->body)};
  return true;
}
