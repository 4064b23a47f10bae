#pragma once
// The order script of net_mission_peer --orders 1 on "skirmish" (host player 0, clients 1 and 2,
// player 3 the computer): each peer gives its orders on its own alliance's turns through the
// game's command entry points, and every peer watches their results in its own world, saying
// "PEER: seen <what>" once each holds. The orders:
//   turn 1  player 2: a tube route of three tube centres south from the end of its tube at its
//                     tube station, then a parameter batch for the tube centre at that end; its
//                     Orion fires twice at once at player 1's tank.
//           player 0: the Ant repairs the damaged Dogster beside it; the big airport repairs
//                     the damaged fighter inside it.
//   turn 2  player 1: the Xodom unloads a soldier; the other soldier changes into the Dogster;
//                     the tank fires twice at once at the Orion; a move of player 2's buggy
//                     (refused by the server).
//   turn 3  player 2: the Klaywor builds its gun tower; the Titan repairs the damaged Dogster
//                     beside it by a given amount.
//   turn 4  player 1: the unloaded soldier enters the Xodom again; player 1 destroys its buggy.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "buildings/BTubeCenter.h"
#include "scenario/UnitTemplate.h"
#include "units/ServiceUnits.h"
#include "units/ShipTypes.h"
#include "units/UnitAnt.h"
#include "units/UnitBase.h"
#include "units/UnitKlaywor.h"
#include "PeerPaths.h"
#include "units/UnitPath.h"

namespace orders {

inline bool NameIs(const Entity* e, const char* name) {
  if (!e || !e->tmpl) return false;
  const std::string& n = e->tmpl->name;
  if (n.size() != std::char_traits<char>::length(name)) return false;
  for (size_t i = 0; i < n.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(n[i])) != std::tolower(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The k-th entity (0 first) of the player's list with that template.
inline Entity* Find(int player, const char* name, int k = 0) {
  PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
    if (NameIs(e, name) && k-- == 0) return e;
  return nullptr;
}

// The player's tube centre nearest to an entity: the end of a tube beside it.
inline Entity* NearestTubeCentre(int player, const Entity* to) {
  Entity* best = nullptr;
  long bestDistance = 0;
  PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec && to ? rec->first_entity : nullptr; e; e = e->next) {
    if (!NameIs(e, "tubecenter")) continue;
    const long dx = e->props.x - to->props.x, dy = e->props.y - to->props.y, d = dx * dx + dy * dy;
    if (!best || d < bestDistance) best = e, bestDistance = d;
  }
  return best;
}

inline int Count(int player, const char* name) {
  int n = 0;
  PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) n += NameIs(e, name) ? 1 : 0;
  return n;
}

inline bool Inside(const Entity* carrier, const Entity* unit) {
  return carrier && unit && carrier->props.IsInside(static_cast<int>(unit->props.id));
}

constexpr uint32_t kTubeWord = 0x0111;

class Script {
 public:
  explicit Script(std::function<void(const std::string&)> say) : say_(std::move(say)) {}

