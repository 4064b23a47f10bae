// Moves and shots for every machine: single play applies them at once; in a network game the
// server decides and sends, a client asks the server and carries out its answer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "ai/TAICommandState.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "net/GameMessages.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/GridTypes.h"
#include "units/AttackInterface.h"
#include "units/UnitBase.h"
#include "units/UnitPath.h"

namespace {

constexpr int kDirX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDirY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// The AI's command kinds of a move: running, failed.
constexpr int kCommandMoveRuns = 5;
constexpr int kCommandMoveFailed = 6;
// Unit speed settings 0-3.
constexpr float kSpeedFactors[4] = {1.0f, 0.5f, 0.2f, 0.04f};

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The three-word message of types 11, 13, 14 and 37: type, unit, a second word.
std::vector<uint8_t> ShortMessage(uint8_t type, uint32_t a, uint32_t b) {
  std::vector<uint8_t> m(12, 0);
  m[0] = type;
  PutU32(m, 4, a);
  PutU32(m, 8, b);
  return m;
}

int HalfLength(const Entity* e) { return e->tmpl ? e->tmpl->footprint.length / 2 : 0; }
int HalfWidth(const Entity* e) { return e->tmpl ? e->tmpl->footprint.width / 2 : 0; }

// The object panel of the selection is rebuilt on the next frame: its order buttons show the move
// that did not happen.
void RequestHudRefresh() { theHud().refreshRequest = true; }

}  // namespace

// ---- The move record ----

std::vector<uint8_t> GameServer::SerializeMove(uint32_t unitId, const UnitPath& path, int enterId) {
  int n = 0;
  while (n < UnitPath::kMaxSteps && path.GetKindAt(n) != UnitPath::kEnd) ++n;
  const int steps = std::min(n + 1, UnitPath::kMaxSteps);
  const int moves = static_cast<int>(path.GetMoveCount());
  std::vector<uint8_t> m(static_cast<size_t>(28 + 12 * steps + 4 * moves), 0);
  m[0] = KVMSG_Move;
  PutU32(m, 4, unitId);
  PutU32(m, 8, static_cast<uint32_t>(steps));
  PutU32(m, 12, path.GetFinalAP());
  PutU32(m, 16, path.GetFinalEnergy());
  PutU32(m, 20, static_cast<uint32_t>(enterId));
  PutU32(m, 24, static_cast<uint32_t>(moves));
  for (int i = 0; i < steps; ++i) {
    // The end step carries the count, direction and value of the step before it.
    const bool end = i == n;
    const int from = end && i > 0 ? i - 1 : i;
    const size_t at = static_cast<size_t>(28 + 12 * i);
    PutU32(m, at, end ? UnitPath::kEnd : path.GetKindAt(i));
    PutU32(m, at + 4, path.GetCountAt(from) | path.GetDirAt(from) << 8);
    PutU32(m, at + 8, path.GetValueAt(from));
  }
  for (int k = 0; k < moves; ++k) {
    const size_t at = static_cast<size_t>(28 + 12 * steps + 4 * k);
    PutU16(m, at, static_cast<uint16_t>(path.GetAPAt(k)));
    PutU16(m, at + 2, static_cast<uint16_t>(path.GetEnergyAt(k)));
  }
  return m;
}

int GameServer::FitMoveToMessage(UnitPath& path) {
  // The server's answer to a cut request carries the move behind 12 bytes of its own.
  constexpr int kRoom = kMaxGameMessage - 12;
  int n = 0, moves = 0;
  while (n < UnitPath::kMaxSteps && path.GetKindAt(n) != UnitPath::kEnd) {
    const int more = path.GetKindAt(n) == UnitPath::kMove ? 1 : 0;
    if (28 + 12 * (n + 2) + 4 * (moves + more) > kRoom) break;
    moves += more;
    ++n;
  }
  if (n == UnitPath::kMaxSteps || path.GetKindAt(n) == UnitPath::kEnd) return 0;
  // Ended after the last step that fits, as a cut on the server ends a path.
  if (moves == 0) return -1;
  path.steps[n] = path.steps[n - 1];
  path.SetKindAt(n, UnitPath::kEnd);
  for (int i = n + 1; i < UnitPath::kMaxSteps; ++i) path.steps[i] = 0;
  path.SetMoveCount(static_cast<uint32_t>(moves));
  path.SetFinalAP(path.GetAPAt(moves - 1));
  path.SetFinalEnergy(path.GetEnergyAt(moves - 1));
  return 1;
}

