// Moves and shots through the game's command entry points, on one process with a fixed player
// roster: the wire records, what the server decides and sends, and what a client waits for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "buildings/BTubeCenter.h"
#include "buildings/BuildingClasses.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "net/NetDatagram.h"
#include "platform/net/NetStack.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "units/UnitClasses.h"
#include "units/UnitPath.h"

#include "NetCommandsFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

using nettest::CmdPath;
using nettest::NetCommands;

TEST_F(NetCommands, MoveRecordsRoundTripAndPassTheMessageCheck) {
  // A 200-step path (199 moves and its end), a turn-and-move path, and a path of its end only.
  std::vector<std::array<int, 3>> longPath;
  for (int i = 0; i < 199; ++i) longPath.push_back({UnitPath::kMove, i % 8, 1 + i % 200});
  const std::vector<std::vector<std::array<int, 3>>> cases = {
      longPath, {{UnitPath::kTurn, 3, 0}, {UnitPath::kMove, 3, 12}, {UnitPath::kStop, 3, 0}}, {}};
  for (const auto& steps : cases) {
    std::unique_ptr<UnitPath> path = CmdPath(steps);
    const Bytes m = GameServer::SerializeMove(0x10000023u, *path, 0x20000001);
    ASSERT_EQ(m.size(), 28 + 12 * (steps.size() + 1) + 4 * path->GetMoveCount());
    const char* why = "";
    EXPECT_EQ(CheckGameMessage(m.data(), static_cast<int>(m.size()), &why), GameMessageCheck::Ok) << why;
    uint32_t unit = 0;
    int enter = 0;
    std::unique_ptr<UnitPath> back = GameServer::ParseMove(m.data(), static_cast<int>(m.size()), &unit, &enter);
    ASSERT_TRUE(back);
    EXPECT_EQ(unit, 0x10000023u);
    EXPECT_EQ(enter, 0x20000001);
    EXPECT_EQ(back->GetFinalAP(), path->GetFinalAP());
    EXPECT_EQ(back->GetFinalEnergy(), path->GetFinalEnergy());
    EXPECT_EQ(back->GetMoveCount(), path->GetMoveCount());
    for (int i = 0; i < UnitPath::kMaxSteps; ++i) ASSERT_EQ(back->steps[i], path->steps[i]) << i;
    for (uint32_t k = 0; k < path->GetMoveCount(); ++k) {
      EXPECT_EQ(back->GetAPAt(static_cast<int>(k)), path->GetAPAt(static_cast<int>(k)));
      EXPECT_EQ(back->GetEnergyAt(static_cast<int>(k)), path->GetEnergyAt(static_cast<int>(k)));
    }
    // A length that disagrees with the counts is no path.
    EXPECT_FALSE(GameServer::ParseMove(m.data(), static_cast<int>(m.size()) - 4, nullptr, nullptr));
  }
}

TEST_F(NetCommands, TheServerSendsARemotePlayersMoveAndCountsEveryEnd) {
  Session(0, true);
  Entity* unit = Tank(1, 1000, 1000);
  std::unique_ptr<UnitPath> path = CmdPath({{UnitPath::kTurn, 2, 0}, {UnitPath::kMove, 2, 10}});
  const Bytes request = GameServer::SerializeMove(unit->props.id, *path, -1);
  Dispatch(request, 1);
  // The other client gets the order, the owner the answer (not cut); the server moves the unit.
  const auto moves = Sent(KVMSG_Move);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].destination, 2);
  const auto answers = Sent(KVMSG_ModifiedPath);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].destination, 1);
  EXPECT_EQ(answers[0].bytes.size(), 12u);
  EXPECT_EQ(answers[0].bytes[8], 0);
  EXPECT_TRUE(Moving(unit));
  ASSERT_EQ(gs().pendingMoves.size(), 1u);
  EXPECT_EQ(gs().pendingMoves[0].expected, 3);
  EXPECT_TRUE(gs().HasMoveTrace(unit->props.id));

  // A second request while the trace stands is refused to its owner.
  sent.clear();
  Dispatch(request, 1);
  ASSERT_EQ(Sent(KVMSG_MoveRejected).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_MoveRejected)[0].destination, 1);

  // The ends: player 1 once (a repeat does not count), the server's own, then player 2 leaves.
  Dispatch(Short(KVMSG_EndMove, unit->props.id, 0), 1);
  Dispatch(Short(KVMSG_EndMove, unit->props.id, 0), 1);
  gs().EndMove(unit->props.id, 0);
  ASSERT_EQ(gs().pendingMoves.size(), 1u);
  EXPECT_EQ(gs().pendingMoves[0].received, 2);
  roster.connected[2] = false;
  gs().sessionPlayers[2].present = 0;
  gs().OnPlayerGone(2);
  EXPECT_TRUE(gs().pendingMoves.empty());
  EXPECT_FALSE(gs().HasMoveTrace(unit->props.id));
}

