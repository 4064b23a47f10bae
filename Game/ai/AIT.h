#pragma once
// The tactical AI of one player, owned by its player record: its picture of the world by isle
// (own groups, recognised enemy groups, known buildings, the survey record of every cluster) and
// the state of its real-time machine.
#include <cstdint>
#include <memory>
#include <vector>

#include "ai/TAIBuilding.h"
#include "ai/TAIGroup.h"
#include "ai/TAIIntStack.h"
#include "ai/TAIIsleCluster.h"

class Entity;
class UnitBase;
class GridCell;
class GridCluster;
struct UnitTemplate;

// The unit templates ranked by their effective attack against each of the six target classes,
// built once per program run and shared by all computer players.
struct AttackOrderTable {
  static constexpr int kRows = 47, kColumns = 6, kTypes = 47;
  // The attack against the class times the attacks per turn by action points and by energy
  // (each 1 where it comes out 0); the Exterminator's plain attack.
  static int EffectiveValue(const UnitTemplate* t, int targetClass);
  // byType[i]: the template of unit type id i, null where none exists.
  void Build(const UnitTemplate* const byType[kTypes]);
  void Log() const;

  const UnitTemplate* rows[kRows][kColumns] = {};
  int values[kRows][kColumns] = {};
  const UnitTemplate* crux = nullptr;
  const UnitTemplate* spider = nullptr;
  const UnitTemplate* alligator = nullptr;
  // The templates it was built from: a reload of the templates frees them, and the table is
  // built again.
  const UnitTemplate* builtFrom[kTypes] = {};
  bool built = false;
};
AttackOrderTable& theAttackOrderTable();

class AIT {
 public:
  static constexpr int kIsles = 11;
  static constexpr int kNeutralIsle = 10;
  static constexpr int kIsleClusters = 8;  // records per isle and axis
  // isleKind values.
  static constexpr int32_t kIsleExists = 2;
  static constexpr int32_t kIsleMissing = 7;
  static constexpr int32_t kDefaultMaxUnitCount = 50, kDefaultMinEnemyIsleUnitCount = 10,
                           kDefaultMaxEnemyIsleUnitCount = 35, kDefaultMaxAttackGroupSize = 15;

  AIT();
  virtual ~AIT();
  AIT(const AIT&) = delete;
  AIT& operator=(const AIT&) = delete;

  void SetPlayer(uint8_t index) { player = index; }
  // A new mission: the isle picture and every group built from scratch.
  void StartMission();
  // One step of the real-time phase; nothing while the alliance does not have the turn.
  void RealTimeStep();
  // After the last step the machine waits on the game: an action of its units or an order it has
  // just given plays out, the turn's minimal time runs, or the step changed nothing. More steps in
  // the same frame would find the world as it was.
  bool WaitsOnGame() const { return waitsOnGame; }
  // The shared table, built at the first call of the program run.
  static void BuildAttackOrderTable();
  // Forgets the isle picture: cluster pointers, groups and building lists.
  void Reset();
  // Reset, then the isle survey (after a saved game is loaded).
  void RebuildIsles();
  void StartTurn();
  void CloseTurn();
  // Re-surveys the square of a terrain change.
  void UpdateCellTerrainInfo(GridCell* cell);
  bool IsRealTimeRunning() const { return state != 0; }
  // The first own group of the home isle on its way to another isle.
  TAIGroup* FindInterIsleGroup() const;
  // What a land group that goes to war on the isle becomes: INTER_ISLE on the home isle, where a
  // convoy fetches it; FREE anywhere else, since convoys load only at home (a map where the player
  // has no isle of its own, or a group away from home): it attacks where it stands.
  uint8_t LandWarStatus(int isle) const;
  // The isle of the enemy (and, withNeutral, the neutral player's) cluster nearest to the group's
  // first unit, among the home isles of the other alliance's players; 99 for none.
  int ConvoyTargetIsle(const TAIGroup* group, bool withNeutral);
  bool IsleExists(int isle) const { return isle >= 0 && isle < kIsles && isleKind[isle] == kIsleExists; }

