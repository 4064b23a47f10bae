#pragma once
// The root class of every game object and its state record. Units, buildings, scenery, markers,
// technologies, explosions and flying objects derive from Entity; other subsystems reach an
// entity through its pointer, its id (GameServer::FindEntityById) and its virtual operations.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/DirectionTables.h"
#include "objects/EntityFlags.h"
#include "services/Quat.h"
#include "services/Vec3.h"

struct UnitTemplate;
class ConstAnim;
class AnimPose;
class ObjectMeshRenderer;
class GuiWidget;
class SidebarPage;
class TAIUnitList;
class TAIGroup;
class Bullet;
struct DefCommand;

class Entity;

constexpr int kEntityPlayers = 13;
constexpr uint32_t kNoEntityId = 0xFFFFFFFFu;  // -1
constexpr int kActionSlots = 16;
// The template of the markers hung over a place: an enemy that stopped a move, a notice's place.
inline constexpr char kMarkerTemplate[] = "Cursor";

// One entry of the creation queue: what is built and how many.
struct CreationEntry {
  const UnitTemplate* tmpl = nullptr;
  int count = 0;
};

// One timed point of a path move: keyframe 0 holds the absolute start tick and position, the
// others the tick (from the start) and the displacement of their segment.
struct MoveKeyframe {
  float time = 0.0f;
  float yaw = 0.0f;
  float lead_yaw = 0.0f;
  float dx = 0.0f, dy = 0.0f;
  uint8_t dir = 0;
  uint8_t entered = 0;
};

// The attack a unit is carrying out; no bullet means no attack in progress.
struct AttackRecord {
  int state = 0;
  float state_start = 0.0f;
  float turn_time = 0.0f, pre_fire_time = 0.0f, fire_time = 0.0f, turn_back_time = 0.0f;
  float start_yaw = 0.0f, body_yaw = 0.0f;
  float pitch = 0.0f, turret_yaw = 0.0f;
  int rear_fire = 0;
  int attack_dir = 0;
  int target_id = 0;
  Bullet* bullet_ptr = nullptr;
};

// The running time-sliced state of a unit (range fill, search, place search); the kinds derive.
struct RealTimeState {
  virtual ~RealTimeState() = default;
};

// Dying progress p (0..1) and p squared.
struct DestructionProgress {
  float p = 0.0f, e = 0.0f;
};

struct EntityProps {
  EntityProps();
  ~EntityProps();
  EntityProps(const EntityProps&) = delete;
  EntityProps& operator=(const EntityProps&) = delete;

