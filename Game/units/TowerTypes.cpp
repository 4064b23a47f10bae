// The five tower types (their attack poses and shots) and the scrap pile.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"
#include "services/StrFormat.h"
#include "services/TextDatabase.h"
#include "units/TowerUnit.h"
#include "units/UnitShots.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kRocketPitch = 0.44879895f;  // pi / 7
constexpr float kRuneSpinSpeed = 0.4f;      // radians per second

// Clears the flag on this entity alone, while the helper below writes to the template. Both can
// run again on every InitModel without changing the result.
void AimWithTurret(Entity* e) { e->props.flags &= ~kEntityFlagTurnsToFire; }

// Written into the shared template, so every tower of the type fires indirectly.
void FiresIndirectly(Entity* e) {
  if (e->tmpl) const_cast<UnitTemplate*>(e->tmpl)->flags |= kTemplateFlagIndirectFire;
}

// The attack frame when an attack is in progress and its step runs this frame.
bool AttackPose(UnitBase* u, float time, AttackFrame* f) {
  // The bullet pointer is tested first, so AttackSequenceStep is not called without an attack
  // under way. Callers read f only after true, because other step results do not count as a pose.
  return u->props.the_attack.bullet_ptr && u->AttackSequenceStep(time, f) == 0;
}

// The id is resolved at the moment of firing, so no target pointer is held between frames. Each
// FireShot tests the result for null.
Entity* LiveTarget(int targetId) { return theGameServer().FindEntityById(static_cast<uint32_t>(targetId)); }

// The turret yaw counts from the body, so the direction of the shot is their sum. It is not
// wrapped: 4 and 3 radians give 7, more than a full turn.
float AttackYaw(const UnitBase* u) { return u->props.the_attack.body_yaw + u->props.the_attack.turret_yaw; }

// The shot effect at the named node; false when the node is missing. length gets the effect's
// length.
bool ShotAt(UnitBase* u, Entity* target, const char* node, float pitch, float* length) {
  Vec3 at;
  // A missing node plays nothing and leaves length as it was, which is why callers set it to 0
  // beforehand.
  if (!u->GetNodeWorldPos(node, &at)) return false;
  *length = PlayShotAtPoint(u, target, at, AttackYaw(u), pitch);
  return true;
}

void SmokePosts(Entity* e) {
  for (const char* name : {"_smokepost01", "_smokepost02", "_smokepost03", "_smokepost04"})
    e->SetNamedNodeEffect(name, true);
}

}  // namespace

// ---- Ionstar: a tower turning on its base, a cannon pitching in it ----

void UnitIonstar::BindMeshNodes() {
  tower_node = FindModelNode(this, "TOWER");
  cannon_node = FindModelNode(this, "CANNON");
  SetNamedNodeEffect("_target", true);
}

int UnitIonstar::InitModel() {
  AimWithTurret(this);
  FiresIndirectly(this);
  BindMeshNodes();
  return TowerUnit::InitModel();
}

int UnitIonstar::Update(float time) {
  AttackFrame f;
  // The nodes are posed only on frames where the attack sequence steps; other frames leave them
  // alone here. The turret angle is negated about axis 2, the gun pitch goes unchanged to axis 1.
  if (AttackPose(this, time, &f)) {
    TurnNodeAboutRestAxis(this, tower_node, 2, -f.turret);
    TurnNodeAboutRestAxis(this, cannon_node, 1, f.gun_pitch);
  }
  return TowerUnit::Update(time);
}

void UnitIonstar::FireShot(float, int targetId) {
  Entity* target = LiveTarget(targetId);
  float length = 0.0f;
  // The target is tested before ShotAt, which plays the effect as soon as it finds the node. Past
  // this line the shot has happened, so the fire time, shell and smoke belong to a real shot.
  if (!target || !ShotAt(this, target, "_shot01", 0.0f, &length)) return;
  // The effect's length counts only above two: 1.4 gives 2.0 and 3.2 gives 3.2. The previous
  // fire_time is dropped, unlike in Tessera and Pluton, which use it as the lower bound.
  props.the_attack.fire_time = std::max(2.0f, length);
  SetNamedNodeEffect("_shell01", true);
  SmokePosts(this);
}

// ---- Tessera: a turret of six rocket tubes ----

UnitTessera::UnitTessera() { shot_time_per_unit = 0.01f; }