  // ---- The isle survey ----
  // The pass record flags of a square (GridCellPassMask::flags).
  static constexpr uint16_t kLandWaterMask = 0x3;  // 1 water, 2 land
  static constexpr uint16_t kSquareWater = 1, kSquareLand = 2;
  static constexpr int kEnergyShift = 2;
  static constexpr uint16_t kEnergyMask = 0x7 << kEnergyShift;
  enum EnergyCode : uint16_t { ENERGY_NONE = 0, ENERGY_INSIDE = 1, ENERGY_WATER = 2, ENERGY_BORDER = 3, ENERGY_TAKEN = 4 };
  static constexpr int kDifficultyShift = 6;
  static constexpr uint16_t kDifficultyMask = 0x1F << kDifficultyShift;
  // How far a relay post's energy reaches, in world units.
  static constexpr float kEnergyReach = 150.0f;

  // Each isle's clusters into the records; isleKind 2 where the isle has clusters, else 7.
  void ScanIsleClusters();
  // Squares and clusters classified, then zones, terrain and energy surveyed.
  void ClassifyIsleClusters();
  // The zones around the own headquarters of the isle; the main headquarters' id (0 none).
  uint32_t MarkIsleZones(int isle, int* hqCount);
  void SurveyIsleTerrain(int isle);
  // The energy codes of the squares around the isle's own relay posts.
  void SurveyIsleEnergy(int isle);
  void RateRelayPost(Entity* post);
  // A BUILDING group's target: the border square nearest to the headquarters, taken.
  void FindBuildSquare(int isle, Entity* hq, TAIGroup* group);
  // The index of the cell cost class nearest to the value; the first one on a tie.
  static int DifficultyIndex(float value);
  static uint16_t EnergyCode(uint16_t flags) { return (flags & kEnergyMask) >> kEnergyShift; }
  static uint16_t SetEnergyCode(uint16_t flags, uint16_t code) {
    return static_cast<uint16_t>((flags & ~kEnergyMask) | ((code & 7) << kEnergyShift));
  }

  // ---- Groups: formation, enemy groups and sight ----
  // Own groups within this squared scaled distance gather; enemy groups within the second.
  static constexpr float kOwnGatherDistance = 8100.0f;
  static constexpr float kEnemyGatherDistance = 15625.0f;
  static constexpr int kMaxConvoyGroups = 8;

  // The isle of the cluster under the entity, else of the nearest record; 99 for none.
  int GetEntityIsle(const Entity* e);
  // The same for a grid cell.
  int IsleAtCell(int gx, int gy);
  TAIIsleCluster* FindNearestClusterRecord(int gx, int gy);
  TAIIsleCluster* FindGroupHomeCell(const TAIGroup* group);
  // The isle index of a record of this AI; 99 for none.
  int IsleOfRecord(const TAIIsleCluster* record) const;
  // The isle whose list holds the group (own or enemy); 99 for none.
  int IsleOfGroup(const TAIGroup* group) const;
  static bool CanGroupTogether(const Entity* a, const Entity* b);
  static bool CanJoinGroup(const TAIGroup* group, const Entity* unit);
  static bool SameCarrierState(const Entity* a, const Entity* b);
  void AssignUnitToGroup(Entity* unit);
  void RegisterEnemyBuildings();
  void RefreshSight();
  void UpdateEnemyVisibility(int isle);
  // Mission start.
  void FormInitialOwnGroups(int isle);
  void FormRemainingOwnGroups();
  void FormInitialEnemyGroups(int isle);
  void FormRemainingEnemyGroups();
  void SplitOutTransporters(int isle);
  // Turn start.
  void GroupNewUnits();
  void ReorganizeEnemyGroups();
  // A group of this AI with its serial, bound to the isle's lists (not put into them).
  TAIGroup* NewGroup(int isle);
  // Takes the group out of every list and clears every reference to it (groups of all isles, this
  // AI, the entities' links), then deletes it. Every deletion of a group goes through here.
  void DeleteGroup(TAIGroup* group);
  void ClearGroupReferences(const TAIGroup* group);
  bool IsEnemyPlayer(int p) const;
  bool IsRegistered(const Entity* e) const;
  void SetRegistered(Entity* e, bool on);
  // Seen, heard, or on radar but not on deep radar, for this AI's side.
  bool VisibleToAlliance(const Entity* e) const;
  bool IsOwnGroupListed(const TAIGroup* group) const;
  bool IsEnemyGroupListed(const TAIGroup* group) const;

