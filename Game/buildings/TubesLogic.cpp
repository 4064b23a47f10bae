/*
 * Plans a tree that ties the buildings to one head node, with edges that end up straight or
 * diagonal. ScanForBuildings rebuilds the graph and passes it to Compile, which joins all nodes
 * and then improves the tree in rounds. A node's first_edge leads to its parent, so following
 * Parent ends at the head, and degree counts the edges at a node. The head must stay first in the
 * node list, because the passes take g->nodes as the head. BuildConnection turns one edge into a
 * chain along a searched path.
 */
#include "buildings/TubesLogic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ai/TubePathSearchers.h"
#include "buildings/TubesNet.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"

namespace {

constexpr int kTypeHQEconomy = 62;
constexpr int kTypeRailwayTube = 67;

int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

bool Aligned(int dx, int dy) { return dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy); }

}  // namespace

int LogicStraightDistance(int x0, int y0, int x1, int y1) {
  const double dx = double(x1) - x0, dy = double(y1) - y0;
  // A tile counts as 8 units and the fraction is dropped: an offset of (3,4) gives 40.
  return static_cast<int>(8.0 * std::sqrt(dx * dx + dy * dy));
}

// The length of a way made of one diagonal and one straight part, at 11.2 and 8 per tile. An
// offset of (5,3) gives 2 * 8 + 3 * 11.2 = 49.6, cut to 49.
int LogicOctileDistance(int x0, int y0, int x1, int y1) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  if (dx == 0 || dy == 0) return 8 * (dx + dy);
  const int lo = std::min(dx, dy), hi = std::max(dx, dy);
  return static_cast<int>(8.0 * (hi - lo) + 11.2 * lo);
}

// ---- Graph ----

LogicGraph::~LogicGraph() {
  // The graph owns its edges and nodes, but the buildings that nodes point to are not deleted.
  while (edges) {
    LogicEdge* next = edges->next;
    delete edges;
    edges = next;
  }
  while (nodes) {
    LogicNode* next = nodes->next;
    delete nodes;
    nodes = next;
  }
}

LogicNode* LogicGraph::AddNode(int x, int y, Entity* building) {
  auto* n = new LogicNode;
  n->x = x, n->y = y, n->building = building;
  n->next = nodes;
  nodes = n;
  return n;
}

LogicEdge* LogicGraph::AddEdge(LogicNode* a, LogicNode* b) {
  auto* e = new LogicEdge;
  e->a = a, e->b = b;
  e->next = edges;
  edges = e;
  // Only the first edge added from a becomes its way to the parent; b's first_edge is never
  // touched. Callers therefore pass the child as a.
  if (a && !a->first_edge) a->first_edge = e;
  return e;
}

int LogicGraph::NodeCount() const {
  int n = 0;
  for (const LogicNode* p = nodes; p; p = p->next) ++n;
  return n;
}

int LogicGraph::EdgeCount() const {
  int n = 0;
  for (const LogicEdge* e = edges; e; e = e->next) ++n;
  return n;
}

// ---- Planner ----

TubesLogic::~TubesLogic() { FreeGraphs(); }

void TubesLogic::FreeGraphs() {
  while (graphs) {
    LogicGraph* next = graphs->next;
    delete graphs;
    graphs = next;
  }
}

LogicNode* TubesLogic::Parent(const LogicNode* n) {
  if (!n || !n->first_edge) return nullptr;
  return n->first_edge->a == n ? n->first_edge->b : n->first_edge->a;
}

void TubesLogic::ScanForBuildings(Entity* first) {
  LogEai("  TubesLogic:ScanForBuildings\n");
  FreeGraphs();
  graphs = new LogicGraph;
  Entity* hq = nullptr;
  for (Entity* e = first; e; e = e->next) {
    if (!e->tmpl || e->tmpl->kind != TEMPLATE_BUILDING || e->TypeId() == kTypeRailwayTube ||
        (e->tmpl->flags & kTemplateFlagTubeNet))
      continue;
    Entity* add = e;
    if (e->TypeId() == kTypeHQEconomy) {
      // A second headquarters takes the head; the one before stays an ordinary node.
      add = hq;
      hq = e;
    }
    if (!add) continue;
    int x, y;
    EntityTile(add, &x, &y);
    graphs->AddNode(x, y, add);
  }
  // AddNode puts each node in front, so adding the headquarters last makes it the head. Without
  // one, the last building found is the head.
  if (hq) {
    int x, y;
    EntityTile(hq, &x, &y);
    graphs->AddNode(x, y, hq);
  }
  for (LogicGraph* g = graphs; g; g = g->next) Compile(g);
}