std::unique_ptr<UnitPath> GameServer::ParseMove(const uint8_t* m, int length, uint32_t* unitId, int* enterId) {
  if (!m || length < 28 || m[0] != KVMSG_Move) return nullptr;
  const uint32_t steps = U32(m + 8), moves = U32(m + 24);
  if (steps > uint32_t(UnitPath::kMaxSteps) || moves > uint32_t(UnitPath::kMaxSteps) ||
      static_cast<uint32_t>(length) != 28 + 12 * steps + 4 * moves)
    return nullptr;
  auto path = std::make_unique<UnitPath>();
  if (unitId) *unitId = U32(m + 4);
  if (enterId) *enterId = static_cast<int>(U32(m + 20));
  path->SetFinalAP(U32(m + 12));
  path->SetFinalEnergy(U32(m + 16));
  for (int i = 0; i < static_cast<int>(steps); ++i) {
    const uint8_t* r = m + 28 + 12 * i;
    const uint32_t word = U32(r + 4);
    path->SetKindAt(i, U32(r));
    path->SetCountAt(i, word & 0xFF);
    path->SetDirAt(i, (word >> 8) & 0xFFFF);
    path->SetValueAt(i, U32(r + 8));
  }
  for (int k = 0; k < static_cast<int>(moves); ++k) {
    const uint8_t* r = m + 28 + 12 * steps + 4 * k;
    path->StoreAPAt(k, U16(r));
    path->StoreEnergyAt(k, U16(r + 2));
  }
  path->SetMoveCount(moves);
  return path;
}

// ---- Move traces ----

void GameServer::WorldToTile(int x, int y, int* tx, int* ty) {
  // A grid cell is 8 world units; a tile is two cells either way.
  *tx = static_cast<int>(static_cast<unsigned>(x + kGridWorldHalf) >> 3) >> 1;
  *ty = static_cast<int>(static_cast<unsigned>(y + kGridWorldHalf) >> 3) >> 1;
}

uint32_t GameServer::TraceTick() const { return traceClock ? traceClock() : GetTime(); }

bool GameServer::HasMoveTrace(uint32_t unitId) const {
  return std::any_of(moveTraces.begin(), moveTraces.end(), [unitId](const MoveTrace& t) { return t.unit == unitId; });
}

void GameServer::DropMoveTrace(uint32_t unitId) {
  std::erase_if(moveTraces, [unitId](const MoveTrace& t) { return t.unit == unitId; });
}

void GameServer::FreeMoveTraces() {
  moveTraces.clear();
  pendingMoves.clear();
  for (std::vector<uint32_t>& list : movingUnits) list.clear();
  rememberedAttacks.clear();
}

namespace {

// Walks a path cell by cell from the unit's place and reports each tile it crosses: the centre's,
// then those under both sides of the footprint. visit returns false to stop the walk before the
// cell is taken; step is told of each cell taken.
struct PathWalker {
  const Entity* unit;
  int cell;
  int halfLength, halfWidth;
  std::vector<GameServer::TraceTile>* tiles;

  bool Known(int tx, int ty) const {
    return std::any_of(tiles->begin(), tiles->end(),
                       [tx, ty](const GameServer::TraceTile& t) { return t.x == tx && t.y == ty; });
  }
  // The tiles this cell adds (centre first) and the front tile; the new ones are appended.
  void Cell(double x, double y, int dir, int distance, size_t* firstNew, int* frontX, int* frontY) {
    *firstNew = tiles->size();
    const double vx = kDirX[dir] * (dir & 1 ? 0.7 : 1.0), vy = kDirY[dir] * (dir & 1 ? 0.7 : 1.0);
    int tx, ty;
    GameServer::WorldToTile(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), &tx, &ty);
    if (tiles->empty() || tiles->back().x != tx || tiles->back().y != ty)
      if (!Known(tx, ty)) tiles->push_back({tx, ty, distance});
    GameServer::WorldToTile(static_cast<int>(std::lround(x + vx * halfLength)),
                            static_cast<int>(std::lround(y + vy * halfLength)), frontX, frontY);
    // Across the footprint, perpendicular to the direction, at most 16 units apart.
    const double px = -vy, py = vx;
    const int samples = std::max(1, (2 * halfWidth + 15) / 16);
    for (int s = 0; s <= samples; ++s) {
      const double along = -halfWidth + 2.0 * halfWidth * s / samples;
      GameServer::WorldToTile(static_cast<int>(std::lround(x + px * along)),
                              static_cast<int>(std::lround(y + py * along)), &tx, &ty);
      if (!Known(tx, ty)) tiles->push_back({tx, ty, distance});
    }
  }
};

}  // namespace