  // ---- Fights ----
  static float FleeThreshold();
  static float FightModeThreshold();
  // What CompareGroups gives for a group with no fighting power against the enemy.
  static constexpr float kCannotFight = 99000.0f;
  static float CompareGroups(TAIGroup* own, TAIGroup* enemy);
  static bool CannotFight(float compare) { return compare >= kCannotFight; }
  static int FightMode(float compare);
  void StartAttack(TAIGroup* group, TAIGroup* enemy, int fleeChance);
  void Interception(TAIGroup* group, TAIGroup* enemy);
  void LookForEnemies(TAIGroup* group);
  void ContinueFight(TAIGroup* group);
  void UpdateFightStatus(TAIGroup* group);
  int CloseFight(TAIGroup* group);
  void EvaluateDamage(TAIGroup* group);
  void PrepareDangerList(TAIGroup* group, TAIGroup* enemy, bool makeOrderList);
  void ChooseUnitTargets(TAIGroup* group, TAIGroup* enemy, bool makeOrderList, uint32_t unitId);
  TAIGroup* FindNearbyEnemyGroup(TAIGroup* group);
  static void DropEnemyTarget(TAIGroup* group);

  // ---- Movement, arrival, join and repair links ----
  static constexpr int kMoveArrived = 43, kMoveUnits = 15;
  static constexpr float kAttackReach = 18225.0f;
  int GroupMove(TAIGroup* group);
  void OnArrival(TAIGroup* group);
  void CancelMoveOrJoin(TAIGroup* group);
  int PlanRepair(TAIGroup* group);
  void EndDamagedState(TAIGroup* group);
  void EndRepairTask(TAIGroup* group);
  TAIGroup* FindDamagedGroupServedBy(const Entity* entity);
  static int AverageRangeSquared(const TAIGroup* group);
  static bool CellSuitsGroup(const TAIGroup* group, const TAIIsleCluster* cell);
  static bool SquareSuitsGroup(const TAIGroup* group, const GridCluster* cluster, int sx, int sy);
  static bool CanFight(const TAIGroup* group, const TAIGroup* other);
  Entity* PlanAttackOnTarget(TAIGroup* group, uint32_t entityId);

  // ---- The real-time machine ----
  // The step of the current state; true when the machine goes on within the same call.
  bool RealTimeState();

  uint32_t nextGroupSerial = 1;
  // Real-time steps taken while running, for the frame driver's checks and the logs.
  uint32_t realTimeSteps = 0;
  bool waitsOnGame = false;
  // Enemy groups dropped from the lists; freed once nothing refers to them.
  std::vector<TAIGroup*> droppedEnemyGroups;

