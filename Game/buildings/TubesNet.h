#pragma once
// A player's pipelines: a graph of nodes on single tiles and straight or diagonal links between
// them, plus one area per building that joins the net. It decides which buildings reach the
// economy headquarters, where tubes may be laid, how a new tube is cut at buildings and other
// tubes, which tube centres must exist and how the tubes are saved.
// Coordinates are tiles (a tile is 2 x 2 grid units); outputs fed to grid code are tile x 2.
// Lists are intrusive and newest first where the order matters to ties and files.
#include <cstdint>
#include <string>
#include <vector>

class Entity;
struct PlayerRecord;
class TubesLogic;

// The tube the player is drawing; the input code owns the state byte.
struct TubeDrawSegment {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint8_t state = 0;
  TubeDrawSegment* next = nullptr;
};

struct TubePoint {
  Entity* tube = nullptr;  // not owned
  int32_t x = 0, y = 0;
  TubePoint* next = nullptr;
  TubePoint* prev = nullptr;
};

struct TubeNode {
  // The route search of the planner only.
  TubeNode* route_prev = nullptr;
  TubeNode* tie_next = nullptr;
  uint8_t final = 0;
  int32_t route_cost = -1;
  uint8_t visited = 0;
  uint8_t connected = 0;  // reached from the headquarters' node
  uint8_t used = 0;       // the pruning mark
  uint8_t changed = 0;    // its tube centre must be (re)made
  int32_t save_index = 0;
  int32_t x = 0, y = 0;
  TubeNode* next = nullptr;
  TubeNode* prev = nullptr;
  Entity* tube = nullptr;      // the tube centre on this tile, not owned
  Entity* building = nullptr;  // the building hanging on this node, not owned
};

struct TubeLink {
  int32_t route_length = 0;
  uint8_t inside_area = 0;  // gets no tube entities
  TubeLink* prev = nullptr;
  TubeLink* next = nullptr;
  TubePoint* points = nullptr;  // owned, from a's tile to b's tile
  TubeNode* a = nullptr;
  TubeNode* b = nullptr;
  ~TubeLink();
  TubePoint* LastPoint() const;
  int PointCount() const;
};

// A building's footprint grown by one tile on every side.
struct BuildingArea {
  Entity* building = nullptr;
  BuildingArea* next = nullptr;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  bool Contains(int x, int y) const { return left <= x && x <= right && top <= y && y <= bottom; }
  bool OnBorder(int x, int y) const {
    return Contains(x, y) && (x == left || x == right || y == top || y == bottom);
  }
  bool StrictlyInside(int x, int y) const { return Contains(x, y) && !OnBorder(x, y); }
};

struct BuildingPlanEntry {
  std::string class_name;
  int32_t x = 0, y = 0;
  uint8_t direction = 0;
  BuildingPlanEntry* next = nullptr;
};

struct TubeGroup;

struct DirtyNodeEntry {
  TubeGroup* group = nullptr;
  TubeNode* node = nullptr;
  DirtyNodeEntry* next = nullptr;
};

struct TubeCentreRequest {
  TubeCentreRequest* next = nullptr;
  uint16_t word = 0;  // without the side code
  int32_t x = 0, y = 0;
  int32_t group_number = 0;  // 1-based position of the group in the main groups
  TubeNode* node = nullptr;
};

// A connected set of nodes and links.
struct TubeGroup {
  TubeGroup* next = nullptr;
  TubeGroup* prev = nullptr;
  TubeNode* hq_node = nullptr;
  TubeNode* nodes = nullptr;  // owned
  TubeLink* links = nullptr;  // owned
  ~TubeGroup();

  bool HasPointAt(int x, int y) const;
  // Frees every node that no link ends at; their tube centres go without an explosion.
  void Prune();