GameServer::MoveTrace GameServer::BuildMoveTrace(Entity* unit, const UnitPath& path) {
  MoveTrace trace;
  if (!unit) return trace;
  trace.unit = unit->props.id;
  auto* u = dynamic_cast<UnitBase*>(unit);
  PathWalker walk{unit, u ? u->GetCellSize() : 3, HalfLength(unit), HalfWidth(unit), &trace.tiles};
  int tx, ty;
  WorldToTile(unit->props.x, unit->props.y, &tx, &ty);
  trace.tiles.push_back({tx, ty, 0});
  double x = unit->props.x, y = unit->props.y;
  int distance = 0;
  for (int i = 0; i < UnitPath::kMaxSteps && path.GetKindAt(i) != UnitPath::kEnd; ++i) {
    if (path.GetKindAt(i) != UnitPath::kMove) continue;
    const int dir = static_cast<int>(path.GetDirAt(i) & 7);
    for (uint32_t c = 0; c < path.GetCountAt(i); ++c) {
      x += kDirX[dir] * walk.cell;
      y += kDirY[dir] * walk.cell;
      distance += walk.cell;
      size_t first;
      int fx, fy;
      walk.Cell(x, y, dir, distance, &first, &fx, &fy);
    }
  }
  return trace;
}

bool GameServer::ClipPath(Entity* unit, std::unique_ptr<UnitPath>& path, bool* cut) {
  if (cut) *cut = false;
  if (!unit || !path) return false;
  const uint32_t id = unit->props.id;
  const PlayerRecord* owner = thePlayerTable().get(unit->props.owner);
  const bool clipping = NetworkGameActive ? !IsComputerPlayer(unit->props.owner)
                                          : owner && owner->control == PLAYER_HUMAN;
  // A unit's own earlier trace is replaced, never in its way, and a gone unit's holds nothing.
  DropMoveTrace(id);
  std::erase_if(moveTraces, [this](const MoveTrace& t) { return !FindEntityById(t.unit); });
  int moveCells = 0;
  for (int i = 0; i < UnitPath::kMaxSteps && path->GetKindAt(i) != UnitPath::kEnd; ++i)
    if (path->GetKindAt(i) == UnitPath::kMove) moveCells += static_cast<int>(path->GetCountAt(i));
  // A path without a move reserves nothing: its unit stays where it stands.
  if (moveCells == 0) return true;
  auto reserved = [this](int tx, int ty, int reach) {
    for (const MoveTrace& t : moveTraces)
      for (const TraceTile& r : t.tiles)
        if (reach < 0 ? r.x == tx && r.y == ty : std::abs(r.x - tx) <= reach && std::abs(r.y - ty) <= reach)
          return true;
    return false;
  };
  MoveTrace trace;
  if (!clipping) {
    trace = BuildMoveTrace(unit, *path);
    for (const TraceTile& t : trace.tiles)
      if (reserved(t.x, t.y, -1)) return false;
  } else {
    auto* u = dynamic_cast<UnitBase*>(unit);
    trace.unit = id;
    PathWalker walk{unit, u ? u->GetCellSize() : 3, HalfLength(unit), HalfWidth(unit), &trace.tiles};
    const int reach = walk.halfLength > 10 ? 2 : 1;
    auto clipped = std::make_unique<UnitPath>();
    clipped->SetFinalAP(static_cast<uint32_t>(std::max(0, unit->props.ap)));
    clipped->SetFinalEnergy(static_cast<uint32_t>(std::max(0, unit->props.energy)));
    int tx, ty;
    WorldToTile(unit->props.x, unit->props.y, &tx, &ty);
    trace.tiles.push_back({tx, ty, 0});
    double x = unit->props.x, y = unit->props.y;
    int distance = 0, out = 0, moveIndex = 0;
    bool stopped = false;
    int i = 0;
    for (; i < UnitPath::kMaxSteps && path->GetKindAt(i) != UnitPath::kEnd && !stopped; ++i) {
      const uint32_t kind = path->GetKindAt(i);
      if (kind != UnitPath::kMove) {
        clipped->steps[out++] = path->steps[i];
        continue;
      }
      const int dir = static_cast<int>(path->GetDirAt(i) & 7);
      uint32_t copied = 0;
      for (uint32_t c = 0; c < path->GetCountAt(i); ++c) {
        const double nx = x + kDirX[dir] * walk.cell, ny = y + kDirY[dir] * walk.cell;
        size_t first;
        int fx, fy;
        walk.Cell(nx, ny, dir, distance + walk.cell, &first, &fx, &fy);
        bool conflict = reserved(fx, fy, reach);
        for (size_t k = first; k < trace.tiles.size() && !conflict; ++k)
          conflict = reserved(trace.tiles[k].x, trace.tiles[k].y, -1);
        if (conflict) {
          trace.tiles.resize(first);
          stopped = true;
          break;
        }
        x = nx;
        y = ny;
        distance += walk.cell;
        if (copied++ == 0) {
          clipped->steps[out] = path->steps[i];
          clipped->StoreAPAt(moveIndex, path->GetAPAt(moveIndex));
          clipped->StoreEnergyAt(moveIndex, path->GetEnergyAt(moveIndex));
          clipped->SetFinalAP(path->GetAPAt(moveIndex));
          clipped->SetFinalEnergy(path->GetEnergyAt(moveIndex));
          clipped->SetMoveCount(static_cast<uint32_t>(moveIndex + 1));
          ++out;
        }
        clipped->SetCountAt(out - 1, copied);
      }
      ++moveIndex;
    }
    if (!stopped) {
      // The whole path fits: it keeps its own final values.
      clipped->SetFinalAP(path->GetFinalAP());
      clipped->SetFinalEnergy(path->GetFinalEnergy());
    }
    if (out < UnitPath::kMaxSteps) {
      clipped->steps[out] = out > 0 ? clipped->steps[out - 1] : 0;
      clipped->SetKindAt(out, UnitPath::kEnd);
    }
    if (stopped) {
      if (cut) *cut = true;
      if (out < 2) return false;
    }
    path = std::move(clipped);
  }
  trace.unit = id;
  trace.start = TraceTick();
  moveTraces.push_back(std::move(trace));
  // Who owes this move's end is written down where the move is announced (EnterPendingMove), for
  // a move with a trace and a turn alike.
  return true;
}