// A path that only turns the unit: no tile is reserved, and yet every peer told of it runs it and
// reports its end, which the server waits for (a network save waits for every such end).
TEST_F(NetCommands, ATurnWhereTheUnitStandsEndsWithTheEndOfEveryPeerToldOfIt) {
  Session(0, true);
  Entity* computer = Tank(3, 1000, 1000);
  Entity* human = Tank(1, 1400, 1000);
  Entity* own = Tank(0, 1800, 1000);
  auto turn = [] { return CmdPath({{UnitPath::kTurn, 4, 0}}); };
  auto endsFromEveryone = [&](uint32_t id) {
    Dispatch(Short(KVMSG_EndMove, id, 0), 1);
    Dispatch(Short(KVMSG_EndMove, id, 0), 2);
    gs().EndMove(id, 0);
  };
  // The computer's turn (its titan ends each fight so) and the server's own unit's: to all.
  for (Entity* unit : {computer, own}) {
    sent.clear();
    gs().OrderMove(unit, turn().release(), -1);
    ASSERT_EQ(Sent(KVMSG_Move).size(), 1u);
    EXPECT_EQ(Sent(KVMSG_Move)[0].destination, CNetDriver::kToOthers);
    EXPECT_TRUE(Moving(unit));
    EXPECT_FALSE(gs().HasMoveTrace(unit->props.id));
    ASSERT_EQ(gs().pendingMoves.size(), 1u);
    EXPECT_EQ(gs().pendingMoves[0].expected, 3);
    for (int p : {1, 2}) EXPECT_EQ(std::count(gs().movingUnits[p].begin(), gs().movingUnits[p].end(), unit->props.id), 1);
    endsFromEveryone(unit->props.id);
    EXPECT_TRUE(gs().pendingMoves.empty()) << "unit " << unit->props.id;
  }
  // A client's turn: the answer to its owner, the order to the other client; both ends count.
  sent.clear();
  Dispatch(GameServer::SerializeMove(human->props.id, *turn(), -1), 1);
  ASSERT_EQ(Sent(KVMSG_ModifiedPath).size(), 1u);
  ASSERT_EQ(Sent(KVMSG_Move).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_Move)[0].destination, 2);
  ASSERT_EQ(gs().pendingMoves.size(), 1u);
  EXPECT_EQ(gs().pendingMoves[0].expected, 3);
  endsFromEveryone(human->props.id);
  EXPECT_TRUE(gs().pendingMoves.empty());
  for (const std::vector<uint32_t>& list : gs().movingUnits) EXPECT_TRUE(list.empty());

  // A second turn before the first's ends are in starts the count afresh: each peer's one end
  // (of the last move it started) completes it, and nobody is listed twice.
  gs().OrderMove(computer, turn().release(), -1);
  gs().OrderMove(computer, CmdPath({{UnitPath::kTurn, 0, 0}}).release(), -1);
  ASSERT_EQ(gs().pendingMoves.size(), 1u);
  EXPECT_EQ(gs().pendingMoves[0].received, 0);
  for (int p : {1, 2}) EXPECT_EQ(gs().movingUnits[p].size(), 1u);
  // The server's own end counts once.
  gs().EndMove(computer->props.id, 0);
  gs().EndMove(computer->props.id, 0);
  EXPECT_EQ(gs().pendingMoves[0].received, 1);
  Dispatch(Short(KVMSG_EndMove, computer->props.id, 0), 1);
  Dispatch(Short(KVMSG_EndMove, computer->props.id, 0), 2);
  EXPECT_TRUE(gs().pendingMoves.empty());

  // A unit gone during its move waits for no end.
  gs().OrderMove(own, turn().release(), -1);
  ASSERT_EQ(gs().pendingMoves.size(), 1u);
  gs().DestroyEntityLocal(own->props.id);
  gs().PruneMoveTraces();
  EXPECT_TRUE(gs().pendingMoves.empty());
  for (const std::vector<uint32_t>& list : gs().movingUnits) EXPECT_TRUE(list.empty());
}

TEST_F(NetCommands, TheServerWaitsOnlyForEndsOfPlayersItToldOfTheMove) {
  Session(0, true);
  // Player 2 is not connected: its end is not counted, nor taken when it comes.
  roster.connected[2] = false;
  Entity* computer = Tank(3, 1000, 1000);
  gs().OrderMove(computer, CmdPath({{UnitPath::kTurn, 4, 0}}).release(), -1);
  ASSERT_EQ(gs().pendingMoves.size(), 1u);
  EXPECT_EQ(gs().pendingMoves[0].expected, 2);
  Dispatch(Short(KVMSG_EndMove, computer->props.id, 0), 2);
  EXPECT_EQ(gs().pendingMoves[0].received, 0);
  Dispatch(Short(KVMSG_EndMove, computer->props.id, 0), 1);
  gs().EndMove(computer->props.id, 0);
  EXPECT_TRUE(gs().pendingMoves.empty());
  // A path this machine refuses to run (its end lies outside the world) is announced to nobody.
  Entity* edge = Tank(3, 65000, 1000);
  sent.clear();
  gs().OrderMove(edge, CmdPath({{UnitPath::kMove, 0, 250}}).release(), -1);
  EXPECT_TRUE(Sent(KVMSG_Move).empty());
  EXPECT_TRUE(gs().pendingMoves.empty());
  EXPECT_FALSE(gs().HasMoveTrace(edge->props.id));
  EXPECT_FALSE(Moving(edge));
}

TEST_F(NetCommands, AClientReportsAtOnceTheEndOfAMoveThatCannotRunOnIt) {
  Session(2, false);
  // The server's order for a unit that is gone here: the end goes back at once.
  Dispatch(GameServer::SerializeMove(0x10000077u, *CmdPath({{UnitPath::kTurn, 4, 0}}), -1), 0);
  ASSERT_EQ(Sent(KVMSG_EndMove).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_EndMove)[0].destination, CNetDriver::kToServer);
  // An accepted answer to a request that this machine no longer holds: the others run the move
  // and wait for this machine's end.
  Entity* unit = Tank(2, 1000, 1000);
  sent.clear();
  Dispatch(Short(KVMSG_ModifiedPath, unit->props.id, 0), 0);
  EXPECT_FALSE(Moving(unit));
  ASSERT_EQ(Sent(KVMSG_EndMove).size(), 1u);
  // A turn that runs here reports its end when it is over, not before.
  sent.clear();
  Entity* other = Tank(1, 1400, 1000);
  Dispatch(GameServer::SerializeMove(other->props.id, *CmdPath({{UnitPath::kTurn, 4, 0}}), -1), 0);
  EXPECT_TRUE(Moving(other));
  EXPECT_TRUE(Sent(KVMSG_EndMove).empty());
}

TEST_F(NetCommands, RequestsForAnotherPlayersUnitAreRefused) {
  Session(0, true);
  Entity* unit = Tank(1, 1000, 1000);
  Entity* computer = Tank(3, 1200, 1000);
  Entity* target = Tank(2, 1040, 1000);
  std::unique_ptr<UnitPath> path = CmdPath({{UnitPath::kTurn, 2, 0}, {UnitPath::kMove, 2, 10}});
  Dispatch(GameServer::SerializeMove(unit->props.id, *path, -1), 2);
  Dispatch(GameServer::SerializeMove(computer->props.id, *path, -1), 1);
  EXPECT_EQ(Sent(KVMSG_MoveRejected).size(), 2u);
  EXPECT_TRUE(Sent(KVMSG_Move).empty());
  EXPECT_FALSE(Moving(unit));
  EXPECT_FALSE(Moving(computer));
  Dispatch(Short(KVMSG_AttackRequest, unit->props.id, target->props.id), 2);
  ASSERT_EQ(Sent(KVMSG_RejectAttack).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_RejectAttack)[0].destination, 2);
  EXPECT_TRUE(Sent(KVMSG_Attack).empty());
  EXPECT_NE(log.find("refused"), std::string::npos) << log;
}

