// The unit base class: the head of the action buffer (moves with their retries, attacks), its
// lines of the object block, the 3-unit lattice, mesh nodes, panel values, status bar and work
// buffers.
#include <gtest/gtest.h>

#include "gui/GuiServices.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "ai/TAIUnitList.h"
#include "objects/EntityWorldFixture.h"
#include "render/ConstAnim.h"
#include "services/DefFileParser.h"
#include "services/GameRandom.h"
#include "services/LogCapture.h"
#include "units/UnitBase.h"
#include "units/UnitPath.h"
#include "units/UnitWorkBuffers.h"

namespace {

// Records the planning calls; MakePath finds a path only when told to.
struct PlanningUnit : UnitBase {
  // The call is recorded before the answer is chosen, so made also counts the attempts that found
  // no path. Tests read its size as the number of planning tries.
  UnitPath* MakePath(int x, int y, int dir) override {
    made.push_back({x, y, dir});
    return withPath ? new UnitPath : nullptr;
  }
  int StartPathMove(float, UnitPath* path, int enterId) override {
    // A missing path is noted as -99, so a start without one cannot be mistaken for a plain move,
    // which is noted with enter id -1.
    started.push_back(path ? enterId : -99);
    return 0;
  }
  void ComputeMoveRange() override {
    // The base version still runs after the count, so what it sets on the unit stays in force.
    ++ranges;
    UnitBase::ComputeMoveRange();
  }
  struct Call {
    int x, y, dir;
  };
  std::vector<Call> made;
  std::vector<int> started;
  int ranges = 0;
  bool withPath = false;
};

// The action buffer holds ints, so a float coordinate travels as its bit pattern: 200.0f goes in
// as 0x43480000, not as 200. A plain int put there would be read back as a tiny fraction near
// zero.
int Bits(float f) { return std::bit_cast<int>(f); }

class UnitBaseTest : public EntityWorld {
 protected:
  // Callers pass multiples of three (0, 300, 600), so the snap to the lattice leaves the position
  // exact and the distances in the tests are exact too.
  PlanningUnit* Planner(int x, int y) {
    PlanningUnit* u = Make<PlanningUnit>(0, Template(26, 1));
    u->SetPosition(x, y, 0, true, false);
    return u;
  }
  // The unit's own lines of a saved block, parsed back into a fresh unit.
  static void LoadLines(UnitBase* unit, const std::string& lines) {
    // The parser wants a whole object block, so the lines get a header with a made-up type and id.
    // The header's values never reach the unit, because only the commands inside the block are
    // passed to LoadCommand.
    const std::string text = "object2 \"t26\" 0x00000001 {\n" + lines + "}\n";
    DefFileParser parser;
    // The grammar is set before LoadText, which parses the text with it.
    parser.UseSavedObjectGrammar();
    // A failed ASSERT leaves just this helper, not the calling test, so the caller goes on with an
    // unloaded unit and its own checks fail as well.
    ASSERT_EQ(parser.LoadText(text.c_str(), text.size()), 0) << parser.GetErrorText();
    const DefBlock* block = parser.GetBlock(0);
    ASSERT_NE(block, nullptr);
    // Items of the block that are not commands give a null from AsCommand and are skipped.
    for (int i = 0; i < block->GetItemCount(); ++i)
      if (const DefCommand* c = block->GetItem(i)->AsCommand()) unit->LoadCommand(c);
  }
};

TEST_F(UnitBaseTest, ANewUnitIsSelectableAttackableAndOffersMoveAttackGetIn) {
  UnitBase& u = *Make<UnitBase>(0, Template(26, 1));
  EXPECT_TRUE(u.IsSelectable());
  EXPECT_TRUE(u.props.flags & kEntityFlagAttackable);
  EXPECT_EQ(u.tai_last_path_point, -1);
  EXPECT_EQ(u.tai_path_advance, -1);
  ASSERT_NE(u.targets, nullptr);
  u.RegisterCommands();
  u.RegisterCommands();  // the lists start again
  // Two registrations must still give two primary ids and one secondary. If the second call
  // appended to the lists, they would hold four and two.
  EXPECT_EQ(u.props.primary_commands, (std::vector<int>{0x2000040, 0x2000041}));
  EXPECT_EQ(u.props.secondary_commands, (std::vector<int>{0x2000043}));
}

TEST_F(UnitBaseTest, AMoveEntryWithinNineUnitsIsDoneFartherOneIsOrdered) {
  // The limit counts per axis, not along the straight line: (9, -9) is about 12.7 away and is
  // still done, while (10, 0) is only 10 away and is ordered. One axis past nine is enough.
  const struct {
    int dx, dy;
    bool ordered;
  } cases[] = {{9, -9, false}, {-9, 9, false}, {10, 0, true}, {0, -10, true}, {10, 10, true}};
  // Each case gets its own unit, so its records, its buffer and its retry count start from
  // nothing.
  for (const auto& c : cases) {
    PlanningUnit& u = *Planner(300, 600);
    u.withPath = true;
    // Type 0 is a move: x and y as float bits, no target (-1), and 5 as the direction to face on
    // arrival. The -1 comes back below as the enter id given to StartPathMove.
    u.AddAction(0, Bits(300.0f + c.dx), Bits(600.0f + c.dy), -1, 5);
    u.ProcessActions(1.0f);
    if (!c.ordered) {
      // The entry is taken out without planning, which is why made is empty as well.
      EXPECT_EQ(u.action_count, 0) << c.dx << " " << c.dy;
      EXPECT_TRUE(u.made.empty());
      continue;
    }
    // Ordered through the server, which starts the move at once outside a network game; the entry
    // waits until the unit is there.
    ASSERT_EQ(u.made.size(), 1u) << c.dx << " " << c.dy;
    // The planner gets the ordered point itself, not a lattice point: 310 or 590 is no multiple of
    // three and arrives unchanged.
    EXPECT_EQ(u.made[0].x, 300 + c.dx);
    EXPECT_EQ(u.made[0].y, 600 + c.dy);
    EXPECT_EQ(u.made[0].dir, 5);
    EXPECT_EQ(u.ranges, 1);
    EXPECT_EQ(u.started, (std::vector<int>{-1}));
    // Starting the move does not use up the entry. It stays at the head with one try counted, and
    // goes only once a later call finds the unit within nine of the target.
    EXPECT_EQ(u.action_count, 1);
    EXPECT_EQ(u.move_retries, 1);
  }
}

TEST_F(UnitBaseTest, AMoveWithoutPathIsRetried28TimesThenKept) {
  LogCapture log;
  PlanningUnit& u = *Planner(0, 0);
  // The target is 200 away, far beyond nine, and withPath stays false, so each due try plans once
  // and fails.
  u.AddAction(0, Bits(200.0f), Bits(0.0f), -1, 0);
  // The seed is fixed so that the same random numbers can be drawn again below and compared with
  // the waits.
  korv::srand(4242);
  std::vector<float> waits;
  float now = 5.0f;
  for (int i = 0; i < 28; ++i) {
    u.ProcessActions(now);
    ASSERT_EQ(u.made.size(), size_t(i + 1));
    // A failed try sets the next retry time; the difference to now is the wait that was drawn for
    // it.
    waits.push_back(u.move_retry_time - now);
    // Nothing until the retry time.
    u.ProcessActions(u.move_retry_time - 0.01f);
    // The shortest wait is 0.8, so 0.01 before the retry time is still later than the last try.
    // The call comes too early, and made must not grow.
    ASSERT_EQ(u.made.size(), size_t(i + 1));
    // The next call comes exactly at the retry time, which already counts as due.
    now = u.move_retry_time;
  }
  // With the same seed the numbers repeat, one for each wait: a remainder of 0 gives 0.8 s, 37
  // gives 1.17 s and 99 gives 1.79 s. An additional draw anywhere in the retry code would shift
  // the sequence and fail here.
  korv::srand(4242);
  for (float w : waits) {
    // The small tolerance covers the rounding of the float subtraction that produced the wait.
    EXPECT_GE(w, 0.8f - 1e-4f);
    EXPECT_LE(w, 1.79f + 1e-4f);
    EXPECT_NEAR(w, static_cast<float>(korv::rand() % 100) * 0.01f + 0.8f, 1e-3f);
  }
  // No further orders, but the entry stays.
  for (int i = 0; i < 5; ++i) {
    u.ProcessActions(now);
    now = u.move_retry_time;
  }
  // Five more calls at their retry times plan nothing: the count stops at 28, and the entry still
  // fills the head of the buffer.
  EXPECT_EQ(u.made.size(), 28u);
  EXPECT_EQ(u.action_count, 1);
  EXPECT_TRUE(u.started.empty());
  // The server never got a path, so it has nothing to report.
  EXPECT_EQ(log.Count("Path not found"), 0);
  // A failed move of the local player's unit redraws the panel's order buttons; another's does not.
  const int local = thePlayerTable().local_player;
  for (const bool own : {false, true}) {
    // An owner one off from the local player makes the unit a stranger's in the first round; in
    // the second round it is the local player's own.
    thePlayerTable().local_player = own ? u.props.owner : u.props.owner + 1;
    theHud().refreshRequest = false;
    // A null path given to the server is how a failed move arrives there.
    theGameServer().OrderMove(&u, nullptr, -1);
    EXPECT_EQ(theHud().refreshRequest, own);
  }
  // The player table is shared, so the old local player is put back.
  thePlayerTable().local_player = local;
  // Both orders failed and both were logged, the stranger's included. Only the redraw depends on
  // the owner.
  EXPECT_EQ(log.Count("\nPath not found\n"), 2);
}

TEST_F(UnitBaseTest, AnAttackEntryNeedsTheAttackCostsAndIsDroppedEitherWay) {
  Entity* enemy = Make(1, Template(26, 1));
  // The first case has exactly the costs, 40 and 25, and that is enough. The others fail on one
  // thing each: one action point short, one energy short, or a target that is not there.
  const struct {
    int ap, energy;
    bool targetAlive, ordered;
  } cases[] = {{40, 25, true, true}, {39, 25, true, false}, {40, 24, true, false}, {40, 25, false, false}};
  for (const auto& c : cases) {
    UnitBase& u = *Make<UnitBase>(0, Template(26, 1));
    u.props.ap_per_attack = 40;
    u.props.energy_per_attack = 25;
    u.props.ap = c.ap;
    u.props.energy = c.energy;
    // No unit of player 1 with number 999 was made here, so this id leads to no object, as with a
    // target that died after the order.
    const uint32_t target = c.targetAlive ? enemy->props.id : MakeEntityId(1, 999);
    u.AddAction(1, 0, 0, static_cast<int>(target), 0);
    // The second entry shows how much one call consumes: two entries go in, and one is left
    // whether or not the attack was ordered.
    u.AddAction(0, Bits(0.0f), Bits(0.0f), -1, 0);
    // Clearing the trace keeps the orders of earlier cases out of the count below.
    CallTraceClear();
    u.ProcessActions(1.0f);
    EXPECT_EQ(Trace("GameServer::OrderAttack").size(), c.ordered ? 1u : 0u) << c.ap << " " << c.energy;
    EXPECT_EQ(u.action_count, 1);
    // A busy unit leaves its buffer alone.
    u.props.flags |= kEntityFlagUnitIsActive;
    // The head is now the move. While the active flag is set the call returns with the entry
    // untouched, so the count stays at 1.
    u.ProcessActions(2.0f);
    EXPECT_EQ(u.action_count, 1);
  }
}

TEST_F(UnitBaseTest, SavedLinesKeepTheExperienceFraction) {
  UnitBase& u = *Make<UnitBase>(0, Template(26, 1));
  u.props.level = 3;
  u.props.experience = 7.9f;
  u.props.energy = 120;
  u.props.ap = 45;
  // The members follow the saved line: x, height, y, shots. The second number is the height and
  // the third the map's y.
  u.target_pos = {10.5f, -2.25f, 300.0f, 4};
  u.props.ai_order = 2;
  std::string text;
  u.Save(&text);
  // The state line holds energy and then action points in hex: 120 is 0x78 and 45 is 0x2d. The
  // search below is for one unbroken string, so the order of the lines and the number formats are
  // fixed as well.
  const char* unitLines =
      "\tlevel 3;\n\texperience 7.900000;\n\tcurrent_state 0x00000078 0x0000002d;\n"
      "\ttarget_pos 10.500000 -2.250000 300.000000 0x00000004;\n\tai_order \"Defense\";\n";
  ASSERT_NE(text.find(unitLines), std::string::npos) << text;

  UnitBase& back = *Make<UnitBase>(0, Template(26, 1));
  // The lines go into a second, fresh unit, so a value that was not read back shows up as a
  // difference.
  LoadLines(&back, unitLines);
  EXPECT_FLOAT_EQ(back.props.experience, 7.9f);
  EXPECT_EQ(back.props.energy, 120);
  EXPECT_EQ(back.props.ap, 45);
  EXPECT_FLOAT_EQ(back.target_pos.x, 10.5f);
  EXPECT_FLOAT_EQ(back.target_pos.height, -2.25f);
  EXPECT_FLOAT_EQ(back.target_pos.y, 300.0f);
  EXPECT_EQ(back.target_pos.shots, 4);
  // Files of older versions wrote a whole number.
  LoadLines(&back, "\texperience 7;\n");
  EXPECT_FLOAT_EQ(back.props.experience, 7.0f);

  // Orders 6 and 7 are not written at all, so a file never carries a line for them.
  for (int order : {6, 7}) {
    u.props.ai_order = order;
    text.clear();
    u.Save(&text);
    EXPECT_EQ(text.find("ai_order"), std::string::npos) << order;
  }
  // A null text must be accepted. There is nothing to compare; the call only has to return.
  u.Save(nullptr);
}

TEST_F(UnitBaseTest, ThePositionSnapsTowardZeroOnTheThreeUnitLattice) {
  // Cutting toward zero makes 10 into 9 and -10 into -9, where rounding down would give -12. Both
  // -2 and 2 end at 0. The value 65535 is 3 * 21845 and so stays as it is.
  const struct {
    int x, y, ax, ay;
  } cases[] = {{10, -10, 9, -9}, {3, 5, 3, 3}, {-2, 2, 0, 0}, {-65535, 65535, -65535, 65535}};
  for (const auto& c : cases) {
    UnitBase& u = *Make<UnitBase>(0, Template(26, 1));
    u.SetPosition(c.x, c.y, 7, true, false);
    EXPECT_EQ(u.props.x, c.ax) << c.x;
    EXPECT_EQ(u.props.y, c.ay) << c.y;
    // Only x and y snap; the height of 7 is kept.
    EXPECT_EQ(u.props.height, 7);
    EXPECT_FLOAT_EQ(u.props.anim_position.x, float(c.ax));
    // The drawing position has its height in the middle, so the map's y is compared with its z.
    EXPECT_FLOAT_EQ(u.props.anim_position.z, float(c.ay));
  }
  // The cargo is drawn at the point given and snaps on its own; without the drawing flag, and for
  // the builder drone, the drawing position stays.
  UnitBase& carrier = *Make<UnitBase>(0, Template(26, 1));
  UnitBase& inside = *Make<UnitBase>(0, Template(26, 1));
  UnitBase& drone = *Make<UnitBase>(0, Template(10, 1));
  // The cargo is set directly, as only the pointer is needed for the carrier to pass its position
  // on.
  carrier.props.cargo.push_back(&inside);
  // The first flag is the drawing flag. With it off the carrier's own position still moves to 99,
  // while its drawing position stays at 0.
  carrier.SetPosition(100, 200, 7, false, false);
  EXPECT_EQ(carrier.props.x, 99);
  EXPECT_FLOAT_EQ(carrier.props.anim_position.x, 0.0f);
  // The passenger is drawn at the raw 100 and 200, but its own y snaps to 198, which is 66 * 3.
  EXPECT_FLOAT_EQ(inside.props.anim_position.x, 100.0f);
  EXPECT_FLOAT_EQ(inside.props.anim_position.z, 200.0f);
  EXPECT_EQ(inside.props.y, 198);
  // The drawing flag is on here, yet the drone's drawing position does not follow; only its
  // position on the lattice does.
  drone.SetPosition(100, 200, 7, true, false);
  EXPECT_EQ(drone.props.x, 99);
  EXPECT_FLOAT_EQ(drone.props.anim_position.x, 0.0f);
}

TEST_F(UnitBaseTest, SmokeNodesAreCollectedByPrefix) {
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(1));
  // Nodes are numbered in the order they are added, body being 0. The two spellings of the move
  // prefix show that case does not matter, and "_MoveSmok", one letter short, must end up in no
  // list.
  for (const char* name : {"body", "_MoveSmoke01", "_movesmoke", "_StartSmoke2", "_smoke01", "_MoveSmok"})
    anim->add_node(name, ANIM_NODE_EMPTY, nullptr);
  anim->finish();
  UnitBase& u = *Make<UnitBase>(0, Template(26, 1));
  u.props.mesh = anim.get();
  // The lists are filled while the model is set up, so the mesh has to be in place and finished
  // before this call.
  EXPECT_EQ(u.InitModel(), 0);
  EXPECT_EQ(u.move_smoke_nodes, (std::vector<int>{1, 2}));
  EXPECT_EQ(u.start_smoke_nodes, (std::vector<int>{3}));
  EXPECT_EQ(u.smoke_nodes, (std::vector<int>{4}));  // the root's own