void GameServer::PruneMoveTraces() {
  const uint32_t now = TraceTick();
  // A unit that is gone reports no end anywhere: its move waits for nobody.
  for (auto it = pendingMoves.begin(); it != pendingMoves.end();) {
    if (FindEntityById(it->unit)) {
      ++it;
      continue;
    }
    Log("\nGS: EndMove: unit %x is gone; its move waits for no end", it->unit);
    for (std::vector<uint32_t>& list : movingUnits) std::erase(list, it->unit);
    it = pendingMoves.erase(it);
  }
  for (auto it = moveTraces.begin(); it != moveTraces.end();) {
    Entity* e = FindEntityById(it->unit);
    if (!e) {
      it = moveTraces.erase(it);
      continue;
    }
    auto* u = dynamic_cast<UnitBase*>(e);
    const PlayerRecord* owner = thePlayerTable().get(e->props.owner);
    const float factor = kSpeedFactors[owner ? std::clamp(owner->unit_speed, 0, 3) : 0];
    const float stepTime = factor * e->props.speed;
    const int cell = u ? u->GetCellSize() : 3;
    const double covered =
        stepTime > 0.0f ? static_cast<double>(now - it->start) * (cell / stepTime * 10.0) / 1000.0 : 0.0;
    const double limit = covered - HalfLength(e);
    int cx, cy;
    WorldToTile(e->props.x, e->props.y, &cx, &cy);
    std::vector<TraceTile>& tiles = it->tiles;
    for (auto t = tiles.begin(); t != tiles.end();) {
      if (t->distance > limit) {
        ++t;
        continue;
      }
      if (std::abs(t->x - cx) <= 1 && std::abs(t->y - cy) <= 1) break;
      t = tiles.erase(t);
    }
    ++it;
  }
}

// ---- Moves ----

void GameServer::MoveFailed(int owner) {
  TAICommandState::SetCommand(owner, kCommandMoveFailed);
  if (owner == thePlayerTable().local_player) RequestHudRefresh();
}

bool GameServer::StartMoveHere(Entity* unit, UnitPath* path, int enterId) {
  auto* u = dynamic_cast<UnitBase*>(unit);
  if (!u || u->StartPathMove(theEngineServices().GetGameTime(), path, enterId) < 0) {
    Log("\nGS: Move of unit %x cannot run here", unit ? unit->props.id : 0u);
    return false;
  }
  TAICommandState::SetCommand(unit->props.owner, kCommandMoveRuns);
  Log("\nMove: Unit %x moves !\n", unit->props.id);
  return true;
}

void GameServer::MoveNotRunHere(uint32_t unitId) {
  // A client reports at once the end of a move that it cannot run (its unit is gone here, or the
  // path is refused here): the server counts on an end from every player it told of the move.
  if (!NetworkGameActive || IsServer()) return;
  Log("\nGS: Move of unit %x does not run here; its end is reported at once", unitId);
  EndMove(unitId, GetID());
}

void GameServer::EnterPendingMove(uint32_t unitId) {
  // A move that replaces one whose ends are still out starts its count afresh: each peer reports
  // the end of the last move that it started, and an end owed for the earlier one is owed for
  // this one.
  for (std::vector<uint32_t>& list : movingUnits) std::erase(list, unitId);
  std::erase_if(pendingMoves, [unitId](const PendingMove& p) { return p.unit == unitId; });
  // The ends counted are those of the peers told: this one and each connected player, every one
  // of them listed, so that its end counts (a player that left before the move would never
  // report it).
  int expected = 1;
  for (int p = 0; p < kGameIds; ++p)
    if (p != GetID() && IsPlayerConnected(p)) {
      movingUnits[p].push_back(unitId);
      ++expected;
    }
  pendingMoves.push_back({unitId, expected, 0});
}