  std::unique_ptr<TAIIntStack> stateStack;
  int32_t state = 0;
  float realTimeStart = 0.0f;
  uint8_t isleCursor = 0;
  int32_t maxUnitCount = kDefaultMaxUnitCount;
  int32_t minEnemyIsleUnitCount = kDefaultMinEnemyIsleUnitCount;
  int32_t maxEnemyIsleUnitCount = kDefaultMaxEnemyIsleUnitCount;
  int32_t maxAttackGroupSize = kDefaultMaxAttackGroupSize;
  int32_t homeUnits = 0, enemyHomeUnits = 0, neutralUnits = 0, enemyNeutralUnits = 0, awayUnits = 0;
  bool firstTurn = true;
  bool isleHasOwnHq[kIsles] = {};
  bool hqCarrierAtHome = true;
  uint16_t walkCount = 0, walkIndex = 0;
  TAIGroup* currentGroup = nullptr;
  Entity* currentUnit = nullptr;
  uint32_t currentUnitId = 0;
  TAIGroup* opponentGroup = nullptr;
  uint16_t groupUnitCount = 0;
  uint16_t groupUnitCursor = 0;
  uint32_t workingUnitId = 0;
  uint32_t lowLevelUnitId = 0;
  // The unloading transporter's move found no cell nearer its point: it unloads where it lies.
  bool unloadWhereItLies = false;
  // A unit of the unloading convoy's cargo could not leave its transporter in this pass.
  bool unloadRefused = false;
  bool running = false;  // the alliance has the turn: the real-time step may run
  uint8_t player = 1;
  int32_t isleKind[kIsles] = {};
  int32_t isleBalance[kIsles] = {};
  int32_t isleCounters[kIsles][2] = {};
  TAIGroupList ownGroups[kIsles];
  TAIGroupList enemyGroups[kIsles];
  TAIBuildingList enemyBuildings[kIsles];
  TAIBuildingList ownBuildings[kIsles];
  TAIIsleCluster clusters[kIsles][kIsleClusters][kIsleClusters];
  void* spare = nullptr;

 private:
  bool IsleIndexOk() const;
  void StepUnknownState();
  void StartFreeUnitPass();
  void StepIsleWalk();
  void StepTowerWalk();
  void StepTowerStart();
  void StepTowerFire();
  void StepFreeUnits();
  void StepEndOfTurn();
  bool StepGroupWalk();
  bool StepGroupEnd();
  bool StepGroupStart();
  void OrderListOfUnits(TAIGroup* g);
  void GroupMoveStep(TAIGroup* g);
  void StartGroupFight(TAIGroup* g);
  void StepGroupMoving();
  void PopMovingEntries();
  void StepGroupMovingRun2();
  void StepFightDefence();
  void StepFightDefence2();
  void DropBuildingOpponent(TAIGroup* g);
  void StepGrowing();
  bool StepUnitState();
  void StepExecuteAction(UnitBase* u);
  void StepInterception();
  // Repair and convoy states.
  void StartDamaged(TAIGroup* g);
  void StartConvoy(TAIGroup* g);
  void StepDamagedGroup();
  void StepRepairingGroup();
  void StepRepairService();
  void StepKeepDistance();
  void StepLeaveShipyard();
  void StepConvoyLoading();
  void StepConvoyUnloading();
  // Whether some unit aboard the transporter would step out onto the isle of the convoy's
  // unloading point from where the transporter lies.
  bool LandsOnPointIsle(UnitBase* transporter, const TAIGroup* group);
  // The isle a unit aboard the transporter would step out onto from where it lies (the unloading's
  // own search); -1 where it finds no place.
  int ExitIsleOf(UnitBase* transporter, const Entity* unit);
  // The convoy's first ground or water transporter that stands on or beside another isle than the
  // home isle, where a unit it carries can step ashore; null for none.
  UnitBase* TransporterAshore(const TAIGroup* group);
  // With such a transporter the convoy unloads there (state 34); false without one.
  bool PutCargoAshore(TAIGroup* group);
  // Ends a repair or convoy sequence whose partner is gone: the stack cleared, state 27.
  void AbandonSequence();
  // Every unregistered own Klaywor carrying a military headquarters that fits goes aboard.
  void LoadHeadquartersCarriers(UnitBase* transporter);
  // Deletes every group of the list; units still linked to a group lose the link first.
  void DeleteGroups(TAIGroupList& list);
  void FreeDroppedGroups();
  void FreeUnreferencedDroppedGroups();
  bool IsReferenced(const TAIGroup* group) const;
  void DropDestroyedEnemyGroups(int isle);
  void FormFirstTurnConvoy();
  void SendFreeLandGroupsOut(int isle);

 public:
  // ---- Census, unit requests, mobile headquarters ----
  // The own and enemy units by where they stand; the isles with an own headquarters.
  void CountUnits();
  // The units the economic AI is asked for this turn.
  void RequestProduction();
  // The isle's construction vehicles on a good place unfold what they carry (never at home).
  void DeployMobileHq(int isle);
  bool IsGoodMilitaryHqPlace(const Entity* unit);
  bool IsGoodMilitaryErpPlace(const Entity* unit);