TEST_F(NetCommands, CrossingPathsCutTheHumansAndRejectTheComputersWhole) {
  Session(0, true);
  // The server's unit goes north through x = 1000; later paths cross it going east.
  Entity* first = Tank(0, 1000, 1000);
  gs().OrderMove(first, CmdPath({{UnitPath::kTurn, 2, 0}, {UnitPath::kMove, 2, 30}}).release(), -1);
  ASSERT_TRUE(gs().HasMoveTrace(first->props.id));
  EXPECT_EQ(Sent(KVMSG_Move).size(), 1u);

  Entity* human = Tank(1, 900, 1040);
  sent.clear();
  Dispatch(GameServer::SerializeMove(human->props.id, *CmdPath({{UnitPath::kTurn, 0, 0}, {UnitPath::kMove, 0, 60}}), -1),
           1);
  const auto answers = Sent(KVMSG_ModifiedPath);
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0].bytes[8], 1);
  uint32_t id = 0;
  std::unique_ptr<UnitPath> cut =
      GameServer::ParseMove(answers[0].bytes.data() + 12, static_cast<int>(answers[0].bytes.size()) - 12, &id, nullptr);
  ASSERT_TRUE(cut);
  EXPECT_EQ(id, human->props.id);
  // The cut path stops short of the first unit's column (x 1000, tile width 16), one tile apart.
  const int cells = static_cast<int>(cut->GetCountAt(1));
  EXPECT_GT(cells, 0);
  EXPECT_LT(cells, 60);
  EXPECT_LT(900 + 3 * cells, 1000 - 16);
  EXPECT_EQ(cut->GetKindAt(2), UnitPath::kEnd);
  // The other client gets the same shortened path.
  ASSERT_EQ(Sent(KVMSG_Move).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_Move)[0].destination, 2);
  EXPECT_EQ(Sent(KVMSG_Move)[0].bytes, Bytes(answers[0].bytes.begin() + 12, answers[0].bytes.end()));

  // A computer player's path that touches a reserved tile does not move at all.
  Entity* ai = Tank(3, 900, 1080);
  sent.clear();
  gs().OrderMove(ai, CmdPath({{UnitPath::kTurn, 0, 0}, {UnitPath::kMove, 0, 60}}).release(), -1);
  EXPECT_FALSE(Moving(ai));
  EXPECT_TRUE(Sent(KVMSG_Move).empty());
  EXPECT_FALSE(gs().HasMoveTrace(ai->props.id));

  // Passed tiles are given back as the unit goes on; the one under it stays.
  const size_t before = gs().moveTraces[0].tiles.size();
  nettest::netTick += 20000;
  first->props.y = 1060;
  gs().PruneMoveTraces();
  EXPECT_LT(gs().moveTraces[0].tiles.size(), before);
  EXPECT_FALSE(gs().moveTraces[0].tiles.empty());
}

TEST_F(NetCommands, AClientWaitsForTheServersAnswerBeforeItsUnitMoves) {
  Session(1, false);
  Entity* unit = Tank(1, 1000, 1000);
  gs().OrderMove(unit, CmdPath({{UnitPath::kTurn, 2, 0}, {UnitPath::kMove, 2, 10}}, 61).release(), -1);
  ASSERT_EQ(Sent(KVMSG_Move).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_Move)[0].destination, CNetDriver::kToServer);
  EXPECT_FALSE(Moving(unit));
  // A second order while the first waits is refused here.
  gs().OrderMove(unit, CmdPath({{UnitPath::kMove, 2, 3}}).release(), -1);
  EXPECT_EQ(Sent(KVMSG_Move).size(), 1u);
  EXPECT_NE(log.find("bod c. 4"), std::string::npos);
  // Only the server answers; then the stored path starts.
  Dispatch(Short(KVMSG_ModifiedPath, unit->props.id, 0), 2);
  EXPECT_FALSE(Moving(unit));
  Dispatch(Short(KVMSG_ModifiedPath, unit->props.id, 0), 0);
  EXPECT_TRUE(Moving(unit));
  EXPECT_EQ(unit->props.final_ap, 61);
  EXPECT_TRUE(gs().clientRequests.empty());

  // A rejected request frees the unit for the next order.
  Entity* other = Tank(1, 1200, 1000);
  gs().OrderMove(other, CmdPath({{UnitPath::kMove, 2, 3}}).release(), -1);
  Dispatch(Short(KVMSG_MoveRejected, other->props.id, 0), 0);
  EXPECT_FALSE(Moving(other));
  EXPECT_TRUE(gs().clientRequests.empty());
  // A client's end of a move goes to the server.
  sent.clear();
  gs().EndMove(unit->props.id, 1);
  ASSERT_EQ(Sent(KVMSG_EndMove).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_EndMove)[0].destination, CNetDriver::kToServer);
}

// 200 steps: 199 moves, each of another direction, and the end.
std::unique_ptr<UnitPath> TwoHundredSteps(int moves = 199) {
  std::vector<std::array<int, 3>> steps;
  for (int i = 0; i < moves; ++i) steps.push_back({UnitPath::kMove, i % 8, 2});
  return CmdPath(steps);
}

// The moves of a KVMSG_Move, after checking that the server's answer of a cut could carry it.
int MovesThatFitAnAnswer(const Bytes& move) {
  EXPECT_LE(move.size() + 12, size_t(kMaxGameMessage));
  std::unique_ptr<UnitPath> back = GameServer::ParseMove(move.data(), int(move.size()), nullptr, nullptr);
  EXPECT_TRUE(back);
  return back ? int(back->GetMoveCount()) : 0;
}