  // The mission runs: the entities of the orders, alike on every peer.
  void Start() {
    Entity* xodom = Find(1, "xodom");
    Entity* soldierA = Find(1, "lightinfantry", 0);
    Entity* soldierB = Find(1, "lightinfantry", 1);
    Entity* carrier = Find(1, "dogster");
    Entity* tank = Find(1, "demo_tank");
    Entity* orion = Find(2, "orion");
    Entity* buggy = Find(2, "buggy");
    Entity* klaywor = Find(2, "klaywor");
    // The tubes of the mission's nets come in their players' first tube batches, a little after
    // the start: the tube centre beside the station is looked up when it is there.
    Entity* station = Find(2, "railwaytube");
    Entity* ant = dynamic_cast<UnitAnt*>(Find(0, "ant"));
    Entity* damaged = Find(0, "dogster");
    Entity* fighter = Find(0, "eid");
    Entity* airport = Find(0, "bigairport");
    Entity* titan = dynamic_cast<UnitTitan*>(Find(2, "titan"));
    Entity* wreck = Find(2, "dogster");
    Entity* doomed = Find(1, "buggy");
    repairFrom_ = damaged ? damaged->props.health : 0;
    fighterFrom_ = fighter ? fighter->props.health : 0;
    wreckFrom_ = wreck ? wreck->props.health : 0;
    std::string missing;
    const std::pair<const char*, const void*> named[] = {
        {"xodom", xodom},   {"soldier A", soldierA}, {"soldier B", soldierB}, {"carrier", carrier},
        {"tank", tank},     {"orion", orion},        {"buggy", buggy},       {"klaywor", klaywor},
        {"station", station}, {"ant", ant},            {"damaged", damaged},    {"fighter", fighter},
        {"airport", airport}, {"titan", titan},     {"wreck", wreck},        {"doomed", doomed}};
    for (const auto& [what, e] : named)
      if (!e) missing += std::string(" ") + what;
    say_(missing.empty() ? "orders: every entity found" : "orders: missing" + missing);
    ready_ = missing.empty();
    if (!ready_) return;
    // Some of them die or leave the world on the way: they are looked up by id every time.
    const Entity* all[] = {xodom, soldierA, soldierB, carrier, tank,    orion,
                           buggy, klaywor,  station,  ant,     damaged, fighter, airport, titan, wreck, doomed};
    for (int i = 0; i < kCount; ++i) id_[i] = all[i]->props.id;
    say_("orders: soldier A " + Hex(soldierA) + ", soldier B " + Hex(soldierB) + ", xodom " + Hex(xodom) +
         ", carrier " + Hex(carrier) + ", tank " + Hex(tank) + ", orion " + Hex(orion) + ", buggy " +
         Hex(buggy));
  }

  // One frame of the own alliance's turn: the next order when its time has come.
  void Frame(GameServer& gs, int player, int turn, uint64_t sinceTurnStart) {
    if (!ready_) return;
    if (turn != turn_) {
      turn_ = turn;
      step_ = 0;
      lastOrder_ = lastBusy_ = 0;
      requestsBefore_ = requestsNow_ = gs.OwnRequestCount();
      quietFrames_ = 0;
    }
    ++quietFrames_;
    // A shot in the air, or a request the server has just answered (what it starts here comes some
    // frames later).
    if (InFlight() || gs.OwnRequestCount() != requestsNow_) {
      lastBusy_ = sinceTurnStart;
      quietFrames_ = 0;
    }
    requestsNow_ = gs.OwnRequestCount();
    if (sinceTurnStart < 300 + 250 * static_cast<uint64_t>(step_)) return;
    const int before = step_;
    if (player == 2 && turn == 1) Player2Turn1(gs);
    else if (player == 0 && turn == 1) Player0Turn1();
    else if (player == 1 && turn == 2) Player1Turn2(gs);
    else if (player == 2 && turn == 3) Player2Turn3();
    else if (player == 1 && turn == 4) Player1Turn4(gs);
    if (step_ != before) {
      lastOrder_ = sinceTurnStart;
      quietFrames_ = 0;
    }
  }

  // Whether the turn may end here: every order given, and a while since the last and since the
  // last shot or explosion here (the peers see the server's shots a little later, and a turn
  // starts alike on all of them only when none is left anywhere). The while is in frames as well
  // as in real time: a busy machine draws fewer frames a second, and the shots take their frames.
  bool MayEndTurn(const GameServer& gs, int player, int turn, uint64_t sinceTurnStart) const {
    if (!ready_) return true;
    const int steps = player == 2 && turn == 1 ? 3 : player == 0 && turn == 1 ? 2 : player == 1 && turn == 2 ? 4
                    : player == 2 && turn == 3 ? 2 : player == 1 && turn == 4 ? 2 : 0;
    if (steps == 0) return true;
    if (turn_ != turn || step_ < steps) return false;
    // (Requests the server refused are never answered: only this turn's count.)
    return sinceTurnStart - std::max(lastOrder_, lastBusy_) > 2000 && quietFrames_ >= kQuietFrames &&
           gs.OwnRequestCount() <= requestsBefore_ && gs.clientRequests.empty();
  }