void UnitTessera::BindMeshNodes() {
  turret_node = FindModelNode(this, "TURRET");
  SetNamedNodeEffect("_target", true);
}

int UnitTessera::InitModel() {
  BindMeshNodes();
  AimWithTurret(this);
  return TowerUnit::InitModel();
}

int UnitTessera::Update(float time) {
  AttackFrame f;
  if (AttackPose(this, time, &f)) TurnNodeAboutRestAxis(this, turret_node, 2, -f.turret);
  return TowerUnit::Update(time);
}

void UnitTessera::FireShot(float, int targetId) {
  // Remainders 0 to 5 become tubes 1 to 6. A draw of 14 leaves 2, so n is 3 and the nodes are
  // "_shot03" and "_respawn_03". The number is drawn before any test, so a shot that comes to
  // nothing still uses one up.
  const int n = 1 + korv::rand() % 6;
  char muzzle[16], launch[16];
  std::snprintf(muzzle, sizeof muzzle, "_shot0%d", n);
  std::snprintf(launch, sizeof launch, "_respawn_0%d", n);
  Vec3 from, at;
  // Both nodes of the chosen tube must exist, or the whole shot is dropped; no other tube is
  // tried. The muzzle places the effect, the respawn node is where the rocket starts.
  if (!GetNodeWorldPos(muzzle, &at) || !GetNodeWorldPos(launch, &from)) return;
  // Only the muzzle effect, the fire time and the tube smoke depend on the target. The rocket
  // below is launched even when the target is no longer found.
  if (Entity* target = LiveTarget(targetId)) {
    AttackRecord& a = props.the_attack;
    // The time can grow but not shrink: with 1.5 already set, an effect of 0.9 leaves 1.5.
    a.fire_time = std::max(a.fire_time, PlayShotAtPoint(this, target, at, AttackYaw(this), kRocketPitch));
    // Tubes 1 to 3 share the first smoke node, tubes 4 to 6 the second.
    SetNamedNodeEffect(n <= 3 ? "_normal_smoke01" : "_normal_smoke02", true);
  }
  LaunchAttackRocket(this, "_rocket_basic", from, AttackYaw(this), kRocketPitch, 2.0f);
  SmokePosts(this);
}

// ---- Pluton: a gatling on an engine in a turret ----

void UnitPluton::BindMeshNodes() {
  turret_node = FindModelNode(this, "TURRET");
  engine_node = FindModelNode(this, "ENGINE");
  gatling_node = FindModelNode(this, "GATLING");
  SetNamedNodeEffect("_target", true);
}

int UnitPluton::InitModel() {
  AimWithTurret(this);
  BindMeshNodes();
  return TowerUnit::InitModel();
}

int UnitPluton::Update(float time) {
  AttackFrame f;
  // Each node takes one part of the pose: the turret its yaw about axis 2, the engine the pitch
  // about axis 1, and the gatling its barrel spin about axis 0.
  if (AttackPose(this, time, &f)) {
    TurnNodeAboutRestAxis(this, turret_node, 2, -f.turret);
    TurnNodeAboutRestAxis(this, engine_node, 1, f.gun_pitch);
    TurnNodeAboutRestAxis(this, gatling_node, 0, BarrelSpinAngle(f));
  }
  return TowerUnit::Update(time);
}

void UnitPluton::FireShot(float, int targetId) {
  Entity* target = LiveTarget(targetId);
  float length = 0.0f;
  AttackRecord& a = props.the_attack;
  // The effect is tilted by the attack's own pitch, where Ionstar and Skull pass 0.
  if (!target || !ShotAt(this, target, "_shot01", a.pitch, &length)) return;
  a.fire_time = std::max(a.fire_time, length);
  SetNamedNodeEffect("_shell01", true);
  SmokePosts(this);
}

// ---- Rune: a turret that only spins ----

UnitRune::UnitRune() { spin_angle = static_cast<float>(korv::rand() % 200) / 100.0f; }

void UnitRune::BindMeshNodes() {
  turret_node = FindModelNode(this, "TURRET");
  UnitBase::BindMeshNodes();
}

// The tower base method is deliberately not called, since it would add the attack command.
void UnitRune::RegisterCommands() { ClearCommands(); }