TEST_F(NetCommands, AClientsPathTooLongForAMessageGoesAsFarAsFitsOrIsRefusedAtOnce) {
  // The first 77 moves go to the server, and it is their path that starts on its answer.
  Session(1, false);
  Entity* unit = Tank(1, 1000, 1000);
  gs().OrderMove(unit, TwoHundredSteps().release(), -1);
  ASSERT_EQ(Sent(KVMSG_Move).size(), 1u);
  const Bytes request = Sent(KVMSG_Move)[0].bytes;
  const int kept = MovesThatFitAnAnswer(request);
  EXPECT_EQ(kept, 77);
  std::unique_ptr<UnitPath> sentPath = GameServer::ParseMove(request.data(), int(request.size()), nullptr, nullptr);
  std::unique_ptr<UnitPath> whole = TwoHundredSteps();
  for (int i = 0; i < kept; ++i) ASSERT_EQ(sentPath->steps[i], whole->steps[i]) << i;
  EXPECT_EQ(sentPath->GetKindAt(kept), UnitPath::kEnd);
  EXPECT_EQ(sentPath->GetFinalAP(), whole->GetAPAt(kept - 1));
  EXPECT_NE(log.find("shortened: its path does not fit a message"), std::string::npos);
  Dispatch(Short(KVMSG_ModifiedPath, unit->props.id, 0), 0);
  EXPECT_TRUE(Moving(unit));
  EXPECT_EQ(unit->props.final_ap, int(whole->GetAPAt(kept - 1)));

  // A path whose steps that fit are all turns moves nothing: it fails here and waits for nothing.
  Entity* turner = Tank(1, 1400, 1000);
  std::vector<std::array<int, 3>> turns(120, {UnitPath::kTurn, 2, 0});
  turns.push_back({UnitPath::kMove, 2, 5});
  sent.clear();
  gs().OrderMove(turner, CmdPath(turns).release(), -1);
  EXPECT_TRUE(Sent(KVMSG_Move).empty());
  EXPECT_TRUE(gs().clientRequests.empty());
  EXPECT_FALSE(Moving(turner));
  EXPECT_NE(log.find("rejected: its path does not fit a message"), std::string::npos);
}

TEST_F(NetCommands, TheServerSendsOnlyMovesThatFitAMessage) {
  Session(0, true);
  // Its own unit's order to all.
  Entity* own = Tank(0, 1000, 1000);
  gs().OrderMove(own, TwoHundredSteps().release(), -1);
  ASSERT_EQ(Sent(KVMSG_Move).size(), 1u);
  EXPECT_EQ(MovesThatFitAnAnswer(Sent(KVMSG_Move)[0].bytes), 77);
  EXPECT_TRUE(Moving(own));
  // A request that fits a datagram but not the answer of a cut comes back cut to its owner.
  Entity* remote = Tank(1, 3000, 3000);
  const Bytes full = GameServer::SerializeMove(remote->props.id, *TwoHundredSteps(78), -1);
  ASSERT_GT(full.size() + 12, size_t(kMaxGameMessage));
  ASSERT_LE(full.size() + 4, size_t(kNetMaxData));
  sent.clear();
  Dispatch(full, 1);
  const auto answers = Sent(KVMSG_ModifiedPath);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].bytes[8], 1);
  EXPECT_EQ(MovesThatFitAnAnswer(Bytes(answers[0].bytes.begin() + 12, answers[0].bytes.end())), 77);
  EXPECT_TRUE(Moving(remote));
}

TEST_F(NetCommands, AttacksGoThroughTheServerAndABusyAttackerIsHeld) {
  Session(0, true);
  Entity* attacker = Tank(1, 1000, 1000);
  Entity* target = Tank(0, 1040, 1000);
  attacker->props.ap_per_attack = 1;
  attacker->props.energy_per_attack = 1;
  Dispatch(Short(KVMSG_AttackRequest, attacker->props.id, target->props.id), 1);
  const auto shots = Sent(KVMSG_Attack);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].destination, CNetDriver::kToOthers);
  const char* why = "";
  EXPECT_EQ(CheckGameMessage(shots[0].bytes.data(), static_cast<int>(shots[0].bytes.size()), &why),
            GameMessageCheck::Ok)
      << why;
  ASSERT_NE(attacker->props.the_attack.bullet_ptr, nullptr);
  // A second request while the shot runs waits in the pump.
  Dispatch(Short(KVMSG_AttackRequest, attacker->props.id, target->props.id), 1);
  EXPECT_EQ(Sent(KVMSG_Attack).size(), 1u);
  EXPECT_TRUE(gs().HasHeldMessage());
  EXPECT_NE(log.find("Attack command added back to queue"), std::string::npos);
  const Bytes shot = shots[0].bytes;
  const uint32_t attackerId = attacker->props.id, targetId = target->props.id;

  // On a client the shot arrives from the server and starts the same attack.
  TearDown();
  SetUp();
  Session(2, false);
  Entity* a2 = Tank(1, 1000, 1000);
  Entity* t2 = Tank(0, 1040, 1000);
  ASSERT_EQ(a2->props.id, attackerId);
  ASSERT_EQ(t2->props.id, targetId);
  Dispatch(shot, 0);
  ASSERT_NE(a2->props.the_attack.bullet_ptr, nullptr);
  EXPECT_FALSE(gs().HasHeldMessage());
  // The same shot again while it runs is held for a later pump.
  Dispatch(shot, 0);
  EXPECT_TRUE(gs().HasHeldMessage());
  // The client's own order only asks the server.
  Entity* own = Tank(2, 900, 1000);
  own->props.ap_per_attack = own->props.energy_per_attack = 1;
  sent.clear();
  EXPECT_EQ(gs().OrderAttack(own, t2, nullptr), 1);
  ASSERT_EQ(Sent(KVMSG_AttackRequest).size(), 1u);
  EXPECT_EQ(own->props.the_attack.bullet_ptr, nullptr);
}

}  // namespace