  // Every frame on every peer: what has come about.
  void Observe(const GameServer& gs) {
    if (!ready_) return;
    if (refusedAsked_) {
      bool waiting = false;
      for (const GameServer::ClientMoveRequest& r : gs.clientRequests) waiting |= r.unit == id_[kBuggy];
      Seen("refusal", !waiting);
    }
    Entity *xodom = E(kXodom), *a = E(kSoldierA), *b = E(kSoldierB);
    Seen("unload", a && !Inside(xodom, a));
    Seen("carrier change", Inside(E(kCarrier), b) && !Inside(xodom, b));
    if (seen_.count("unload")) Seen("enter", Inside(xodom, a));
    const auto* tube = dynamic_cast<const BTubeCenter*>(Tube());
    Seen("tube route", tube && RouteLaid(*tube));
    Seen("parameter batch", tube && (tube->GetConnections() & 0xFFFFu) == kTubeWord);
    Seen("repair by the service unit", E(kDamaged) && E(kDamaged)->props.health > repairFrom_);
    Seen("service by the airport", E(kFighter) && E(kFighter)->props.health > fighterFrom_);
    Seen("tower", Count(2, "rune") > 0);
    // The Titan's amount, the same on every peer.
    if (E(kWreck) && E(kWreck)->props.health != wreckFrom_ && seen_.insert("titan").second)
      say_("seen service by the titan: health " + std::to_string(wreckFrom_) + " -> " +
           std::to_string(E(kWreck)->props.health));
    // A dying unit is no longer found by its id.
    Seen("destruction", !E(kDoomed));
  }