  // The last node on the tile in list order, or null.
  TubeNode* FindNode(int x, int y) const;
  TubeNode* AddNode(int x, int y);  // prepended
  void AddLink(TubeLink* link);     // prepended
  void UnlinkNode(TubeNode* n);
  void UnlinkLink(TubeLink* link);
  // hq_node never dangles: the first other headquarters node of the group, or null.
  void ForgetNode(TubeNode* n);
};

// The route of the economic AI's tube searchers: its corners from the goal back to the start (the
// goal, every tile where the direction changes, the start), in tiles.
struct TubePath {
  static constexpr int kGrowth = 1024;
  std::vector<int32_t> x, y;
  std::vector<uint8_t> flag;  // always 0
  int length = 0;
  int capacity = 0;
  void Append(int px, int py);
};

// Where the line from (xa, ya) along (dx, dy) meets the area: false when it misses, else the entry
// and exit parameters (single-precision, as the files and peers expect).
bool TubeClipToArea(int xa, int ya, int dx, int dy, const BuildingArea& r, float* t, float* u);
// floor(v + 0.5)
int TubeRound(float v);
// The tile of an entity: its position converted to the grid and halved.
void EntityTile(const Entity* e, int* x, int* y);
// The area rectangle of a building: its footprint grown by one tile.
void BuildingAreaRect(const Entity* e, int* left, int* right, int* top, int* bottom);
// Destroys a tube centre with an "explo_pipe" burst where it stood.
void DestroyTubeWithBurst(Entity* tube);

// Deletes a chain linked by `next` and leaves its head null.
template <typename T>
void FreeChain(T*& head) {
  while (T* p = head) {
    head = p->next;
    delete p;
  }
}

class TubesNet {
 public:
  explicit TubesNet(PlayerRecord* owner = nullptr);
  ~TubesNet();
  TubesNet(const TubesNet&) = delete;
  TubesNet& operator=(const TubesNet&) = delete;

  PlayerRecord* player = nullptr;
  int32_t hq_group_index = -1;  // 1-based; -1 not determined yet
  int32_t drawing = 0;
  TubeDrawSegment* draw_segments = nullptr;
  DirtyNodeEntry* dirty_nodes = nullptr;
  BuildingArea* areas = nullptr;
  BuildingPlanEntry* building_plan = nullptr;
  TubeGroup* plan_groups = nullptr;
  TubeGroup* main_groups = nullptr;
  TubeCentreRequest* tube_centre_requests = nullptr;

  // ---- Graph ----
  void ScanForBuildings();
  void AddBuildingToPlan(Entity* building);
  void AddBuilding(Entity* building);
  // True for a building outside the net whose site clearing would level a node of it (a tube
  // junction under its footprint).
  bool SiteLevelsNode(const Entity* building) const;
  // Such a building takes the place of the nodes under it: the links that met there end at it.
  void TakeNodesUnder(Entity* building);
  void ConnectToBuilding(int x, int y, BuildingArea* area);
  void RemoveBuilding(Entity* entity);
  // True while an area, a node or a point of the net refers to the entity.
  bool Holds(const Entity* entity) const;
  void LookWhoIsWithHQ();
  // Low byte 1 = found; out grid coordinates are tile x 2. Null group: the main groups.
  int32_t FindNearestConn(int x, int y, int* gx, int* gy, Entity** found = nullptr, TubeGroup* group = nullptr);
  int32_t FindNearestConn(const Entity* entity, int* gx, int* gy, Entity** found = nullptr);
  bool ConnectBuilding(Entity* building, PlayerRecord* owner);
  TubeLink* AddBuildingExit(int bx, int by, int ex, int ey, Entity* building);
  int32_t CanPlaceTubeAt(int x, int y);
  bool CanPlaceTubeLine(int x0, int y0, int x1, int y1, PlayerRecord* owner);
  float GetLineFreeShare(int x0, int y0, int x1, int y1) const;
  bool DrawingConnects() const;
  void ClearChangedMarks();

  // ---- Laying ----
  void LaySegment(int x0, int y0, int x1, int y1, BuildingArea* a, BuildingArea* b);
  void BTakePath(const TubePath* path);