  std::unique_ptr<ConstAnim> plain(ConstAnim::create(1));
  plain->add_node("body", ANIM_NODE_EMPTY, nullptr);
  plain->finish();
  u.props.mesh = plain.get();
  u.BindMeshNodes();
  EXPECT_TRUE(u.move_smoke_nodes.empty());
  // The capacity is checked as well as the size, because clear() alone would keep the storage; the
  // lists have to give their memory back.
  EXPECT_EQ(u.move_smoke_nodes.capacity(), 0u);
  EXPECT_TRUE(u.start_smoke_nodes.empty());
  // The meshes belong to this test and go at its end, so the unit must not keep a pointer to one.
  u.props.mesh = nullptr;
}

TEST_F(UnitBaseTest, TheStatusBarShowsTheLocalPlayersActionPoints) {
  // The bar needs the local player as owner and a turn allowance above zero. The allowance is the
  // divisor, so without one there is no fraction to show.
  const struct {
    int owner, apTurn;
    bool shown;
  } cases[] = {{0, 80, true}, {0, 0, false}, {1, 80, false}};
  for (const auto& c : cases) {
    UnitBase& u = *Make<UnitBase>(c.owner, Template(26, 1));
    u.props.owner = c.owner;
    u.props.ap_per_turn = c.apTurn;
    u.props.ap = 20;
    // Both outputs start with values the bar would not give, so an output left unwritten is
    // noticed.
    float value = -1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    ASSERT_EQ(u.GetStatusBar(&value, &colour), c.shown) << c.owner << " " << c.apTurn;
    if (!c.shown) continue;
    // 20 points out of 80 a turn fill a quarter of the bar.
    EXPECT_FLOAT_EQ(value, 0.25f);
    // The colour is compared byte by byte as it lies in memory, which pins the order of its parts.
    uint8_t bytes[4];
    std::memcpy(bytes, &colour, 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x40, 0x20, 0x20, 0x00}));
  }
}