void GameServer::OrderMove(Entity* unit, UnitPath* rawPath, int enterId) {
  std::unique_ptr<UnitPath> path(rawPath);
  CallTrace("GameServer::OrderMove %08x %d", unit ? unit->props.id : 0, enterId);
  if (savePhase != 0 && notDispatching) {
    Log("\nGS: Move rejected !!! bod c. 1 ");
    return;
  }
  if (SessionPhase == 1) {
    Log("\nGS: Move rejected !!! bod c. 2 ");
    return;
  }
  if (!unit) {
    Log("\nGS: Move rejected !!! bod c. 3");
    return;
  }
  const uint32_t id = unit->props.id;
  const int owner = unit->props.owner;
  if (!NetworkGameActive) {
    if (!path) {
      Log("\nPath not found\n");
      return MoveFailed(owner);
    }
    if (!ClipPath(unit, path, nullptr)) return MoveFailed(owner);
    if (!StartMoveHere(unit, path.get(), enterId)) {
      DropMoveTrace(id);
      MoveFailed(owner);
    }
    return;
  }
  // A path whose move does not fit one message goes as far as one message carries it.
  const int fit = path ? FitMoveToMessage(*path) : 0;
  if (fit != 0)
    Log("\nGS: Move of unit %x %s: its path does not fit a message", id, fit > 0 ? "shortened" : "rejected");
  if (IsServer()) {
    const bool remote = owner != GetID() && !IsComputerPlayer(owner);
    bool cut = false;
    if (remote) {
      if (!path || fit < 0 || HasMoveTrace(id) || !ClipPath(unit, path, &cut)) return RejectMove(id, owner);
    } else {
      if (HasMoveTrace(id)) return;
      if (!path) {
        Log("\nPath not found\n");
        return MoveFailed(owner);
      }
      if (fit < 0 || !ClipPath(unit, path, nullptr)) return MoveFailed(owner);
    }
    // The move runs here first: one that cannot run here is announced to nobody, so that no
    // peer waits for its end.
    if (!StartMoveHere(unit, path.get(), enterId)) {
      DropMoveTrace(id);
      return remote ? RejectMove(id, owner) : MoveFailed(owner);
    }
    const std::vector<uint8_t> move = SerializeMove(id, *path, enterId);
    if (remote) {
      for (int p = 0; p < kGameIds; ++p)
        if (p != owner && p != GetID() && IsPlayerConnected(p))
          SendForRequest(move.data(), static_cast<int>(move.size()), p);
      std::vector<uint8_t> answer = ShortMessage(KVMSG_ModifiedPath, id, 0);
      // The owner moves what it asked for only when nothing of it was cut here.
      if (cut || fit > 0) {
        answer[8] = 1;
        answer.insert(answer.end(), move.begin(), move.end());
      }
      SendForRequest(answer.data(), static_cast<int>(answer.size()), owner);
    } else {
      SendForRequest(move.data(), static_cast<int>(move.size()), kToOthers);
    }
    // Every peer told reports the end once, whether the move goes anywhere or only turns.
    EnterPendingMove(id);
    return;
  }
  // A client asks the server; the unit waits for its answer.
  if (std::any_of(clientRequests.begin(), clientRequests.end(),
                  [id](const ClientMoveRequest& r) { return r.unit == id; })) {
    Log("\nGS: Move rejected !!! bod c. 4");
    return;
  }
  if (!path) {
    Log("\nPath not found\n");
    return MoveFailed(owner);
  }
  if (fit < 0) return MoveFailed(owner);
  const std::vector<uint8_t> move = SerializeMove(id, *path, enterId);
  SendMessage(move.data(), static_cast<int>(move.size()), kToServer);
  clientRequests.push_back({id, enterId, std::move(path)});
}

void GameServer::RejectMove(uint32_t unitId, int owner) {
  TAICommandState::SetCommand(owner, kCommandMoveFailed);
  const std::vector<uint8_t> m = ShortMessage(KVMSG_MoveRejected, unitId, 0);
  SendForRequest(m.data(), static_cast<int>(m.size()), owner);
}