  // ---- Growing groups and convoys ----
  // Each growing group of the isle goes on growing, helps at home or goes to war.
  void NewCommandGrowing(int isle);
  bool OwnIsleNeedsHelp();
  bool NeutralIsleNeedsHelp();
  // The nearest enemy building or static unit (no tube centre), military headquarters, and
  // shipyard, tidal plant, pumping station or harbour.
  Entity* FindAirTarget(TAIGroup* group);
  Entity* FindEnemyMilitaryHq(TAIGroup* group);
  Entity* FindWaterTarget(Entity* unit);
  // The first own military headquarters, else this player's "dc_thq" gathering point.
  Entity* FindHqTarget();
  // One of the isle's unloading markers for the group's type, at random; null for none.
  Entity* FindDropPoint(int isle, TAIGroup* group, uint32_t groupType);
  // The nearest own big airport (air) or harbour (water).
  Entity* FindConvoyBuilding(TAIGroup* group, uint32_t groupType);

  // ---- Turn orders ----
  // Closes ended fights, re-rates the isle, sorts its groups by what they do and gives each kind
  // its orders.
  void NewGroupCommand(int isle);
  // True when a fight was closed or a destroyed group removed.
  bool CloseFights(int isle);
  void RemoveDestroyedGroup(int isle, TAIGroup* group);
  void UpdateIsleBalance(int isle);
  void HelpFightingGroups(int isle, TAIGroupList& fighting, TAIGroupList& helpers, TAIGroupList& others);
  // False when the group is left to fight to the end, or its data is invalid.
  bool FindHelp(TAIGroupList& helpers, TAIGroupList& others, TAIGroup* group);
  TAIGroup* FindHelperGroup(TAIGroupList& helpers, TAIGroup* group);
  TAIGroup* FindRetreatGroup(TAIGroupList& others, TAIGroup* group);
  void FleeingCommands(int isle, TAIGroupList& fleeing, TAIGroupList& helpers, TAIGroupList& others);
  void HelpOrRestore(TAIGroupList& helpers, TAIGroupList& others, TAIGroup* group);
  void FreeGroupCommands(int isle);
  // The nearest FREE group of the isle that would not flee from the enemy group; null for none.
  TAIGroup* ChooseAttackerGroup(int isle, TAIGroup* enemy);
  void JoiningCommands(int isle);
  void ExploreCommands(int isle);
  // The headquarters BUILDING groups build around: the first flagged as the main one, else the last.
  Entity* BuildingHeadquarters(int isle);
  void BuildingCommands(int isle);
  void RepairCommands(int isle, TAIGroupList& repairers, TAIGroupList& damaged);
  void ConvoyCommands(int isle);
  // The square (sx, sy) of the record, 8 naming the first row or column of the next cluster.
  static bool RecordSquareSuitsGroup(const TAIGroup* group, const TAIIsleCluster* record, int sx, int sy);

 private:
  // The units gathered around the first: own (8100) or enemy (15625) rules.
  void GatherOwn(TAIGroup* group, Entity* first, bool ignoreCarrierState);
  TAIGroup* StartOwnGroup(Entity* unit, TAIIsleCluster* home, int isle, bool isleIndependent);
  TAIGroup* StartEnemyGroup(Entity* unit, TAIIsleCluster* home, int isle, bool sameIsle);
  // A group without home cell: its units let go (their bits cleared at once) and deleted.
  void DissolveGroup(TAIGroup* group);
  void ResolveArrival(TAIGroup* group, std::vector<const TAIGroup*>& resolved);
  void ArrivalOfPartner(TAIGroup* partner, std::vector<const TAIGroup*>& resolved);
  // The terrain survey of one square: mask bits, search mark, difficulty; counts the clear pairs.
  static void SurveySquare(GridCell* cell, int* clear, int* total);
};

// The survey record of the cluster where the entity stands, in its owner's AI; null when none.
TAIIsleCluster* FindClusterRecordOfEntity(const Entity* e);