  uint32_t flags = kEntityFlagSwitchedOn;
  uint32_t flags2 = 0;
  uint8_t alive = 0;
  uint8_t tube_connected = 0;
  uint8_t energy_connected = 0;
  int tube_state = 0;
  float service_energy = 0.0f;  // what a service building may still spend this turn
  int transp_id = -1;            // the carrier the entity sits in
  float destruction_time_begin = 0.0f;
  float destruction_time = -1.0f;  // -1 while alive, 0 dies at once
  float is_dead = 0.0f;
  float con_priority = 0.0f;
  // One bit per player.
  uint32_t seen_mask = 0, radar_mask = 0, deep_radar_mask = 0, heard_mask = 0;
  uint8_t turn_mask = 0;
  TAIGroup* ai_groups[kEntityPlayers] = {};
  uint16_t ai_group_bits = 0;
  uint32_t id = 0;
  AnimPose* pose = nullptr;  // owned; made when the model is bound
  std::unique_ptr<TAIUnitList> seen_list;
  std::unique_ptr<TAIUnitList> heard_list;
  std::unique_ptr<TAIUnitList> exposure_list;
  std::unique_ptr<TAIUnitList> attackable_list;
  std::unique_ptr<TAIUnitList> transporter_list;
  // The unit words.
  std::unique_ptr<RealTimeState> rt_state;
  std::unique_ptr<RealTimeState> range_search;  // the range search the tactical AI spreads over frames
  // The building words.
  uint8_t recharge_inside = 0;  // a pillbox recharges the units inside it at turn start
  int frame_counters[7] = {};
  float work_time_step = 0.0f;
  int cargo_free = 0;
  int cargo_capacity = 0;
  uint8_t work_state = 0;  // building switched on
  uint8_t last_tab = 0;
  std::vector<Entity*> cargo;
  std::vector<CreationEntry> creations;
  int creation_target = -1;
  std::vector<int> creation_targets;
  float creation_resources[7] = {};
  // The producers' tick: what the energy net and the tubes' water supply delivered, the factor on
  // the template's consumption, and this work step's output per resource (PlayerResource order).
  float energy_received = 0.0f, water_received = 0.0f;
  float consumption_factor = 1.0f;
  float produced[6] = {};
  std::vector<int> primary_commands;
  std::vector<int> secondary_commands;
  ConstAnim* mesh = nullptr;
  uint32_t frame = 0;
  int owner = 0;
  std::string name;        // empty: none
  std::string event_name;  // empty: none
  Vec3 anim_position = {0, 0, 0};  // the drawing position: x, height, y
  Quat orientation = {0, 0, 0, 1};
  int x = 0, height = 0, y = 0;  // the game position in world units
  int direction = 0;             // 0-7, steps of 45 degrees
  // The footprint square in 64-unit cells, inclusive.
  int cell_x0 = 0, cell_x1 = 0, cell_y0 = 0, cell_y1 = 0;
  std::string ai_script;
  int ai_order = 0;
  // The path move: its keyframes (none while no move runs) and what settles at its end.
  std::vector<MoveKeyframe> keyframes;
  int last_keyframe = 0;
  float total_time = 0.0f;  // ticks of 1/80 second
  uint8_t first_frame = 0;
  uint8_t intercepted = 0;
  int final_ap = 0, final_energy = 0;
  int enter_target_id = 0;
  AttackRecord the_attack;
  int health_max = 0;
  int health = 0;
  int energy_max = 0;
  int energy_per_move = 0;
  int energy_per_attack = 0;
  int energy = 0;
  int ap_per_turn = 0;
  int ap_per_move = 0;
  int ap_per_attack = 0;
  int ap = 0;
  int16_t sight_range = 0, radar_range = 0;
  float speed = 0.0f;
  float experience = 0.0f;
  int level = 0;
  int upgrade = 0;
  int range_min = 0, range_max = 0, inacc_prob = 0, inacc_range = 0;
  int attack[6] = {};
  int armor_base = 0, armor_front = 0, armor_side = 0, armor_back = 0, armor_top = 0;
  int explosion[7] = {};
  float sight_half_angle = 0.0f;
  float sight_cos = 0.0f;
  std::vector<int> node_effects;  // per model node the running emitter, -1 none; empty: absent
  // Read by other subsystems only.
  std::vector<int> emitters;  // the running effect emitters; empty: none
  int extra_value = 0;
  uint8_t rotated = 0;  // footprint turned by 90 degrees

  int GridMode() const { return static_cast<int>((flags & kEntityGridMask) >> kEntityGridShift); }
  void SetGridMode(int mode) {
    flags = (flags & ~kEntityGridMask) | (static_cast<uint32_t>(mode & 3) << kEntityGridShift);
  }
  bool BeingDestroyed() const { return destruction_time >= 0.0f; }
  // A copy of the text without quotes and control characters, at most kMaxNameLength
  // characters: names come from players, peers and files and are written back into saves. Null or
  // empty leaves the field empty.
  static constexpr size_t kMaxNameLength = 511;
  void SetName(const char* text);
  void SetEventName(const char* text);
  void SetAiScript(const char* text);

  // The cargo, seen from the carrier. Ids that do not resolve change nothing.
  void AddInside(int unitId);
  bool IsInside(int unitId) const;
  // The last unit moves into the freed place.
  void RemoveInside(int unitId);
  // The same removal by pointer, without log lines and leaving the unit's transp_id alone.
  bool RemoveInsideEntity(Entity* unit);
  // -1 past the end.
  int GetInsideId(int index) const;
  // The creation queue: entries of one template hold up to 9 items each.
  static constexpr int kMaxCreationCount = 9;
  void AddCreation(const UnitTemplate* t, int count);
  // One item less at index; an emptied head entry gives its booked resources back to the owner
  // with refund and clears them in any case.
  void RemoveCreation(int index, bool refund);
};