TEST_F(UnitBaseTest, ThePanelOfThisUnitGetsAttackAndArmourValues) {
  UnitBase& u = *Make<UnitBase>(0, Template(26, 1));
  UnitBase& other = *Make<UnitBase>(0, Template(26, 1));
  for (int i = 0; i < 6; ++i) u.props.attack[i] = 10 + i;
  u.props.armor_base = 150;
  u.props.armor_front = 100;
  u.props.armor_side = 80;
  u.props.armor_back = 61;
  u.props.armor_top = 0;
  // The panel belongs to the other unit at first, so the update must leave it alone and value 13
  // is still 0.
  GuiUnitSidebar panel(0, GuiRect{0, 0, 0, 0}, &other);
  theHud().objectPanel = &panel;
  u.UpdateInfoPanel();
  EXPECT_EQ(panel.GetInfoValue(13), 0);
  panel.owner = &u;
  u.UpdateInfoPanel();
  std::vector<int> values;
  for (int n = 13; n <= 22; ++n) values.push_back(panel.GetInfoValue(n));
  // Values 13 to 18 are the six attacks. The last four are the front, side, back and top armour as
  // percentages of the base of 150: 100% gives 150, 80% gives 120, 61% gives 91.5 cut to 91, and
  // 0% gives 0.
  EXPECT_EQ(values, (std::vector<int>{10, 11, 12, 13, 14, 15, 150, 120, 91, 0}));
  // The panel lives on this function's stack, so the HUD has to let go of it before the function
  // returns.
  theHud().objectPanel = nullptr;
}