void GameServer::EndMove(uint32_t unitId, int player) {
  CallTrace("GameServer::EndMove %08x %d", unitId, player);
  if (!NetworkGameActive) return DropMoveTrace(unitId);
  if (!IsServer()) {
    const std::vector<uint8_t> m = ShortMessage(KVMSG_EndMove, unitId, 0);
    SendMessage(m.data(), static_cast<int>(m.size()), kToServer);
    Log("\nGS: Send KVMSG_EndMove to server (player %d)", ServerGameId());
    std::erase_if(clientRequests, [unitId](const ClientMoveRequest& r) { return r.unit == unitId; });
    return;
  }
  auto pending = std::find_if(pendingMoves.begin(), pendingMoves.end(),
                              [unitId](const PendingMove& p) { return p.unit == unitId; });
  if (pending == pendingMoves.end()) {
    Log("\nGS: EndMove: Move not found !");
    return;
  }
  if (player == GetID()) {
    // The server's own end has no list: it counts once.
    if (!pending->ownEndDue) return;
    pending->ownEndDue = false;
  } else if (player >= 0 && player < kGameIds) {
    std::vector<uint32_t>& list = movingUnits[player];
    const auto entry = std::find(list.begin(), list.end(), unitId);
    // Each player's end counts once, and only from a player that was told of the move.
    if (entry == list.end()) return;
    list.erase(entry);
  }
  if (++pending->received >= pending->expected) {
    pendingMoves.erase(pending);
    DropMoveTrace(unitId);
  }
}

void GameServer::OnPlayerGone(int player) {
  Log("\nGS: Player %d has gone", player);
  if (player < 0 || player >= kGameIds) return;
  // The player's ends will not come: they count as given.
  const std::vector<uint32_t> listed = movingUnits[player];
  if (IsServer())
    for (uint32_t id : listed) EndMove(id, player);
  movingUnits[player].clear();
  if (turnManager) turnManager->RemovePlayer(player);
  sessionPlayers[player].present = 0;
  if (IsServer() && missionRunning && turnManager) {
    CheckTurnComplete();
    BreakEmptyTurn();
  }
}

void GameServer::FreeClientRequests() {
  // A request whose answer is still on its way (sent again to a new server, or held up by lost
  // datagrams) keeps waiting: the answer moves the unit on the other machines, and this one needs
  // the path to move it too. Only a request that can no longer be answered goes.
  const uint32_t now = Now();
  std::erase_if(clientRequests, [this, now](const ClientMoveRequest& r) {
    if (std::find(lostMoveUnits_.begin(), lostMoveUnits_.end(), r.unit) != lostMoveUnits_.end()) return false;
    return std::none_of(ownRequests_.begin(), ownRequests_.end(), [&r, now](const OwnRequest& o) {
      return o.bytes.size() >= 9 && o.bytes[0] == KVMSG_Move && U32(o.bytes.data() + 4) == r.unit &&
             now - o.tick <= kOwnRequestLife;
    });
  });
}

void GameServer::RequestAnswered(uint32_t unit) {
  std::erase_if(clientRequests, [unit](const ClientMoveRequest& r) { return r.unit == unit; });
  std::erase(lostMoveUnits_, unit);
}
void GameServer::FreePendingRequests() { pendingMoves.clear(); }
void GameServer::AllocMovingUnitLists() {
  for (std::vector<uint32_t>& list : movingUnits) list.clear();
}

bool GameServer::MaySteer(const Entity* unit, int sender) {
  if (!unit) return false;
  const int owner = unit->props.owner;
  const bool allowed = IsComputerPlayer(owner) ? sender == GetID() : owner == sender;
  if (!allowed)
    Log("\nGS: Request of player %d for unit %x of player %d refused", sender, unit->props.id, owner);
  return allowed;
}

int GameServer::OnMove(const uint8_t* m, int length, int sender) {
  uint32_t id = 0;
  int enterId = -1;
  std::unique_ptr<UnitPath> path = ParseMove(m, length, &id, &enterId);
  Log("\nGS: Receive move command (unit %d)", static_cast<int>(id));
  Entity* unit = FindEntityById(id);
  if (!unit || !path) {
    if (!IsServer() && sender == ServerGameId() && id != 0) MoveNotRunHere(id);
    return 0;
  }
  if (IsServer()) {
    if (!MaySteer(unit, sender)) {
      const std::vector<uint8_t> no = ShortMessage(KVMSG_MoveRejected, id, 0);
      SendForRequest(no.data(), static_cast<int>(no.size()), sender);
      return 0;
    }
    OrderMove(unit, path.release(), enterId);
    return 0;
  }
  if (sender != ServerGameId()) return 0;
  // A move of this machine's own that a new server passed on from the old one answers its request.
  RequestAnswered(id);
  if (!StartMoveHere(unit, path.get(), enterId)) MoveNotRunHere(id);
  return 0;
}

int GameServer::OnMoveRejected(const uint8_t* m, int, int sender) {
  if (IsServer() || sender != ServerGameId()) return 0;
  const uint32_t id = U32(m + 4);
  MoveFailed(PlayerOfEntityId(id));
  RequestAnswered(id);
  return 0;
}