void TubesLogic::Compile(LogicGraph* g) {
  LogEai(" TubesLogic:Compile\n");
  if (!g) return;
  InitialConnections(g);
  rounds = 0;
  // Moving or shortening can leave oblique edges, which the next round straightens and tries
  // again. The limit ends the work even if the rounds keep changing something.
  while (rounds < kMaxRounds) {
    ++rounds;
    changed = false;
    MakeHelpNodes(g);
    Reconnect(g);
    ShortenNodes(g);
    if (!changed) break;
  }
  // After a round without changes this finds nothing to do. It matters when the limit stopped the
  // loop, since the last moves may have left oblique edges.
  MakeHelpNodes(g);
}

void TubesLogic::InitialConnections(LogicGraph* g) {
  LogEai(" TubesLogic:InitialConnections\n");
  std::vector<LogicNode*> all;
  for (LogicNode* n = g->nodes; n; n = n->next) all.push_back(n);
  if (all.empty()) return;
  const LogicNode* head = all[0];
  std::vector<char> joined(all.size(), 0);
  joined[0] = 1;
  // Nodes are taken in order of distance from the head, but each is tied to the nearest node
  // already joined. With the head at (0,0), (10,0) joins it first and (12,0) then joins (10,0) at
  // 16 units, not the head at 96.
  for (;;) {
    size_t pick = all.size();
    int pickDist = INT_MAX;
    for (size_t i = 1; i < all.size(); ++i) {
      if (joined[i]) continue;
      const int d = LogicStraightDistance(all[i]->x, all[i]->y, head->x, head->y);
      if (d < pickDist) pick = i, pickDist = d;
    }
    if (pick == all.size()) break;
    LogicNode* to = nullptr;
    int toDist = INT_MAX;
    for (size_t j = 0; j < all.size(); ++j) {
      if (!joined[j]) continue;
      const int d = LogicStraightDistance(all[pick]->x, all[pick]->y, all[j]->x, all[j]->y);
      if (d < toDist) to = all[j], toDist = d;
    }
    all[pick]->first_edge = nullptr;
    g->AddEdge(all[pick], to);
    all[pick]->degree = 1;
    ++to->degree;
    joined[pick] = 1;
  }
}

// e keeps its a end and now stops at the new node, whose own first_edge is the added edge to the
// old b. The degrees of both old ends stay as they were. The node list must not be empty.
LogicNode* TubesLogic::SplitEdge(LogicGraph* g, LogicEdge* e, int x, int y) {
  // Behind the head, which stays first.
  auto* h = new LogicNode;
  h->x = x, h->y = y, h->help = 1, h->degree = 2;
  h->next = g->nodes->next;
  g->nodes->next = h;
  LogicNode* far = e->b;
  e->b = h;
  g->AddEdge(h, far);
  return h;
}

void TubesLogic::MakeHelpNodes(LogicGraph* g) {
  LogEai(" TubesLogic:MakeHelpNodes\n");
  for (LogicEdge* e = g->edges; e; e = e->next) {
    const int dx = e->b->x - e->a->x, dy = e->b->y - e->a->y;
    if (Aligned(dx, dy)) continue;
    // The diagonal part first, from the end away from the head.
    const int m = std::min(std::abs(dx), std::abs(dy));
    // An edge from (0,0) to (7,3) gets its help node at (3,3). The added remainder (3,3)-(7,3)
    // goes to the front of the edge list, where this loop no longer sees it, but it is already
    // straight.
    SplitEdge(g, e, e->a->x + Sign(dx) * m, e->a->y + Sign(dy) * m);
  }
}

// Hangs n, with everything behind it, under another node. n must have a first_edge; its own degree
// does not change, only those of the old and new parent.
void TubesLogic::MoveFirstEdge(LogicNode* n, LogicNode* to) {
  LogicNode* from = Parent(n);
  if (from) --from->degree;
  if (n->first_edge->a == n)
    n->first_edge->b = to;
  else
    n->first_edge->a = to;
  ++to->degree;
  changed = true;
}