TEST_F(UnitBaseTest, UnitsOfAPlayerShareItsBuffersAndThePlanningSetIsShared) {
  PlayerRecord& rec = thePlayerTable().records[0];
  rec.AllocAIBuffers();
  UnitBase& a = *Make<UnitBase>(0, Template(26, 1));
  UnitBase& b = *Make<UnitBase>(0, Template(26, 1));
  // Binding allocates nothing; both units just take the addresses held in their owner's record, so
  // what one writes into the range map the other sees.
  a.BindPlayerWorkBuffers();
  b.BindPlayerWorkBuffers();
  EXPECT_EQ(a.range_map, rec.range_map());
  EXPECT_EQ(b.range_map, a.range_map);
  EXPECT_EQ(a.footprint_mask, rec.ai_buffers[0]);
  EXPECT_EQ(a.range_bytes, rec.ai_buffers[2]);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a.range_map), rec.ai_buffers[1]);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a.place_grid), rec.ai_buffers[3]);
  // The last record of each buffer ends at the buffer's end.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a.range_map + kRangeMapCells), rec.ai_buffers[1] + PlayerRecord::kAIBufferSizes[1]);
  // The unit walks the raw bytes as records, so count and record size together must fill the
  // buffer exactly. If a record grew without the buffer size following, its last entries would lie
  // outside.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a.place_grid + 400), rec.ai_buffers[3] + PlayerRecord::kAIBufferSizes[3]);

  // Only a changes over to the planning set; b keeps the player's buffers, which the comparison of
  // the two range maps shows.
  a.BindSharedWorkBuffers();
  const UnitWorkBuffers& shared = theSharedWorkBuffers();
  EXPECT_EQ(a.range_map, shared.range_map);
  EXPECT_EQ(a.place_grid, shared.place_grid);
  EXPECT_NE(a.range_map, b.range_map);
  a.range_map[kRangeMapCells - 1].terrain = 0x42;  // the whole map is there to write
  a.BindPlayerWorkBuffers();
  EXPECT_EQ(a.range_map, rec.range_map());
  rec.FreeAIBuffers();
  // Binding again after the buffers are freed brings in the null from the record. A pointer kept
  // from before would lead into freed memory.
  a.BindPlayerWorkBuffers();
  EXPECT_EQ(a.range_map, nullptr);

  // The base class plans nothing: it may turn every way and reaches nowhere.
  a.ComputeMoveRange();
  // 15 has the four lowest bits set, one for each way the unit may turn.
  EXPECT_EQ(a.props.turn_mask, 15);
  EXPECT_EQ(a.GetReachInfo(10, 10), nullptr);
  EXPECT_EQ(a.GetArrivalDir(10, 10), 200);
  EXPECT_EQ(a.MakePath(10, 10, 0), nullptr);
}

}  // namespace