int GameServer::OnModifiedPath(const uint8_t* m, int length, int sender) {
  if (IsServer() || sender != ServerGameId()) return 0;
  const uint32_t id = U32(m + 4);
  Entity* unit = FindEntityById(id);
  auto request = std::find_if(clientRequests.begin(), clientRequests.end(),
                              [id](const ClientMoveRequest& r) { return r.unit == id; });
  if (m[8] == 1) {
    int enterId = -1;
    std::unique_ptr<UnitPath> path = ParseMove(m + 12, length - 12, nullptr, &enterId);
    Log("\nGS: Receive modif. path for unit %d", static_cast<int>(id));
    if (!unit || !path || !StartMoveHere(unit, path.get(), enterId)) MoveNotRunHere(id);
  } else if (request != clientRequests.end()) {
    if (!request->path) {
      Log("\nPath not found\n");
      MoveFailed(PlayerOfEntityId(id));
      MoveNotRunHere(id);
    } else if (!unit || !StartMoveHere(unit, request->path.get(), request->enterId)) {
      MoveNotRunHere(id);
    }
  } else {
    // The server accepted a move whose path this machine no longer holds: the others run it and
    // wait for this machine's end too.
    MoveNotRunHere(id);
  }
  RequestAnswered(id);
  return 0;
}

int GameServer::OnEndMove(const uint8_t* m, int, int sender) {
  if (!IsServer()) return 0;
  EndMove(U32(m + 4), sender);
  return 0;
}

// ---- Attacks ----

Bullet* GameServer::StartAttackLocal(Entity* attacker, Entity* target, GroupFireQueue* queue, bool* busy) {
  if (busy) *busy = false;
  if (!attacker) return nullptr;
  const float now = theEngineServices().GetGameTime();
  if (!target) {
    auto* bullet = new Bullet;
    bullet->CreateExplosion(attacker);
    bullet->SetStartTime(now);
    theBulletList().Add(bullet);
    attacker->GainExperience(bullet);
    return bullet;
  }
  if (NetworkGameActive && attacker->props.the_attack.bullet_ptr) {
    Log("\nPrevious attack on progres");
    if (busy) *busy = true;
    return nullptr;
  }
  Bullet* bullet = attacker->FireAt(target);
  if (!bullet) return nullptr;
  bullet->SetAttackers(queue);
  if (auto* unit = dynamic_cast<UnitBase*>(attacker)) {
    unit->BeginAttack(bullet, target);
    TAICommandState::Set(attacker->props.owner, TAICommandState::COMMAND_START_ATTACK,
                         static_cast<int32_t>(bullet->serial));
  } else {
    // A building's shot flies at once; its AI keeps its own state.
    bullet->SetStartTime(now);
    theBulletList().Add(bullet);
  }
  attacker->GainExperience(bullet);
  return bullet;
}

int GameServer::OrderAttack(Entity* attacker, Entity* target, GroupFireQueue* queue) {
  CallTrace("GameServer::OrderAttack %08x %08x", attacker ? attacker->props.id : 0, target ? target->props.id : 0);
  if (!attacker) return 1;
  const EntityProps& p = attacker->props;
  if (p.energy < p.energy_per_attack || p.ap < p.ap_per_attack) {
    attackRejected = 1;
    // The group fire goes on with the next attacker.
    if (queue) AttackInterface::ContinueGroupFire(queue);
    return 1;
  }
  if (savePhase != 0 && notDispatching) return 1;
  if (!NetworkGameActive) {
    StartAttackLocal(attacker, target, queue, nullptr);
    return 1;
  }
  const uint32_t targetId = target ? target->props.id : 0xFFFFFFFFu;
  if (!IsServer()) {
    if (queue) {
      auto slot = std::find_if(rememberedAttacks.begin(), rememberedAttacks.end(),
                               [](const RememberedAttack& r) { return !r.used; });
      if (slot != rememberedAttacks.end())
        *slot = {queue, targetId, p.id, true};
      else if (rememberedAttacks.size() < kRememberedAttacks)
        rememberedAttacks.push_back({queue, targetId, p.id, true});
    }
    const std::vector<uint8_t> m = ShortMessage(KVMSG_AttackRequest, p.id, targetId);
    SendMessage(m.data(), static_cast<int>(m.size()), kToServer);
    return 1;
  }
  const int preset = PresetSafeID();
  if (preset != -1) SetPresetSafeID(-1);
  bool busy = false;
  Bullet* bullet = StartAttackLocal(attacker, target, queue, &busy);
  if (bullet) {
    if (target)
      Log("\nAttack: Unit %x attacked unit %x at servers time %u!\n", p.id, target->props.id, GetTime());
    std::vector<uint8_t> m(12, 0);
    m[0] = KVMSG_Attack;
    PutU32(m, 4, p.id);
    PutU32(m, 8, targetId);
    const std::vector<uint8_t> record = bullet->WriteRecord();
    m.insert(m.end(), record.begin(), record.end());
    if (preset != -1) SetPresetSafeID(preset);
    SendForRequest(m.data(), static_cast<int>(m.size()), kToOthers);
    return 1;
  }
  if (busy) return 0;
  Log("\nOsemetna situace !!!");
  return 1;
}