 private:
  enum {
    kXodom, kSoldierA, kSoldierB, kCarrier, kTank, kOrion, kBuggy, kKlaywor, kStation, kAnt, kDamaged, kFighter,
    kAirport, kTitan, kWreck, kDoomed, kCount
  };
  static constexpr int kTitanRepair = 30;
  // A bullet flies or an explosion (object type 76, the effects player's) still burns here.
  static bool InFlight() {
    if (theBulletList().Head()) return true;
    PlayerRecord* effects = thePlayerTable().get(10);
    for (Entity* e = effects ? effects->first_entity : nullptr; e; e = e->next)
      if (e->tmpl && e->tmpl->type_id == 76) return true;
    return false;
  }
  static Entity* E(uint32_t id) { return theGameServer().FindEntityById(id); }
  // Player 2's tube centre at the end of its tube, beside its tube station, once it is there.
  Entity* Tube() {
    if (!tubeId_)
      if (Entity* t = dynamic_cast<BTubeCenter*>(NearestTubeCentre(2, E(kStation)))) tubeId_ = t->props.id;
    return tubeId_ ? E(tubeId_) : nullptr;
  }
  // The three tube centres of the route, one a tile south of the other, from the tube's end.
  static bool RouteLaid(const Entity& tube) {
    int found = 0;
    PlayerRecord* rec = thePlayerTable().get(2);
    for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
      if (NameIs(e, "tubecenter") && e->props.x == tube.props.x)
        for (int k = 1; k <= kRouteTiles; ++k) found += e->props.y == tube.props.y + 16 * k ? 1 : 0;
    return found == kRouteTiles;
  }
  Entity* E(int which) const { return E(id_[which]); }
  static std::string Hex(const Entity* e) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", e ? e->props.id : 0u);
    return text;
  }
  void Seen(const char* what, bool holds) {
    if (!holds || seen_.count(what)) return;
    seen_.insert(what);
    say_(std::string("seen ") + what);
  }
  void Player2Turn1(GameServer& gs) {
    Entity* tube = Tube();
    if (!tube) return;
    if (step_ == 0) {
      say_("order: tube route");
      for (int k = 1; k <= kRouteTiles; ++k) {
        EntityCreateParams r;
        r.class_name = "TubeCenter";
        r.owner = 2;
        r.x = tube->props.x;
        r.y = tube->props.y + 16 * k;
        r.tube_connection_word = 0x0044;
        r.tube_link = 2;
        gs.CreateEntity(r);
      }
      gs.SetLastTubeSegmentFlag(-1);
    } else if (step_ == 1) {
      say_("order: parameter batch");
      // The tubes net changes its own centre and tells the others.
      tube->ApplyNetCommand(7, static_cast<int>(kTubeWord));
      gs.ChangeTubeParamsDWORD(tube->props.id, 7, kTubeWord, -1);
      gs.SetLastCHParamFlag(-1);
    } else if (step_ == 2) {
      Attack(gs, E(kOrion), E(kTank));
    } else {
      return;
    }
    ++step_;
  }
  void Attack(GameServer& gs, Entity* attacker, Entity* target) {
    say_("order: two attacks of " + Hex(attacker) + " at " + Hex(target));
    if (!attacker || !target) return;
    // At once, the second while the first still flies: the server holds it and fires it after.
    gs.OrderAttack(attacker, target, nullptr);
    gs.OrderAttack(attacker, target, nullptr);
  }
  void Player0Turn1() {
    if (step_ == 0) {
      auto* ant = dynamic_cast<UnitAnt*>(E(kAnt));
      say_("order: repair of " + Hex(E(kDamaged)) + " by " + Hex(ant));
      if (ant && E(kDamaged)) ant->StartService(static_cast<int>(id_[kDamaged]), service::KIND_REPAIR, -1);
    } else if (step_ == 1) {
      say_("order: repair of " + Hex(E(kFighter)) + " by the airport " + Hex(E(kAirport)));
      if (Entity* airport = E(kAirport)) airport->Repair(static_cast<int>(id_[kFighter]), 40);
    } else {
      return;
    }
    ++step_;
  }
  void Player1Turn2(GameServer& gs) {
    Entity *xodom = E(kXodom), *buggy = E(kBuggy);
    if (!xodom || !buggy) return;
    if (step_ == 0) {
      say_("order: unload of " + Hex(E(kSoldierA)));
      gs.SendEntityOut(xodom, id_[kSoldierA]);
    } else if (step_ == 1) {
      say_("order: carrier change of " + Hex(E(kSoldierB)));
      gs.ChangeCarrier(E(kSoldierB), E(kCarrier), xodom);
    } else if (step_ == 2) {
      Attack(gs, E(kTank), E(kOrion));
    } else if (step_ == 3) {
      // Another player's unit: the server refuses it.
      say_("order: a move of player 2's " + Hex(buggy));
      UnitPath* path = StraightPath(*buggy, 4, 3, false);
      gs.OrderMove(buggy, path, -1);
      refusedAsked_ = true;
    } else {
      return;
    }
    ++step_;
  }
  void Player2Turn3() {
    if (step_ == 0) {
      Entity* builder = E(kKlaywor);
      say_(builder ? "order: the tower of " + Hex(builder) : "order: no klaywor left");
      if (auto* k = dynamic_cast<UnitKlaywor*>(builder)) k->OnCommand(UnitKlaywor::kCommandTransform);
    } else if (step_ == 1) {
      // The Titan repairs, and tells the others how much (SendServiceOrder).
      say_("order: repair of " + Hex(E(kWreck)) + " by the titan " + Hex(E(kTitan)));
      if (Entity* titan = E(kTitan)) titan->Repair(static_cast<int>(id_[kWreck]), kTitanRepair);
    } else {
      return;
    }
    ++step_;
  }
  void Player1Turn4(GameServer& gs) {
    if (step_ == 0) {
      say_("order: enter of " + Hex(E(kSoldierA)));
      if (E(kSoldierA)) gs.GoInside(E(kSoldierA), id_[kXodom], 1);
    } else if (step_ == 1) {
      // Its owner destroys it: every peer takes it out, and its wreck is made for everybody.
      say_("order: destruction of " + Hex(E(kDoomed)));
      if (E(kDoomed)) gs.DestroyEntity(id_[kDoomed]);
    } else {
      return;
    }
    ++step_;
  }

  std::function<void(const std::string&)> say_;
  bool ready_ = false, refusedAsked_ = false;
  int turn_ = -1, step_ = 0;
  // Frames of the game's quarter second: half a minute of game time.
  static constexpr int kQuietFrames = 120;
  uint64_t lastOrder_ = 0, lastBusy_ = 0;
  int quietFrames_ = 0;
  size_t requestsBefore_ = 0, requestsNow_ = 0;
  uint32_t id_[kCount] = {};
  static constexpr int kRouteTiles = 3;
  uint32_t tubeId_ = 0;
  int repairFrom_ = 0, fighterFrom_ = 0, wreckFrom_ = 0;
  std::set<std::string> seen_;
};

}  // namespace orders