void UnitRune::BuildActionPanel() {
  HudWindows& hud = theHud();
  // Only a unit sidebar is closed; an object panel of another class stays open. The HUD holds its
  // own pointer to the panel, so it must be cleared once the window is removed.
  if (auto* panel = dynamic_cast<GuiUnitSidebar*>(hud.objectPanel)) {
    theGuiManager().RemoveWindow(panel, 1);
    hud.objectPanel = nullptr;
  }
}

int UnitRune::InitModel() {
  BindMeshNodes();
  return TowerUnit::InitModel();
}

int UnitRune::Update(float t) {
  // last_time starts at -1, so the first Update only records the time. Without that test the first
  // step would be measured from -1 and the turret would jump.
  if (props.mesh && turret_node != -1 && last_time > 0.0f) {
    // The drawn angle lags one frame behind the spin.
    TurnNodeAbout(this, turret_node, {0.0f, 0.0f, 1.0f}, spin_angle);
    // A frame of 0.04 s takes off 0.016 radians, so a full turn lasts about 15.7 s. The angle runs
    // down into negative values, and fmod keeps the sign, so it stays between minus and plus one
    // turn.
    spin_angle = std::fmod(spin_angle - (t - last_time) * kRuneSpinSpeed, kTwoPi);
  }
  // Recorded even when nothing was drawn, so a mesh that appears later does not receive the whole
  // waiting time as one step.
  last_time = t;
  return TowerUnit::Update(t);
}

// ---- Skull: two cannons in a turret ----

UnitSkull::UnitSkull() { shot_time_per_unit = 0.01f; }

void UnitSkull::BindMeshNodes() {
  turret_node = FindModelNode(this, "TURRET");
  cannons_node = FindModelNode(this, "CANNONS");
  SetNamedNodeEffect("_target", true);
}

int UnitSkull::InitModel() {
  AimWithTurret(this);
  FiresIndirectly(this);
  BindMeshNodes();
  return TowerUnit::InitModel();
}

int UnitSkull::Update(float time) {
  AttackFrame f;
  // Both cannons hang on one node and so pitch together.
  if (AttackPose(this, time, &f)) {
    TurnNodeAboutRestAxis(this, turret_node, 2, -f.turret);
    TurnNodeAboutRestAxis(this, cannons_node, 1, f.gun_pitch);
  }
  return TowerUnit::Update(time);
}

void UnitSkull::FireShot(float, int targetId) {
  Entity* target = LiveTarget(targetId);
  if (!target) return;
  bool fired = false;
  // A missing muzzle is skipped and the other still fires. One that fired is enough for both shell
  // effects and the smoke below.
  for (const char* muzzle : {"_shot01", "_shot02"}) {
    float length = 0.0f;
    if (!ShotAt(this, target, muzzle, 0.0f, &length)) continue;
    // Each muzzle in turn: the second one's time replaces the first's.
    props.the_attack.fire_time = std::max(1.3f, length);
    fired = true;
  }
  if (!fired) return;
  SetNamedNodeEffect("_shell01", true);
  SetNamedNodeEffect("_shell02", true);
  SmokePosts(this);
}

// ---- The scrap pile ----

UnitScrap::UnitScrap() {
  // The order is fixed by the indices GetTooltipText reads: 0 water, 1 energy, 2 steel, 3 high
  // steel.
  static const int kAmounts[4] = {0, 0, 100, 15};  // water, energy, steel, high steel
  SetScrapResources(kAmounts);
}

bool UnitScrap::GetTooltipText(std::string* text) {
  TextDatabase& db = theTextDatabase();
  // Without the key the caller's text is kept, and the lines below are appended to it.
  if (db.HasKey("unt_scrap")) *text = db.GetText("unt_scrap");
  if (tmpl && !tmpl->info_id.empty()) *text += "\n" + std::string(db.GetText(tmpl->info_id.c_str()));
  // Energy is printed before water, so indices 1 and 0 are swapped against the storage order.
  StrAppendFormat(text, "\n%s = %d\n%s = %d\n%s = %d\n%s = %d", db.GetText("i_energy"), scrap_resources[1],
                  db.GetText("i_water"), scrap_resources[0], db.GetText("i_steel"), scrap_resources[2],
                  db.GetText("i_hsteel"), scrap_resources[3]);
  return true;
}

int UnitScrap::InitModel() {
  SetSelectable(false);
  return TowerUnit::InitModel();
}