int GameServer::ApplyAttack(uint32_t attackerId, uint32_t targetId, Bullet* bullet, GroupFireQueue* queue) {
  Entity* attacker = FindEntityById(attackerId);
  Entity* target = FindEntityById(targetId);
  if (IsServer()) {
    delete bullet;
    if (!attacker || !target) return 1;
    return OrderAttack(attacker, target, nullptr);
  }
  if (!bullet) return 1;
  const float now = theEngineServices().GetGameTime();
  auto* unit = dynamic_cast<UnitBase*>(attacker);
  if (!target || !unit) {
    bullet->SetAttackers(queue);
    bullet->SetStartTime(now);
    theBulletList().Add(bullet);
    if (!target) Log("\nAttack: Unit exploded at servers time %u!\n", GetTime());
    return 1;
  }
  if (attacker->props.the_attack.bullet_ptr) {
    Log("\nPrevious attack on progres");
    delete bullet;
    return 0;
  }
  bullet->SetAttackers(queue);
  unit->BeginAttack(bullet, target);
  TAICommandState::Set(attacker->props.owner, TAICommandState::COMMAND_START_ATTACK, static_cast<int32_t>(bullet->serial));
  Log("\nAttack: Unit %x attacked unit %x at servers time %u!\n", attackerId, targetId, GetTime());
  return 1;
}

int GameServer::OnAttack(const uint8_t* m, int length, int sender) {
  if (IsServer() || sender != ServerGameId()) return 0;
  const uint32_t attackerId = U32(m + 4), targetId = U32(m + 8);
  auto bullet = std::make_unique<Bullet>();
  if (!bullet->ReadRecord(m + 12, static_cast<size_t>(length - 12))) return 0;
  auto remembered = std::find_if(rememberedAttacks.begin(), rememberedAttacks.end(), [&](const RememberedAttack& r) {
    return r.used && r.attacker == attackerId && r.target == targetId;
  });
  GroupFireQueue* queue = remembered != rememberedAttacks.end() ? remembered->group : nullptr;
  if (ApplyAttack(attackerId, targetId, bullet.release(), queue) == 0) {
    HoldMessage(m, length, sender);
    return 0;
  }
  if (remembered != rememberedAttacks.end()) *remembered = RememberedAttack();
  return 0;
}

int GameServer::OnAttackRequest(const uint8_t* m, int length, int sender) {
  if (!IsServer()) return 0;
  const uint32_t attackerId = U32(m + 4), targetId = U32(m + 8);
  Entity* attacker = FindEntityById(attackerId);
  if (attacker && !MaySteer(attacker, sender)) {
    const std::vector<uint8_t> no = ShortMessage(KVMSG_RejectAttack, attackerId, targetId);
    SendForRequest(no.data(), static_cast<int>(no.size()), sender);
    return 0;
  }
  if (ApplyAttack(attackerId, targetId, nullptr, nullptr) == 0) {
    Log("\n!!!!! Attack command added back to queue !!!");
    HoldMessage(m, length, sender);
    return 0;
  }
  if (attackRejected) {
    const std::vector<uint8_t> no = ShortMessage(KVMSG_RejectAttack, attackerId, targetId);
    SendForRequest(no.data(), static_cast<int>(no.size()), sender);
    Log("\nSend reject attack where attacker = %x and target = %x", attackerId, targetId);
    attackRejected = 0;
  }
  return 0;
}

int GameServer::OnRejectAttack(const uint8_t* m, int, int sender) {
  if (IsServer() || sender != ServerGameId()) return 0;
  const uint32_t attackerId = U32(m + 4), targetId = U32(m + 8);
  Log("\n Receive reject attack, where attacker = %x and target = %x", attackerId, targetId);
  if (Entity* target = FindEntityById(targetId)) target->props.flags &= ~0x2000000u;
  for (RememberedAttack& r : rememberedAttacks)
    if (r.used && r.attacker == attackerId && r.target == targetId) {
      // The group fire goes on with its next attacker, as when the shot could not be paid.
      if (r.group) AttackInterface::ContinueGroupFire(r.group);
      r = RememberedAttack();
      break;
    }
  return 0;
}