class Entity {
 public:
  Entity();
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  // Fills the direction tables; start-up calls it once, readers find them filled anyway.
  static void InitDirectionTables();

  // The virtual operations, in the order of the root's table; subclasses append after the last.
  virtual void ProcessActions(float now);
  virtual bool CanTurnOnOff();
  // The hover text of a unit or building; false for other classes and when nothing can be said.
  virtual bool GetTooltipText(std::string* text);
  virtual void Save(std::string* text);
  virtual void LoadCommand(const DefCommand* command);
  virtual void SetTabScroll(int tab, int position);
  virtual void GetInfoText(std::string* text);
  virtual void UpdateInfoPanel();
  virtual void DoWork(float now);
  // The panel's list and grid clicks on a page of that tab: the command, the list kind (0 grid,
  // 1 and 2 the list rows) and the index in it.
  virtual void OnCargoTabClick(int command, int kind, int index);
  virtual void OnCommand(int command);
  virtual void OnUnitTabClick(int command, int kind, int index);
  virtual void OnTechTabClick(int command, int kind, int index);
  virtual void OnBuildingTabClick(int command, int kind, int index);
  virtual void BindMeshNodes();
  virtual void UnbindMeshNodes();
  virtual void AddUnitInside(int unitId);
  virtual bool GoInside(int carrierId, bool checkSpace);
  virtual bool SendEntityOut(int unitId, Vec3* place, int* direction, int* turnMask);
  virtual ~Entity();
  virtual void UpdateEnergyLink();
  virtual void RegisterCommands();
  virtual void BuildActionPanel();
  virtual void ShowCommandMenu(Entity* target);
  virtual void HideCommandMenu(Entity* target);
  virtual int GetFriendlyTargetAction(Entity* target);
  virtual int GetTargetAction(Entity* target);
  virtual int GetTargetCursor(Entity* target);
  virtual void ExecuteTargetAction(Entity* target);
  virtual int InitModel();
  virtual int CanDetectAt(Entity* target, const Vec3* pos, int kind);
  virtual int CanDetect(Entity* target, int kind);
  virtual bool IsAttackHeardByEnemy();
  virtual bool CanSeeAt(Entity* target, const Vec3* pos, int dir, int observerDir);
  virtual bool CanSee(Entity* target, const Vec3* pos, int dir, bool radar);
  virtual bool CanSeeTarget(Entity* target);
  virtual bool ScanSight();
  virtual bool CanSeeFrom(const Vec3* eye, int observerDir, Entity* target);
  virtual bool ScanEnemiesFrom(const Vec3* eye, int dir, int kind);
  virtual bool ScanSightB();
  virtual bool ScanEnemiesFromB(const Vec3* eye, int dir, int kind);
  virtual bool ScanEnemiesFromC(const Vec3* eye, int dir, int kind);
  virtual bool ScanSightC();
  virtual void ScanRadarFrom(const Vec3* pos, int dir);
  virtual void ScanRadar();
  virtual bool CanSeeTargetB(Entity* target, int observerDir);
  virtual bool CanSeeAtB(Entity* target, const Vec3* pos, int dir, int observerDir);
  virtual int ComputeExposureAt(const Vec3* pos, int dir, int kind, uint32_t* mask);
  virtual void UpdateVisibilityAt(int x, int y, int dir);
  virtual void MarkSeenBy(Entity* observer, const Vec3* pos, int dir);
  virtual void MarkHeardBy(Entity* observer, const Vec3* pos);
  virtual void MarkOnRadarOf(Entity* observer, const Vec3* pos);
  virtual void MarkOnDeepRadarOf(Entity* observer, const Vec3* pos);
  virtual bool CanSeeCorners(const Vec3* eye, int observerDir, Entity* target);
  virtual bool CanSeeTargetFlat(Entity* target);
  virtual void ScanAttackTargets(int x, int h, int y, int mask, int facing, int ap, int energy);
  virtual void ScanAttackTargetsHere();
  virtual bool CanAttack(Entity* target);
  virtual Bullet* FireAt(Entity* target);
  virtual Bullet* FireAtPoint(const Vec3* pos, int targetClass, Entity* target);
  virtual Bullet* Explode();
  virtual void TakeDamage(int damage, Entity* attacker);
  virtual void StartDestruction(float duration);
  // Per frame; -1.
  virtual int Update(float now);
  virtual void UpdateUpgradeLevel();
  virtual bool HasCargoSpaceFor(const UnitTemplate* t);
  virtual void Render(int pass);
  virtual void RenderTinted(int pass, int alpha);
  virtual void ExtraHook();
  virtual void OnIdleStep();
  virtual void OnIdleTimerA();
  virtual void OnIdleTimerB();
  virtual void UpdateIdleTimers();
  virtual void RelightNode(int node, int frames);
  // Flag 0x40 and not dying.
  virtual bool IsSelectable() const;
  virtual void SetSelectable(bool on);
  // Moves the entity and its cargo; regrid takes it out of the grid and puts it back.
  virtual void SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid);
  virtual void SetDirection(int d, bool turnModel);
  virtual int GetAttacksLeft();
  virtual void GetPosition(int* x, int* y, int* height);
  virtual int GetBaseArmor();
  virtual bool GetStatusBar(float* value, uint32_t* colour);
  virtual void UpdateSightRange();
  virtual bool CanLandAt(int x, int y, int dir);
  virtual bool CanLand();
  virtual bool CanTakeOff();
  virtual int GetTransferableEnergy();
  virtual int EstimateAttackValue(Entity* target, const Vec3* pos, int dir);
  virtual bool IsExposedAt(const Vec3* pos, int dir);
  virtual void ScanServiceTargets();
  virtual bool IsServiceTarget(Entity* target);
  virtual bool CanRecharge(Entity* target);
  virtual bool CanRepair(Entity* target);
  virtual bool CanUpgrade(Entity* target);
  virtual bool NeedsService();
  virtual void Recharge(int targetId, int amount);
  virtual void Repair(int targetId, int amount);
  virtual void Upgrade(int targetId, int amount);
  virtual float GetSightDistanceFactor(Entity* target);
  virtual bool HasDeepRadar();
  virtual int ReservedOperation();
  virtual bool IsScrapCollector();
  virtual bool CanTakeScrapFrom(Entity* scrap);
  virtual bool IsServiceUnit();
  virtual int GetServiceRange() const;
  // What this service entity can do for the target (bit 0 recharge, 1 repair, 2 upgrade).
  virtual int GetServiceFlags(Entity* target) const;
  virtual int GetRepairAPCost();
  virtual int GetRechargeAPCost();
  virtual int GetServiceMinAP();
  virtual int GetUpgradeEnergyCost();
  virtual int ServiceRepair(Entity* target, int energy);
  virtual int ServiceRecharge(Entity* target, int energy);
  virtual int ServiceUpgrade(Entity* target, int energy);
  virtual int GetRepairEnergyNeeded();
  virtual int GetRechargeEnergyNeeded();
  virtual float GetCommanderBonus();
  virtual void RefillEnergyFromNet();
  virtual void RebaseTimers(float now);
  // -1 when not dying or already dead, else 0 with the progress.
  virtual int UpdateDestruction(float now, DestructionProgress* out);

  virtual bool IsUnit() const { return false; }
  virtual bool IsBuilding() const { return false; }

  // Root operations that no class replaces.
  // Texts of a template's build and production buttons; time in seconds, negative: the
  // template's creation time. The B form asks the items net for the highest upgrade kind instead
  // of the highest available one.
  void GetTemplateTooltip(const UnitTemplate* t, std::string* text, std::string* help, int time);
  void GetProductionTooltip(const UnitTemplate* t, std::string* text, std::string* help, int time);
  void GetProductionTooltipB(const UnitTemplate* t, std::string* text, std::string* help, int time);
  // The help window of the template at the mouse; the open one when there is one, null when the
  // template has no help text.
  GuiWidget* ShowHelpTip();
  void HideHelpTip();
  // The action buffer: a 17th entry is dropped.
  void AddAction(int command, int value, int value2, int target, int direction);
  void RemoveAction(int index);
  // Null outside 0 .. count - 1.
  int* GetAction(int index);
  void ClearActions() { action_count = 0; }
  // The command lists; the adds return the new count.
  void ClearCommands();
  int AddPrimaryCommand(int id);
  int AddSecondaryCommand(int id);
  bool HasCommand(int id) const;
  // 0 the local player, 2 another member of its alliance, 1 anyone else.
  static int GetRelationToLocal(int player);
  // What a peer's message changes.
  void ApplyNetValue(int kind, int value);
  void ApplyNetCommand(int type, int value);
  void ApplyNetName(int kind, const char* text);
  void ApplyNetData(int kind, const void* data, int size);
  // Attributes 1-39 at the upgrade level; 0 for any other id.
  int GetAttribute(int id) const;
  void RecalcAttributes();
  void UpdateSightForWeather();
  bool IsBelowMaxUpgrade() const;
  int GetAttackValue(int index);
  int GetAttackValueVs(int index, const UnitTemplate* target);
  int GetAttackValueAgainst(const UnitTemplate* target);
  // Side 0 front, 1 side, 2 back, 3 top.
  int GetArmorValue(int side) const;
  int GetExplosionValue(int index) const;
  // (v & 0xFFFF) scaled down linearly to 0 at the splash radius of the index plus one.
  int GetSplashFalloff(int index, float distance, int value) const;
  void GainExperience(Bullet* projectile);
  void SetExperience(float value);
  void UpdateLowWarnings();
  void RestoreFull();
  void StartSendAllOut() { sending_out = 1; }
  // One unload step of the whole cargo; true when it is over: the cargo is empty, or a unit could
  // not be put down within the waiting time.
  bool SendAllOutStep();
  // A free place beside this carrier for a unit of the template: place (x and y), the direction and
  // the turn mask of the place found.
  virtual bool FindExitPlace(const UnitTemplate* t, Vec3* place, int* direction, int* turnMask);
  // This unit, sitting in a carrier, takes over units of that carrier's cargo while it has room;
  // true when its cargo space is used at least to the fraction fill.
  bool TakeOverCargo(float fill);
  // The carrier this entity sits in (listed by it), null outside.
  Entity* Carrier() const;
  // True when this entity sits in carrier, directly or inside a unit that sits in it.
  bool IsCarriedBy(const Entity* carrier) const;
  bool IsProducing() const { return !props.creations.empty(); }
  // List 1 of the page: the units inside with their info texts.
  void FillCargoList(SidebarPage* page);
  // The "object2" block of the entity: a header, the Save lines and a closing brace.
  void WriteObjectBlock(std::string* out);
  // The callback of the panels' name field.
  void OnNameEdited(const char* text);
  void SetRenderPosition(const Vec3* v) { props.anim_position = *v; }
  // Restarts every node's animation (after the ground under the entity changed).
  void ResetNodeAnimations();
  void SetOrientation(const Quat* q) { props.orientation = *q; }
  void RemoveFromGrid();
  // Draws every unit inside at the point and moves it there (SetPosition's first step).
  void PlaceCargoAt(int x, int y, int height);
  // Recomputes the cell square from the position and the footprint; returns its half size.
  int UpdateFootprintCells();
  // Distance from point to the footprint of this entity's type placed at centre facing d; 0
  // inside. Both points are (x, height, y).
  float FootprintDistance(const Vec3* centre, int d, const Vec3* point, bool withHeights) const;
  float DistanceToPoint(const Vec3* point, bool withHeights) const;
  float DistanceToEntity(const Entity* other) const;
  // Eye to point (x, height, y) over the terrain and past every object but the observer, the
  // target and a pillbox or Dogster carrying the observer; the line of fire also passes the units
  // of others (null: none).
  static bool LineOfSight(const Vec3* eye, const Vec3* point, Entity* observer, Entity* target);
  static bool LineOfFire(const Vec3* eye, const Vec3* point, Entity* observer, Entity* target, TAIUnitList* others);
  // Tilts the model to the ground under the footprint and sets the drawing position there.
  void AlignToTerrain(float x, float y, float yaw, bool applyYaw);
  void SetSmoke(bool on);
  // The node's emitter id; a node whose emitter still runs keeps it.
  int SetNodeEffect(int node, bool start, float startTime);
  void SetNamedNodeEffect(const char* name, bool start);
  void SetNodeEffectsVisible(bool visible);
  bool GetNodeWorldPos(const char* name, Vec3* out) const;
  // The last "Target" node of the model, else the drawing position.
  Vec3* GetTargetPoint(Vec3* out) const;
  // The mesh renderer relights every node at the next draw.
  void RelightAllNodes();
  // The footprint's corners (-a, +b), (+a, +b), (+a, -b), (-a, -b), a and b half its length and
  // width, turned by the facing and moved to the position; heights 0.
  std::array<Vec3, 4> GetFootprintCorners() const;
  // The tiles under the footprint widened by one on each side, as x0, y0, x1, y1; nothing without
  // a grid.
  void GetFootprintCells(int rect[4]) const;
  void EmptyUpdateHook() {}
  // Dying and scrap: the four amounts (water, energy, steel, high steel) a scrap object holds.
  void SetScrapResources(const int amounts[4]);
  // Takes up to maximum of each amount into amounts; true while something is left.
  bool TakeScrap(int amounts[4], int maximum);
  // Kills the first of the owner's Klaywors standing within 2 units of (x, y).
  void DestroyKlaywor(int x, int y);
  // Drops the entity from every tactical-AI group that holds it.
  void LeaveAIGroups();
  bool IsMoving() const { return !props.keyframes.empty(); }
  // Buildings, units and other objects except explosions and markers.
  bool IsBlocking() const;
  // Made of kMarkerTemplate: it shows a place and stands in no one's way.
  bool IsMarker() const;
  int TypeId() const;
  // Terrain only, between the two positions.
  bool HasTerrainLineTo(const Entity* other) const;
  // Frees the seen and heard lists; the next scan makes new ones.
  void DeleteScanLists();

  int actions[kActionSlots][5] = {};  // command, value, value2, target id, direction
  int action_count = 0;
  float prev_time = -1.0f;  // game time of the last save
  uint32_t unload_tick = 0;
  int unloading_id = -1;
  int tab_scroll = 0;
  uint8_t is_local = 0;  // this machine steers the entity
  const UnitTemplate* tmpl = nullptr;
  EntityProps props;
  ObjectMeshRenderer* renderer = nullptr;  // owned
  int pending_command = 0;
  Entity* next = nullptr;           // the owner's entity list
  Entity* next_selected = nullptr;  // the selection list
  GuiWidget* help_tip = nullptr;
  // Debris thrown off while dying: static tables of the unit types.
  const char* const* death_nodes = nullptr;
  const char* const* death_objects = nullptr;
  const char* const* death_sounds = nullptr;
  const float* death_times = nullptr;
  std::vector<uint8_t> death_done;
  int death_count = 0;
  float shot_time_per_unit = 0.0f;
  int scrap_resources[4] = {};  // water, energy, steel, high steel
  uint8_t sending_out = 0;
  std::vector<int> smoke_nodes;
  int idle_step_done = 0;
  int idle_timer_a = 0, idle_timer_b = 0;
  // Read by other subsystems only.
  float move_end_time = -1.0f;
  int tab_scrolls[8][3] = {};  // the panels' list and grid scroll positions per page
  int panel_carrier_id = -1;
  Entity* nextVisible = nullptr;  // the grid's visible-entity list
};

// The id for a new entity of the player: the next of its counter, or the handed id kept, with the
// counter raised past it when it is one of the player's ids. kNoEntityId for a player that does
// not exist.
uint32_t TakeEntityId(int player, uint32_t handed);