namespace {

TEST_F(NetCommands, TheServerCreatesWithTheOwnersIdAndTheClientsTakeIt) {
  Session(0, true);
  EntityCreateParams r;
  r.class_name = "tank";
  r.owner = 2;
  r.x = 1500;
  r.y = 900;
  r.direction = 3;
  r.extra_value = 2;
  r.scrap_resources[1] = 17;
  Entity* made = gs().CreateEntity(r);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->props.id >> 28, 2u);
  const auto records = Sent(KVMSG_CreateEntity);
  ASSERT_EQ(records.size(), 1u);
  const Bytes record = records[0].bytes;
  ASSERT_EQ(record.size(), 68u);
  const char* why = "";
  EXPECT_EQ(CheckGameMessage(record.data(), 68, &why), GameMessageCheck::Ok) << why;
  const uint32_t id = made->props.id;

  // A client makes the same entity under the same id, and only from the server.
  TearDown();
  SetUp();
  Session(1, false);
  Dispatch(record, 2);
  EXPECT_EQ(gs().FindEntityById(id), nullptr);
  Dispatch(record, 0);
  Entity* copy = gs().FindEntityById(id);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->props.owner, 2);
  EXPECT_EQ(copy->props.x, 1500);
  EXPECT_EQ(copy->props.y, 900);
  EXPECT_EQ(copy->props.upgrade, 2);
  // The client's own creation is a request; nothing is made until the server answers.
  sent.clear();
  r.owner = 1;
  EXPECT_EQ(gs().CreateEntity(r), nullptr);
  const auto requests = Sent(KVMSG_CreateEntityRequest);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].destination, CNetDriver::kToServer);
  const Bytes request = requests[0].bytes;

  // The server makes a request for the sender's own entity only.
  TearDown();
  SetUp();
  Session(0, true);
  Dispatch(request, 2);
  EXPECT_TRUE(Sent(KVMSG_CreateEntity).empty());
  Dispatch(request, 1);
  ASSERT_EQ(Sent(KVMSG_CreateEntity).size(), 1u);
  EXPECT_EQ(GetNetU32(Sent(KVMSG_CreateEntity)[0].bytes.data() + 48) >> 28, 1u);
}

// The machine that steers a destroyed entity asks for its wreck, which the scrap owner (11) holds:
// the server makes it where that machine's own entity died, once, also when the request comes
// before the death on the server; anything else for the scrap owner is refused.
TEST_F(NetCommands, AWreckIsMadeOnlyWhereTheAskersOwnEntityDiedAndOnlyOnce) {
  testsupport::AddListedTemplate(templates, "scrap1_1", TEMPLATE_UNIT, 46, UNIT_HEAVY_GROUND);
  testsupport::AddListedTemplate(templates, "bscrap1_1", TEMPLATE_UNIT, 46, UNIT_HEAVY_GROUND);
  uint32_t now = 1000;
  gs().Session().stack.SetClock([&] { return now; });
  // What a client sends for a wreck of that name at x, y (or for a tank of the scrap owner).
  auto request = [&](const char* name, int x, int y) {
    Session(1, false);
    const size_t before = Sent(KVMSG_CreateEntityRequest).size();
    EntityCreateParams r;
    r.class_name = name;
    r.owner = 11;
    r.x = x;
    r.y = y;
    EXPECT_EQ(gs().CreateEntity(r), nullptr);
    const auto requests = Sent(KVMSG_CreateEntityRequest);
    EXPECT_EQ(requests.size(), before + 1);
    Session(0, true);
    return requests.back().bytes;
  };
  auto dies = [&](int owner, int x, int y) {
    Entity* e = Tank(owner, x, y);
    e->TakeDamage(e->props.health + 1, nullptr);
    EXPECT_TRUE(e->props.BeingDestroyed());
  };
  Session(0, true);
  dies(1, 1500, 900);
  dies(2, 3000, 900);
  dies(1, 5000, 5000);
  dies(3, 7000, 900);  // the server's computer player: the server makes that wreck itself
  struct Row {
    const char* what;
    Bytes bytes;
    int sender;
    const char* line;  // the server's log line, nullptr: the wreck is made
  } rows[] = {
      {"a tank for the scrap owner", request("tank", 1500, 900), 1, "refused"},
      {"a wreck where nothing died", request("scrap1_1", 9000, 9000), 1, "waits"},
      {"a wreck beside the player's dead tank", request("scrap1_1", 1512, 894), 1, nullptr},
      {"the same wreck again", request("scrap1_1", 1512, 894), 1, "waits"},
      {"a wreck where another player's tank died", request("scrap1_1", 3000, 900), 1, "waits"},
      {"that player's own", request("scrap1_1", 3006, 900), 2, nullptr},
      {"a wreck far from the player's dead tank", request("scrap1_1", 5000 + 800, 5000), 1, "waits"},
      {"a building's wreck where a tank died", request("bscrap1_1", 5000, 5000), 1, "waits"},
      {"a wreck where the computer player's tank died", request("scrap1_1", 7000, 900), 1, "waits"},
      {"a wreck beside the player's other dead tank", request("scrap1_1", 5000 - 30, 5000 + 12), 1, nullptr},
      // Its machine ran the fatal shot first.
      {"a wreck where the player's tank dies a moment later", request("scrap1_1", 2000, 2000), 1, "waits"},
  };
  auto expectWreckMade = [&](const std::vector<GameServer::NetMessage>& made) {
    const uint32_t id = GetNetU32(made.back().bytes.data() + 48);
    EXPECT_EQ(id >> 28, 11u);
    ASSERT_NE(gs().FindEntityById(id), nullptr);
    EXPECT_EQ(gs().FindEntityById(id)->tmpl->name, "scrap1_1");
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    log.clear();
    const size_t before = Sent(KVMSG_CreateEntity).size();
    Dispatch(r.bytes, r.sender);
    gs().MakeDueWrecks();
    const auto made = Sent(KVMSG_CreateEntity);
    ASSERT_EQ(made.size(), before + (r.line ? 0 : 1)) << log;
    if (r.line)
      EXPECT_NE(log.find(r.line), std::string::npos) << log;
    else
      expectWreckMade(made);
  }
  // The death comes: the waiting request is carried out in the next frame, and only it.
  size_t before = Sent(KVMSG_CreateEntity).size();
  dies(1, 2000, 2000);
  ASSERT_EQ(Sent(KVMSG_CreateEntity).size(), before);
  gs().MakeDueWrecks();
  ASSERT_EQ(Sent(KVMSG_CreateEntity).size(), before + 1);
  expectWreckMade(Sent(KVMSG_CreateEntity));
  // A minute on the others are refused, and a death then finds none of them.
  log.clear();
  now += 61000;
  gs().MakeDueWrecks();
  size_t refusals = 0;
  for (size_t at = log.find("refused: nothing of its own died there"); at != std::string::npos;
       at = log.find("refused: nothing of its own died there", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 6u) << log;
  before = Sent(KVMSG_CreateEntity).size();
  dies(1, 9000, 9000);
  gs().MakeDueWrecks();
  EXPECT_EQ(Sent(KVMSG_CreateEntity).size(), before);
}

}  // namespace