// Walks from a node up to the root and fails if it meets avoid. Hanging avoid under such a node
// would close a circle and cut that part off from the head.
bool TubesLogic::TestTheWay(const LogicGraph* g, const LogicNode* from, const LogicNode* avoid) const {
  LogEai(" TubesLogic:TestTheWay\n");
  // A way longer than the node count runs in a circle.
  const int limit = g ? g->NodeCount() : 0;
  int steps = 0;
  for (const LogicNode* n = from; n; n = Parent(n)) {
    if (n == avoid || ++steps > limit) return false;
  }
  return true;
}

void TubesLogic::Reconnect(LogicGraph* g) {
  LogicNode* head = g->nodes;
  // A nearer node that is not behind the node itself.
  for (LogicNode* n = g->nodes; n; n = n->next) {
    if (n == head || !n->first_edge) continue;
    LogicNode* q = Parent(n);
    // Starting from the distance to the present parent, only a strictly shorter link is taken, so
    // equal distances cause no move.
    int best = LogicOctileDistance(n->x, n->y, q->x, q->y);
    LogicNode* to = nullptr;
    for (LogicNode* p = g->nodes; p; p = p->next) {
      if (p == n || p == q) continue;
      const int d = LogicOctileDistance(n->x, n->y, p->x, p->y);
      if (d < best && TestTheWay(g, p, n)) to = p, best = d;
    }
    if (to) MoveFirstEdge(n, to);
  }
  // A nearer point inside another edge.
  for (LogicNode* n = g->nodes; n; n = n->next) {
    if (n == head || !n->first_edge) continue;
    LogicNode* q = Parent(n);
    int best = LogicOctileDistance(n->x, n->y, q->x, q->y);
    LogicEdge* on = nullptr;
    int tx = 0, ty = 0;
    for (LogicEdge* e = g->edges; e; e = e->next) {
      if (e->a == n || e->b == n) continue;
      const int dx = e->b->x - e->a->x, dy = e->b->y - e->a->y;
      // The moves above may have left oblique edges, which have no exact tiles to step along.
      if (!Aligned(dx, dy)) continue;
      const int len = std::max(std::abs(dx), std::abs(dy));
      // The ends are nodes and were tried in the first pass. For n at (5,3) and the edge
      // (0,0)-(8,0), tile (5,0) costs 24 against 33 for the end (8,0), so the edge is split there.
      for (int k = 1; k < len; ++k) {
        const int x = e->a->x + Sign(dx) * k, y = e->a->y + Sign(dy) * k;
        const int d = LogicOctileDistance(n->x, n->y, x, y);
        if (d < best && TestTheWay(g, e->b, n)) on = e, best = d, tx = x, ty = y;
      }
    }
    if (on) MoveFirstEdge(n, SplitEdge(g, on, tx, ty));
  }
}

void TubesLogic::RemoveEdge(LogicGraph* g, LogicEdge* e) {
  for (LogicEdge** p = &g->edges; *p; p = &(*p)->next)
    if (*p == e) {
      *p = e->next;
      break;
    }
  // Clears the pointers to the edge before it is deleted. Degrees are left to the caller.
  for (LogicNode* n = g->nodes; n; n = n->next)
    if (n->first_edge == e) n->first_edge = nullptr;
  delete e;
}

// Edges that still name n are not touched, so they must be removed or redirected first.
void TubesLogic::RemoveNode(LogicGraph* g, LogicNode* n) {
  for (LogicNode** p = &g->nodes; *p; p = &(*p)->next)
    if (*p == n) {
      *p = n->next;
      break;
    }
  delete n;
}

void TubesLogic::ShortenNodes(LogicGraph* g) {
  LogEai(" TubesLogic:ShortenNodes\n");
  LogicNode* head = g->nodes;
  for (LogicNode* n = g->nodes; n;) {
    LogicNode* next = n->next;
    LogicEdge* in = nullptr;
    if (n != head && !n->building && n->degree == 2 && n->first_edge)
      for (LogicEdge* e = g->edges; e && !in; e = e->next)
        if (e != n->first_edge && (e->a == n || e->b == n)) in = e;
    if (in) {
      LogicNode* p = Parent(n);
      LogicNode* child = in->a == n ? in->b : in->a;
      const int over = p ? LogicOctileDistance(child->x, child->y, n->x, n->y) + LogicOctileDistance(n->x, n->y, p->x, p->y) : 0;
      // Only a real detour goes. From (6,0) over (3,3) to (0,0) is 66 against 48 direct, so the
      // node is dropped. The bend (0,0), (3,3), (7,3) costs 65 either way and stays, so this pass
      // does not undo the help nodes.
      if (p && over > LogicOctileDistance(child->x, child->y, p->x, p->y)) {
        // The child's edge is redirected before n goes. The parent loses one edge and gains one,
        // so its degree stays right.
        if (in->a == n)
          in->a = p;
        else
          in->b = p;
        RemoveEdge(g, n->first_edge);
        RemoveNode(g, n);
        changed = true;
      }
    }
    n = next;
  }
}