  // ---- Tube centres (RealTubes.cpp) ----
  int32_t CreateRealTubes(PlayerRecord* owner, int update_existing);
  void RegisterTubeEntity(Entity* entity, uint32_t word, int32_t net_code);
  void AssignBuildEnt(Entity* entity);
  void RefreshDirtyNodes();
  void DestroyLinkTubes(TubeLink* link);

  // ---- Files ----
  int SavePaths(int with_plans);
  int SaveBuildingPlans();
  void LoadPaths(int with_plans);

  // ---- Planned routes and the planner's results (TubesPlanner.cpp) ----
  // The plan-route step of ConnectBuilding for the building on tile (x, y).
  bool PlanRoute(Entity* building, int x, int y, PlayerRecord* owner);
  bool PlanConnect(int x, int y, PlayerRecord* owner);
  void TakePathFromPlans(TubeNode* node);
  // Empties the net and lays the planner's tree, then adds the buildings of the entity chain.
  void TakePathLogic(const TubesLogic* logic, Entity* first);
  void BreakAtPos(int x, int y);
  // The building's area cuts the tubes, and its node joins the node on its tile.
  void AddBuildingReComp(Entity* building);
  void ReCompBldArea(BuildingArea* area);
  void RemoveNode(TubeNode* node);
  void RemoveNodeS(TubeNode* a, TubeNode* b);
  void ComputeVisible();
  void TakePath(const TubePath* path);
  void LayPlans();
  // Lowers plan-node costs outward from the node, stopping at connected tubes and the headquarters.
  void RelaxPlanCosts(TubeNode* from);
  bool ConnectBuildingSearch1(Entity* building, PlayerRecord* owner);
  TubeNode* FindMainNodeAt(int x, int y) const;
  void PruneAllGroups();

  // ---- Shared helpers ----
  // The first main group, created empty when missing.
  TubeGroup* FirstMainGroup();
  void MarkDirty(TubeGroup* group, TubeNode* node);
  // Splits the link at a tile of its interior; the node there (found or made) ends the first
  // half and starts the second. Null when the tile is no split point.
  TubeNode* SplitLink(TubeGroup* group, TubeLink* link, int x, int y);
  BuildingArea* FindArea(const Entity* building) const;
  int PlayerIndex() const;
  // The directory the writers write into: the one set, else "save\work".
  static std::string OutputDirectory();
  static void SetOutputDirectory(const char* dir);

 private:
  void RemoveNode(TubeGroup* group, TubeNode* n, bool* linkRemoved);
  // AddBuilding's cut of the links that cross the area; true when one was cut. keepJoins leaves
  // the links without points (joins inside a building) as they are.
  bool CutLinksAtArea(BuildingArea* area, bool keepJoins);
  // The building's node on its centre tile, made when missing.
  TubeNode* CentreNode(TubeGroup* g, Entity* b);
  void FreeGroups(TubeGroup** list);
  void LayPathPoints(const TubePath* path);
  int32_t RealTubesPass(PlayerRecord* owner, int update_existing);
  // Logs the net's adding and prepends the building's area; null when it has one or is null.
  BuildingArea* NewArea(Entity* building);
  // Every plan node unreached, every plan link its length.
  void ResetPlanRoutes();
  int lay_depth_ = 0;
  std::vector<const Entity*> lay_skip_;  // areas set aside while a stretch is laid again
  // A tube centre's creation can place a building whose tubes ask for a pass of their own: that
  // pass runs once the running one has ended.
  bool real_tubes_running_ = false;
  bool real_tubes_again_ = false;
  PlayerRecord* real_tubes_again_owner_ = nullptr;
  int real_tubes_again_update_ = 0;
};

// The tubes net of a player (owned by its economy controller); null before the mission load.
TubesNet* PlayerTubesNet(int player);
// The local player's.
TubesNet* LocalTubesNet();