namespace {

TEST_F(NetCommands, AServiceGoesToThePeersWithItsAmount) {
  Session(1, false);
  Entity* unit = Tank(1, 1000, 1000);
  gs().SendServiceOrder(unit->props.id, 0x20000001u, 35, 12);
  const auto orders = Sent(KVMSG_ServiceOrder);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].destination, CNetDriver::kToOthers);
  const Bytes& m = orders[0].bytes;
  ASSERT_EQ(m.size(), 20u);
  EXPECT_EQ(GetNetU32(m.data() + 4), unit->props.id);
  EXPECT_EQ(GetNetU32(m.data() + 8), 0x20000001u);
  EXPECT_EQ(GetNetU32(m.data() + 12), 35u);
  EXPECT_EQ(GetNetU32(m.data() + 16), 12u);
  const char* why = "";
  EXPECT_EQ(CheckGameMessage(m.data(), 20, &why), GameMessageCheck::Ok) << why;
  // An unknown unit or kind is passed by.
  Bytes other = m;
  other[16] = 99;
  Dispatch(other, 0);
  other[4] = 0x77;
  Dispatch(other, 0);
}

}  // namespace

namespace {

TEST_F(NetCommands, ScrapNamesAndVariantsMapBothWays) {
  const struct {
    int variant;
    const char* name;
  } names[] = {{1, "scrap1_1"}, {9, "scrap3_3"}, {10, "bscrap1_1"}, {15, "bscrap2_3"}, {18, "bscrap3_3"}};
  for (const auto& c : names) {
    EXPECT_EQ(GameServer::ScrapNameOfVariant(c.variant), c.name);
    EXPECT_EQ(GameServer::ScrapVariantOfName(c.name), c.variant) << c.name;
  }
  for (int v = 1; v <= 18; ++v)
    EXPECT_EQ(GameServer::ScrapVariantOfName(GameServer::ScrapNameOfVariant(v).c_str()), v);
  EXPECT_EQ(GameServer::ScrapNameOfVariant(0), "");
  EXPECT_EQ(GameServer::ScrapNameOfVariant(19), "");
  // Another prefix, a digit outside 1-3, a missing underscore or a longer name: no variant.
  for (const char* other : {"wreck1_1", "scrap4_1", "scrap1_0", "bscrapx_2", "scrap11", "scrap1_1a", "scrap", ""})
    EXPECT_EQ(GameServer::ScrapVariantOfName(other), 255) << other;
  EXPECT_EQ(GameServer::ScrapVariantOfName(nullptr), 255);
}

struct NetTubes : NetCommands {
  void SetUp() override {
    NetCommands::SetUp();
    testsupport::AddListedTemplate(templates, "TubeCenter", TEMPLATE_BUILDING, kTypeTubeCenterId, 0);
  }
  static uint32_t Batch(const Bytes& m) { return GetNetU32(m.data() + 4); }
  static int Records(const Bytes& m) { return GetNetU16(m.data() + 8); }
  static void ExpectValid(const Bytes& m) {
    const char* why = "";
    EXPECT_EQ(CheckGameMessage(m.data(), static_cast<int>(m.size()), &why), GameMessageCheck::Ok) << why;
  }
  std::vector<Entity*> TubeCentres(int owner) const {
    std::vector<Entity*> out;
    for (Entity* e = thePlayerTable().records[owner].first_entity; e; e = e->next)
      if (e->TypeId() == kTypeTubeCenterId) out.push_back(e);
    return out;
  }
};

// A client's route of 120 pieces: two requests, three answers, and the same ids on every peer.
TEST_F(NetTubes, ARouteGoesOutInNumberedBatchesAndEveryPeerMakesTheServersIds) {
  Session(1, false);
  for (int i = 0; i < 120; ++i) {
    EntityCreateParams r;
    r.class_name = "TubeCenter";
    r.owner = 1;
    r.x = 1000 + 16 * i;
    r.y = 2000;
    r.tube_connection_word = 0x0111;
    r.tube_link = 2;
    EXPECT_EQ(gs().CreateEntity(r), nullptr);
  }
  EXPECT_TRUE(sent.empty());
  // Another player's tubes made again here (its tube change) are left to its own machine.
  EntityCreateParams theirs;
  theirs.class_name = "TubeCenter";
  theirs.owner = 2;
  EXPECT_EQ(gs().CreateEntity(theirs), nullptr);
  gs().SetLastTubeSegmentFlag(2);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(gs().tube_request_pending);
  gs().SetLastTubeSegmentFlag(-1);
  EXPECT_TRUE(gs().tube_request_pending);
  const auto requests = Sent(KVMSG_TubeRequest);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Records(requests[0].bytes), 63);
  EXPECT_EQ(Records(requests[1].bytes), 57);
  for (uint32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(requests[k].destination, CNetDriver::kToServer);
    EXPECT_EQ(Batch(requests[k].bytes), 2u << 16 | (k + 1));
    ExpectValid(requests[k].bytes);
  }