void TubesLogic::ShortenNodes1(LogicGraph* g) {
  LogEai(" TubesLogic:ShortenNodes1\n");
  // Taking a leaf away may make its parent one.
  for (bool again = true; again;) {
    again = false;
    for (LogicNode* n = g->nodes; n;) {
      LogicNode* next = n->next;
      if (n != g->nodes && !n->building && n->degree == 1 && n->first_edge) {
        // Must come before RemoveEdge, which clears the first_edge that Parent reads.
        if (LogicNode* p = Parent(n)) --p->degree;
        RemoveEdge(g, n->first_edge);
        RemoveNode(g, n);
        changed = again = true;
      }
      n = next;
    }
  }
}

void TubesLogic::ConnectNearest(LogicGraph* g) {
  LogEai(" TubesLogic:ConnectNearest\n");
  LogicNode* head = g->nodes;
  const int limit = g->NodeCount();
  // The step limit ends the walk if the parents run in a circle.
  auto reachesHead = [&](const LogicNode* n) {
    int steps = 0;
    for (; n && steps <= limit; n = Parent(n), ++steps)
      if (n == head) return true;
    return false;
  };
  for (LogicNode* n = g->nodes; n; n = n->next) {
    if (n == head || n->first_edge) continue;
    LogicNode* to = nullptr;
    int best = INT_MAX;
    for (LogicNode* p = g->nodes; p; p = p->next) {
      // n has no parent, so nothing that hangs behind it can reach the head. Demanding that p does
      // keeps the new edge from closing a circle.
      if (p == n || !reachesHead(p)) continue;
      const int d = LogicOctileDistance(n->x, n->y, p->x, p->y);
      if (d < best) to = p, best = d;
    }
    if (!to) continue;
    g->AddEdge(n, to);
    ++n->degree;
    ++to->degree;
    changed = true;
  }
  LogEai(" TubesLogic:ConnectNearest (END OK)\n");
}

bool TubesLogic::BuildConnection(LogicGraph* g, LogicEdge* e, bool secondSearcher) {
  LogEai("     TubesLogic:BuildConnection\n");
  if (!g || !e || !e->a || !e->b) return false;
  TubePathSearchers& search = theTubePathSearchers();
  TubePath* path;
  if (secondSearcher) {
    // A node without a building is passed as a rectangle of just its own tile.
    int from[4] = {e->a->x, e->a->y, e->a->x, e->a->y}, to[4] = {e->b->x, e->b->y, e->b->x, e->b->y};
    if (e->a->building) BuildingAreaRect(e->a->building, &from[0], &from[2], &from[1], &from[3]);
    if (e->b->building) BuildingAreaRect(e->b->building, &to[0], &to[2], &to[1], &to[3]);
    path = search.Search2(e->a->x, e->a->y, e->b->x, e->b->y, from, to);
  } else {
    path = search.Search1(e->a->x, e->a->y, e->b->x, e->b->y, kMaxSearchSteps);
  }
  if (!path) return false;
  const int n = std::min({path->length, static_cast<int>(path->x.size()), static_cast<int>(path->y.size())});
  // The path runs from the goal (b) back to the start (a); the edge is cut from a onwards.
  LogicEdge* rest = e;
  // Points 0 and n - 1 are the edge's own ends and are skipped. Four points give splits at 2 and
  // then 1, so the chain runs a, point 2, point 1, b.
  for (int i = n - 2; i >= 1; --i) {
    LogicNode* h = SplitEdge(g, rest, path->x[static_cast<size_t>(i)], path->y[static_cast<size_t>(i)]);
    // The part still to be cut is the one from the new node to b, which is that node's first_edge.
    rest = h->first_edge;
  }
  search.Release(path);
  return true;
}
