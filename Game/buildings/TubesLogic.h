#pragma once
// The tube planner: designs a tube tree over a player's buildings, headed by the economy
// headquarters, with help nodes where a run bends. Each node keeps as its first edge the one
// towards the head (an edge's a is the node farther from the head, b the nearer). Distances are in
// eighths of a tile. TubesNet::TakePathLogic lays the result.
#include <cstdint>

class Entity;
struct TubePath;

struct LogicEdge;

struct LogicNode {
  LogicNode* next = nullptr;
  int32_t degree = 0;
  int32_t x = 0, y = 0;
  Entity* building = nullptr;        // not owned
  LogicEdge* first_edge = nullptr;  // towards the head
  uint8_t help = 0;
};

struct LogicEdge {
  LogicEdge* next = nullptr;
  LogicNode* a = nullptr;
  LogicNode* b = nullptr;
  int32_t spare = 0;
};

struct LogicGraph {
  LogicGraph* next = nullptr;
  LogicNode* nodes = nullptr;  // owned; the first is the head
  LogicEdge* edges = nullptr;  // owned
  ~LogicGraph();
  LogicNode* AddNode(int x, int y, Entity* building);  // prepended
  LogicEdge* AddEdge(LogicNode* a, LogicNode* b);      // prepended; a's first edge when it has none
  int NodeCount() const;
  int EdgeCount() const;
};

// 8 x the Euclidean tile distance, truncated.
int LogicStraightDistance(int x0, int y0, int x1, int y1);
// 8 x (|dx| + |dy|) when either is 0, else 8 x (max - min) + 11.2 x min, truncated.
int LogicOctileDistance(int x0, int y0, int x1, int y1);

class TubesLogic {
 public:
  static constexpr int kMaxRounds = 20;
  static constexpr long kMaxSearchSteps = 2000000;

  TubesLogic() = default;
  ~TubesLogic();
  TubesLogic(const TubesLogic&) = delete;
  TubesLogic& operator=(const TubesLogic&) = delete;

  // One graph over the buildings of the entity chain (template kind 0, type id not 67, without
  // flag 0x20), the economy headquarters at its head; then Compile.
  void ScanForBuildings(Entity* first);
  void Compile(LogicGraph* g);
  void InitialConnections(LogicGraph* g);
  void MakeHelpNodes(LogicGraph* g);
  void Reconnect(LogicGraph* g);
  void ShortenNodes(LogicGraph* g);
  void ShortenNodes1(LogicGraph* g);
  void ConnectNearest(LogicGraph* g);
  // Follows first edges from `from` towards the head: false when it meets `avoid` or a loop.
  bool TestTheWay(const LogicGraph* g, const LogicNode* from, const LogicNode* avoid) const;
  // Puts the tiles of a searcher's route between the edge's ends into the edge as nodes; the
  // first searcher gets at most kMaxSearchSteps steps. False when no route is found.
  bool BuildConnection(LogicGraph* g, LogicEdge* e, bool secondSearcher);
  // The head's way: the node behind the first edge, or null.
  static LogicNode* Parent(const LogicNode* n);
  void FreeGraphs();

  LogicGraph* graphs = nullptr;
  bool changed = false;
  int rounds = 0;  // of the last Compile

 private:
  LogicNode* SplitEdge(LogicGraph* g, LogicEdge* e, int x, int y);
  void MoveFirstEdge(LogicNode* n, LogicNode* to);
  void RemoveEdge(LogicGraph* g, LogicEdge* e);
  void RemoveNode(LogicGraph* g, LogicNode* n);
};