  // The server makes them after the last request and answers everybody.
  TearDown();
  SetUp();
  Session(0, true);
  for (const auto& m : requests) Dispatch(m.bytes, 1);
  const auto answers = Sent(KVMSG_CreateNewTube);
  ASSERT_EQ(answers.size(), 3u);
  const int counts[3] = {53, 53, 14};
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(answers[k].destination, CNetDriver::kToOthers);
    EXPECT_EQ(Batch(answers[k].bytes), 3u << 16 | (k + 1));
    EXPECT_EQ(Records(answers[k].bytes), counts[k]);
    ExpectValid(answers[k].bytes);
  }
  std::vector<uint32_t> serverIds;
  for (const auto& a : answers)
    for (int i = 0; i < Records(a.bytes); ++i) serverIds.push_back(GetNetU32(a.bytes.data() + 12 + 24 * i + 20));
  ASSERT_EQ(serverIds.size(), 120u);
  for (uint32_t id : serverIds) {
    Entity* e = gs().FindEntityById(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->props.owner, 1);
  }
  // Another player's request for player 1 is refused.
  sent.clear();
  Dispatch(requests[0].bytes, 2);
  Dispatch(requests[1].bytes, 2);
  EXPECT_TRUE(Sent(KVMSG_CreateNewTube).empty());

  // A peer on which one creation fails (its id stands there already) still makes every other
  // tube centre under the server's id; the requester stops waiting after the last batch.
  TearDown();
  SetUp();
  Session(1, false);
  gs().tube_request_pending = true;
  Entity* squatter = Tank(1, 500, 500);
  ASSERT_NE(squatter, nullptr);
  gs().UnregisterEntityId(squatter->props.id);
  squatter->props.id = serverIds[5];
  gs().RegisterEntityId(serverIds[5], squatter);
  Dispatch(answers[0].bytes, 2);  // not from the server
  EXPECT_TRUE(TubeCentres(1).empty());
  for (uint32_t k = 0; k < 2; ++k) Dispatch(answers[k].bytes, 0);
  EXPECT_TRUE(TubeCentres(1).empty());  // the series is not complete yet
  EXPECT_TRUE(gs().tube_request_pending);
  Dispatch(answers[2].bytes, 0);
  EXPECT_FALSE(gs().tube_request_pending);
  EXPECT_EQ(TubeCentres(1).size(), 119u);
  for (size_t i = 0; i < serverIds.size(); ++i) {
    if (i == 5) continue;
    Entity* e = gs().FindEntityById(serverIds[i]);
    ASSERT_NE(e, nullptr) << i;
    EXPECT_EQ(e->TypeId(), kTypeTubeCenterId);
    EXPECT_EQ(e->props.x, 1000 + 16 * static_cast<int>(i));
  }
}

// A request that the server cannot make at all is still answered, so the client stops waiting.
TEST_F(NetTubes, ARequestThatMakesNothingIsAnsweredWithAnEmptyBatch) {
  Session(0, true);
  theTemplateLists().Clear();
  templates.clear();
  Bytes request(12 + 20, 0);
  request[0] = KVMSG_TubeRequest;
  PutNetU32(request.data() + 4, 1u << 16 | 1u);
  PutNetU16(request.data() + 8, 1);
  request[10] = 1;
  Dispatch(request, 1);
  const auto answers = Sent(KVMSG_CreateNewTube);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(Batch(answers[0].bytes), 1u << 16 | 1u);
  EXPECT_EQ(Records(answers[0].bytes), 0);
  ExpectValid(answers[0].bytes);
}

TEST_F(NetTubes, ParameterBatchesKeepTheWholeWordAndReachEveryPeer) {
  // Single play applies at once.
  EntityCreateParams r;
  r.class_name = "TubeCenter";
  r.owner = 0;
  r.x = 800;
  r.y = 800;
  auto* tube = dynamic_cast<BTubeCenter*>(gs().CreateEntity(r));
  ASSERT_NE(tube, nullptr);
  gs().ChangeTubeParamsDWORD(tube->props.id, 7, 0xF00Fu, 0);
  EXPECT_EQ(tube->GetConnections() & 0xFFFFu, 0xF00Fu);
  gs().SetLastCHParamFlag(0);
  EXPECT_TRUE(sent.empty());
  const uint32_t tubeId = tube->props.id;

  // The server sends 250 changes as 106 + 106 + 38, numbered 1-3 of 3.
  Session(0, true);
  for (int i = 0; i < 249; ++i) gs().ChangeTubeParamsDWORD(0x00000100u + static_cast<uint32_t>(i), 7, 1, -1);
  gs().ChangeTubeParamsDWORD(tubeId, 7, 0xABCDu, -1);
  gs().SetLastCHParamFlag(-1);
  const auto batches = Sent(KVMSG_ParamList);
  ASSERT_EQ(batches.size(), 3u);
  const int counts[3] = {106, 106, 38};
  for (uint32_t k = 0; k < 3; ++k) {
    const Bytes& m = batches[k].bytes;
    EXPECT_EQ(batches[k].destination, CNetDriver::kToOthers);
    EXPECT_EQ(GetNetU16(m.data() + 2), counts[k]);
    EXPECT_EQ(GetNetU32(m.data() + 8), 3u << 16 | (k + 1));
    ExpectValid(m);
  }
  EXPECT_EQ(GetNetU32(batches[2].bytes.data() + 12 + 12 * 37 + 8), 0xABCDu);

  // A client applies them once the series is complete, and only from the server.
  Session(1, false);
  Dispatch(batches[0].bytes, 2);
  Dispatch(batches[1].bytes, 2);
  Dispatch(batches[2].bytes, 2);
  EXPECT_EQ(tube->GetConnections() & 0xFFFFu, 0xF00Fu);
  Dispatch(batches[0].bytes, 0);
  Dispatch(batches[1].bytes, 0);
  EXPECT_EQ(tube->GetConnections() & 0xFFFFu, 0xF00Fu);
  Dispatch(batches[2].bytes, 0);
  EXPECT_EQ(tube->GetConnections() & 0xFFFFu, 0xABCDu);

  // A client's batch goes to the server, which applies it and passes it to the others; a batch
  // that names another player is refused. A client sends no batch for another player's tubes
  // (their own machine does).
  Session(2, false);
  sent.clear();
  gs().ChangeTubeParamsDWORD(tubeId, 7, 0x1234u, 0);
  gs().SetLastCHParamFlag(0);
  EXPECT_TRUE(sent.empty());
  gs().ChangeTubeParamsDWORD(tubeId, 7, 0x1234u, -1);
  gs().SetLastCHParamFlag(-1);
  const auto own = Sent(KVMSG_ParamList);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].destination, CNetDriver::kToServer);
  EXPECT_EQ(own[0].bytes[4], 2);
  Session(0, true);
  sent.clear();
  Bytes other = own[0].bytes;
  other[4] = 1;
  Dispatch(other, 2);
  EXPECT_TRUE(Sent(KVMSG_ParamList).empty());
  Dispatch(own[0].bytes, 2);
  const auto forwarded = Sent(KVMSG_ParamList);
  ASSERT_EQ(forwarded.size(), 1u);  // player 1, the only other connected human
  EXPECT_EQ(forwarded[0].destination, 1);
  EXPECT_EQ(tube->GetConnections() & 0xFFFFu, 0xABCDu);  // player 2's batch names player 0's tube: left alone
}

struct NetCarriers : NetCommands {
  void SetUp() override {
    NetCommands::SetUp();
    templates.front().cargo[1] = 20;
  }
  Entity* Carrier(int owner, int x, int room) {
    Entity* e = Tank(owner, x, 1000);
    e->props.cargo_capacity = room;
    e->props.cargo_free = room;
    return e;
  }
  static bool In(const Entity* carrier, const Entity* unit) {
    return carrier->props.IsInside(static_cast<int>(unit->props.id));
  }
};

TEST_F(NetCarriers, TheServerLoadsForTheOwnerAndTellsEveryPeer) {
  Session(0, true);
  Entity* carrier = Carrier(1, 1000, 40);
  Entity* other = Carrier(1, 1200, 40);
  Entity* unit = Tank(1, 1100, 1000);
  const Bytes enter = Short(KVMSG_GoInside, unit->props.id, carrier->props.id);
  Dispatch(enter, 2);  // not its owner
  EXPECT_FALSE(In(carrier, unit));
  EXPECT_TRUE(Sent(KVMSG_GoInside).empty());
  Dispatch(enter, 1);
  EXPECT_TRUE(In(carrier, unit));
  ASSERT_EQ(Sent(KVMSG_GoInside).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_GoInside)[0].bytes, enter);
  EXPECT_EQ(Sent(KVMSG_GoInside)[0].destination, CNetDriver::kToOthers);

  // A carrier change moves the unit and is sent; the same change again is neither.
  Bytes change(16, 0);
  change[0] = KVMSG_ChangeCarrier;
  PutNetU32(change.data() + 4, unit->props.id);
  PutNetU32(change.data() + 8, other->props.id);
  PutNetU32(change.data() + 12, carrier->props.id);
  Dispatch(change, 3);  // a computer player's unit is steered only by the server itself
  EXPECT_TRUE(In(carrier, unit));
  Dispatch(change, 1);
  EXPECT_TRUE(In(other, unit));
  EXPECT_FALSE(In(carrier, unit));
  ASSERT_EQ(Sent(KVMSG_ChangeCarrier).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_ChangeCarrier)[0].bytes, change);
  Dispatch(change, 1);
  EXPECT_EQ(Sent(KVMSG_ChangeCarrier).size(), 1u);
  // A full carrier takes nothing.
  Entity* full = Carrier(1, 1300, 10);
  PutNetU32(change.data() + 8, full->props.id);
  PutNetU32(change.data() + 12, other->props.id);
  Dispatch(change, 1);
  EXPECT_TRUE(In(other, unit));
  EXPECT_EQ(Sent(KVMSG_ChangeCarrier).size(), 1u);
}

TEST_F(NetCarriers, AClientAsksAndCarriesOutOnlyTheServersAnswer) {
  Session(1, false);
  Entity* carrier = Carrier(1, 1000, 40);
  Entity* other = Carrier(1, 1200, 40);
  Entity* unit = Tank(1, 1100, 1000);
  EXPECT_TRUE(gs().GoInside(unit, carrier->props.id, 1));
  EXPECT_FALSE(In(carrier, unit));
  ASSERT_EQ(Sent(KVMSG_GoInside).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_GoInside)[0].destination, CNetDriver::kToServer);
  // No carrier, or no room in it: nothing is asked.
  EXPECT_FALSE(gs().GoInside(unit, kNoEntityId, 1));
  Entity* full = Carrier(1, 1300, 10);
  EXPECT_FALSE(gs().GoInside(unit, full->props.id, 1));
  EXPECT_EQ(Sent(KVMSG_GoInside).size(), 1u);

  const Bytes enter = Short(KVMSG_GoInside, unit->props.id, carrier->props.id);
  Dispatch(enter, 2);
  EXPECT_FALSE(In(carrier, unit));
  Dispatch(enter, 0);
  EXPECT_TRUE(In(carrier, unit));

  EXPECT_TRUE(gs().ChangeCarrier(unit, other, carrier));
  EXPECT_TRUE(In(carrier, unit));
  ASSERT_EQ(Sent(KVMSG_ChangeCarrier).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_ChangeCarrier)[0].destination, CNetDriver::kToServer);
  Dispatch(Sent(KVMSG_ChangeCarrier)[0].bytes, 0);
  EXPECT_TRUE(In(other, unit));
  EXPECT_FALSE(In(carrier, unit));

  EXPECT_EQ(gs().SendEntityOut(other, unit->props.id), 1);
  const auto out = Sent(KVMSG_SendEntOut);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].destination, CNetDriver::kToServer);
  ASSERT_EQ(out[0].bytes.size(), 32u);
  EXPECT_EQ(GetNetU32(out[0].bytes.data() + 4), unit->props.id);
  EXPECT_EQ(GetNetU32(out[0].bytes.data() + 8), other->props.id);
  EXPECT_TRUE(In(other, unit));
}

TEST_F(NetCarriers, TheMissionsLoadPutsCarriedUnitsInsideOnEveryMachineWithoutAsking) {
  for (const bool server : {true, false}) {
    Session(1, server);
    gs().missionRunning = 0;
    sent.clear();
    Entity* carrier = Carrier(2, 1000, 40);
    Entity* unit = Tank(2, 1100, 1000);
    EXPECT_TRUE(gs().GoInside(unit, carrier->props.id, 0)) << server;
    EXPECT_TRUE(In(carrier, unit)) << server;
    EXPECT_TRUE(sent.empty()) << server;
  }
}

}  // namespace
