// Orders from the game view on the demo isle: what a left click becomes with the selection, the
// pick and the grid's displays as they stand, the single move with a chosen arrival direction,
// and a group move whose waypoints are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "ai/TAIUnitList.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/CallTrace.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "scenario/UserPaths.h"
#include "screens/GameView.h"
#include "support/EntityLists.h"
#include "support/LogCapture.h"
#include "terrain/Grid.h"
#include "units/GroupOrder.h"
#include "units/GroupOrderQueue.h"
#include "units/TurretTypes.h"
#include "units/UnitBase.h"

namespace {

// The demo tank with a click answer that a case may force, and its target actions recorded.
class ProbeTank : public UnitNashorn {
 public:
  // A negative forcedAnswer, the default, leaves the answer to the real tank; zero and above
  // replace it, so an answer of 0 can be forced as well.
  int GetTargetAction(Entity* target) override {
    return forcedAnswer >= 0 ? forcedAnswer : UnitNashorn::GetTargetAction(target);
  }
  // The base class is not called, so an order given to this tank ends as an entry in the list. A
  // null target is recorded too, which tells an action on nothing from no action.
  void ExecuteTargetAction(Entity* target) override { executed.push_back(target); }
  int forcedAnswer = -1;
  std::vector<Entity*> executed;
};

// A bare entity that reports itself as a building and records its target actions. Its test row
// makes it as a local variable, so the selection must let go of it before the row ends.
class ProbeBuilding : public Entity {
 public:
  bool IsBuilding() const override { return true; }
  void ExecuteTargetAction(Entity* target) override { executed.push_back(target); }
  std::vector<Entity*> executed;
};

// Reads back a float stored as raw bits in an int field of an action record. Copying the bytes
// keeps the bit pattern, where a cast would convert the number: 0x3F800000 gives 1.0, not
// 1065353216.
float Float(int bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Counts the trace lines that begin with the prefix. With a start position of 0, rfind can match
// only at the beginning of the line, so a mention further along does not count.
int Traced(const char* prefix) {
  int n = 0;
  for (const std::string& l : CallTraceLog()) n += l.rfind(prefix, 0) == 0;
  return n;
}

class ViewOrders : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    // The class name is bound to a factory for ProbeTank, which is what lets Tank() cast the
    // placed demo tank to the probe.
    if (!SetUpWithDemoClasses([] { RegisterObjectClass("UnitNashorn", []() -> Entity* { return new ProbeTank; }); }))
      return;
    theGameStateStruct().turnWord = 0;
    // The clock stands still at a known time, so the rows can set a unit's last move end relative
    // to it.
    theFrameClock().gameTime = now;
    CallTraceEnable(true);
    // Entries left by the scene's set-up would otherwise be counted by Traced().
    CallTraceClear();
  }
  // The queued orders, the pick and the selection refer to entities by pointer, so they are
  // emptied before the base class takes the scene down. They are globals that outlive the fixture,
  // and the next test needs them at their defaults.
  void TearDown() override {
    CallTraceEnable(false);
    DeleteQueuedOrders(theAutoMoveOrders());
    DeleteQueuedOrders(theLocalGroupOrders());
    theFrameRequests() = FrameRequests();
    thePickResults() = PickResults();
    ClearSelectionChain();
    theViewInput() = ViewInput();
    theUserPaths().Clear();
    IsleScene::TearDown();
    theGameStateStruct() = GameStateStruct();
  }
  // Returns null after a recorded failure; ASSERT_NE cannot be used here because it needs a
  // function returning void.
  ProbeTank* Tank(int player, int x, int y) {
    auto* t = dynamic_cast<ProbeTank*>(PlaceOnIsle("demo_tank", player, x, y, 0));
    EXPECT_NE(t, nullptr);
    if (!t) return nullptr;
    t->BindPlayerWorkBuffers();
    // Plenty of points at a cost of 1 per move keep the short moves of these tests affordable, so
    // a missing order comes from the click's rules and not from an empty tank.
    t->props.ap_per_turn = t->props.ap = 1000;
    t->props.ap_per_move = 1;
    t->props.energy = t->props.energy_max = 2000;
    t->props.energy_per_move = 1;
    return t;
  }
  // The first entity becomes the selected one and the others hang behind it: {a, b, c} gives a to
  // b to c. The chain must not be empty, and the last entity's link is left as it was.
  static void Select(const std::vector<Entity*>& chain) {
    theViewInput().SelectedEntity = chain.front();
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->next_selected = chain[i + 1];
  }
  // Sets only the ground point, at height 0; the hover and target entities stay as the row left
  // them.
  static void Ground(float x, float z) {
    PickResults& pick = thePickResults();
    pick.CursorGround = Vec3{x, 0.0f, z};
    pick.CursorGroundValid = true;
  }
  // The unit's move range, computed into the shared work buffers as a selection does, shown with
  // the cursor inside it as the frame driver leaves it.
  void ShowRange(UnitBase* u) {
    // The range goes into whichever buffers are bound, so the shared ones are bound for the
    // computation and the player's own are put back before the click.
    u->BindSharedWorkBuffers();
    u->ComputeMoveRange();
    u->BindPlayerWorkBuffers();
    grid->place_range_overlay(u);
    grid->marker_flags |= kGridMarkerPreview;
  }
  // Counts the move markers in the neutral player's entity list. Entities without a template are
  // passed over before the name is read.
  static int Markers() {
    int n = 0;
    for (Entity* e = thePlayerTable().records[kNeutralPlayer].first_entity; e; e = e->next)
      n += e->tmpl && e->tmpl->name == "move_target";
    return n;
  }
  float now = 3000.0f;
};

// Each row sets the scene up, clicks once without a chosen direction and checks what came of it.
TEST_F(ViewOrders, LeftClickResolution) {
  const int x = IsleX(64), y = IsleY(64);
  struct Row {
    const char* what;
    std::function<void()> check;
  };
  const Row rows[] = {
      {"no selection: the click selects the own tank under the cursor",
       [&] {
         ProbeTank* own = Tank(0, x, y);
         thePickResults().HoverEntity = thePickResults().TargetEntity = own;
         ResolveLeftClick(false);
         EXPECT_EQ(theViewInput().SelectedEntity, own);
       }},
      {"not the alliance's turn, a building: it gets its target action",
       [&] {
         ProbeTank* enemy = Tank(1, x, y + 60);
         ProbeBuilding building;
         building.props.owner = 0;
         Select({&building});
         thePickResults().TargetEntity = thePickResults().HoverEntity = enemy;
         // With any value but the 0 from SetUp, this row and the next play outside the alliance's
         // turn.
         theGameStateStruct().turnWord = 1;
         ResolveLeftClick(false);
         EXPECT_EQ(building.executed, std::vector<Entity*>{enemy});
         // The building is destroyed when this lambda returns, before the loop's own clean-up, so
         // the chain has to drop it here.
         ClearSelectionChain();
       }},
      {"not the alliance's turn, a unit: nothing selected, no order",
       [&] {
         ProbeTank* own = Tank(0, x, y);
         ProbeTank* enemy = Tank(1, x, y + 60);
         Select({own});
         thePickResults().TargetEntity = thePickResults().HoverEntity = enemy;
         // The click has both an enemy and valid ground under it, so the row rules out an attack
         // as well as a move.
         Ground(float(x), float(y + 60));
         theGameStateStruct().turnWord = 1;
         ResolveLeftClick(false);
         EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
         EXPECT_TRUE(own->executed.empty());
         EXPECT_EQ(theAutoMoveOrders().GetCount(), 0);
         EXPECT_EQ(Traced("GameServer::OrderMove"), 0);
       }},
      {"the direction marker: a toggle row is chosen, then unchosen; no order",
       [&] {
         ProbeTank* own = Tank(0, x, y);
         Select({own});
         grid->show_rose(float(x + 30), float(y));
         // Replaces two five-bit fields and keeps the other bits: 9 goes into bits 8 to 12, 16
         // into bits 13 to 17. The click turns the upper field from 16 to 7 and the second click
         // turns it back, so 16 means no row is chosen.
         grid->rose_flags = (grid->rose_flags & ~(31u << 8) & ~(31u << 13)) | 9u << 8 | 16u << 13;
         ResolveLeftClick(false);
         EXPECT_FALSE(grid->rose_flags & Grid::kRoseShown);
         EXPECT_EQ((grid->rose_flags >> 13) & 31, 7u);
         // The first click hid the marker, so it must be shown again for the second one to land on
         // it.
         grid->show_rose(float(x + 30), float(y));
         ResolveLeftClick(false);
         EXPECT_EQ((grid->rose_flags >> 13) & 31, 16u);
         EXPECT_TRUE(own->executed.empty());
         EXPECT_EQ(Traced("GameServer::OrderMove"), 0);
       }},
      {"a target: the selection's target action on it",
       [&] {
         ProbeTank* own = Tank(0, x, y);
         ProbeTank* enemy = Tank(1, x, y + 60);
         Select({own});
         thePickResults().TargetEntity = enemy;
         ResolveLeftClick(false);
         EXPECT_EQ(own->executed, std::vector<Entity*>{enemy});
       }},
      {"an answer other than move: the target action on nothing",
       [&] {
         ProbeTank* own = Tank(0, x, y);
         own->forcedAnswer = 5;
         Select({own});
         Ground(float(x + 40), float(y));
         ResolveLeftClick(false);
         // One null entry, not an empty list: the action ran once, without a target.
         EXPECT_EQ(own->executed, std::vector<Entity*>{nullptr});
         EXPECT_EQ(Markers(), 0);
       }},
      {"inside the range within 1.0 s of the last move's end: dropped",
       [&] {
         ProbeTank* own = Tank(0, x, y);
         Select({own});
         ShowRange(own);
         // The gap is exactly 1.0 s and the click is still dropped, so the limit itself belongs to
         // the waiting time; the next row's 1.5 s lies past it.
         own->move_end_time = now - 1.0f;
         theViewInput().pressPoint[0] = float(x + 40), theViewInput().pressPoint[1] = float(y);
         Ground(float(x + 40), float(y));
         ResolveLeftClick(false);
         EXPECT_EQ(Traced("GameServer::OrderMove"), 0);
         EXPECT_EQ(Markers(), 0);
         EXPECT_EQ(own->action_count, 0);
         EXPECT_TRUE(grid->range_overlay_on());
       }},
      {"inside the range later: the unit moves to the point, marker and log line",
       [&] {
         LogCapture log;
         ProbeTank* own = Tank(0, x, y);
         Select({own});
         ShowRange(own);
         own->move_end_time = now - 1.5f;
         theViewInput().pressPoint[0] = float(x + 40), theViewInput().pressPoint[1] = float(y + 1);
         Ground(float(x + 40), float(y + 1));
         ResolveLeftClick(false);
         EXPECT_EQ(Traced("GameServer::OrderMove"), 1);
         EXPECT_EQ(Markers(), 1);
         EXPECT_FALSE(grid->range_overlay_on());
         // Guards the reads of actions[0]. A failed ASSERT leaves only this lambda, so the loop
         // still cleans up. The expected x below is cut down to a multiple of 3 by integer
         // division: 100 would become 33 * 3 = 99.
         ASSERT_EQ(own->action_count, 1);
         // The demo tank's placement step is 3.
         EXPECT_EQ(Float(own->actions[0][1]), float((x + 40) / 3 * 3));
         EXPECT_NE(log.Text().find("Creating path to ("), std::string::npos) << log.Text();
       }},
      {"three units on open ground: one group order, one marker, out of their user paths",
       [&] {
         std::vector<Entity*> chain = {Tank(0, x, y), Tank(0, x + 40, y), Tank(0, x, y + 40)};
         auto* list = new TAIUnitList(TAIUnitList::kWithValues);
         for (Entity* e : chain) {
           list->AddWithValue(e, 1);
           // Set by hand so that the check after the click can fail; a flag that was never set
           // would pass unnoticed.
           e->props.flags |= kEntityFlagInGroupOrder;
         }
         // The order takes the list and the queue takes the order; the pointer is kept to ask
         // about its members after the click.
         auto* path = new GroupOrder(list, 7);
         theLocalGroupOrders().Push(path);
         Select(chain);
         Ground(float(x + 200), float(y + 20));
         ResolveLeftClick(false);
         EXPECT_EQ(theAutoMoveOrders().GetCount(), 1);
         EXPECT_TRUE(theFrameRequests().autoMove);
         EXPECT_EQ(Markers(), 1);
         for (Entity* e : chain) {
           EXPECT_FALSE(path->IsActiveMember(e));
           EXPECT_FALSE(e->props.flags & kEntityFlagInGroupOrder);
         }
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.check();
    // The next row starts from a clean view and an empty world.
    DeleteQueuedOrders(theAutoMoveOrders());
    DeleteQueuedOrders(theLocalGroupOrders());
    theFrameRequests() = FrameRequests();
    thePickResults() = PickResults();
    ClearSelectionChain();
    theViewInput() = ViewInput();
    grid->hide_range_overlay();
    grid->marker_flags = 0;
    grid->hide_rose();
    theGameStateStruct().turnWord = 0;
    // The entities go after the orders, pick, selection and range display that refer to them, and
    // the trace is cleared last so that nothing logged by the clean-up counts in the next row.
    testsupport::DeleteAllEntities();
    CallTraceClear();
  }
}

// A press inside the range held and dragged for a direction: the unit goes to the pressed point,
// not to where the button came up, and arrives facing the dragged direction.
TEST_F(ViewOrders, ChosenDirectionMovesToThePressedPoint) {
  const int x = IsleX(64), y = IsleY(64);
  ProbeTank* own = Tank(0, x, y);
  ASSERT_NE(own, nullptr);
  Select({own});
  ShowRange(own);
  const int px = x + 36, py = y - 30;
  // ShowRange left the player's buffers bound while the computed range lies in the shared ones, so
  // these are bound again for the look-up.
  own->BindSharedWorkBuffers();
  ReachInfo* reach = own->GetReachInfo(px, py);
  own->BindPlayerWorkBuffers();
  ASSERT_NE(reach, nullptr);
  // Finds the lowest direction the tank can arrive in: a mask of binary 10100 gives 2. An empty
  // mask ends at 8 and fails the check below.
  int dir = 0;
  while (dir < 8 && !(reach->dir_mask & (1u << dir))) ++dir;
  // The caller owns the reach record, and only the direction is needed from here on.
  delete reach;
  ASSERT_LT(dir, 8);
  ViewInput& in = theViewInput();
  // The fraction puts the press between whole units; the order must still name px and py, so it is
  // dropped and not rounded up.
  in.pressPoint[0] = float(px) + 0.7f, in.pressPoint[1] = float(py) + 0.7f;
  // The shift binds before the OR, so the marks become 0x780 and leave the low three bits to the
  // direction: direction 2 gives 0x782, and its low three bits read 2 again.
  in.arrivalDirection = dir | 0xF0 << 3;  // the marks of the unreachable directions are not the direction
  Ground(float(x - 50), float(y + 50));  // where the button came up
  ResolveLeftClick(true);
  EXPECT_EQ(Traced("GameServer::OrderMove"), 1);
  ASSERT_EQ(own->action_count, 1);
  EXPECT_EQ(Float(own->actions[0][1]), float(px));
  EXPECT_EQ(Float(own->actions[0][2]), float(py));
  EXPECT_EQ(own->actions[0][3], -1);
  // The direction is stored as a plain int, unlike the two coordinates before it, which hold float
  // bits.
  EXPECT_EQ(own->actions[0][4], dir);
  EXPECT_EQ(Markers(), 1);
}

// Waypoints no route reaches: nothing is queued and the order and its list are gone (the
// sanitizer build checks that nothing leaked), but the pending flag is set all the same.
TEST_F(ViewOrders, RefusedGroupMoveLeavesNothingBehind) {
  const int x = IsleX(64), y = IsleY(64);
  std::vector<Entity*> chain = {Tank(0, x, y), Tank(0, x + 40, y)};
  Select(chain);
  // World order x, height, z: the map's y goes into the third element.
  const float far[3] = {float(x + 40000), 0.0f, float(y + 40000)};
  EXPECT_EQ(OrderSelectionMove(far, false), 0);
  EXPECT_EQ(theAutoMoveOrders().GetCount(), 0);
  EXPECT_TRUE(theFrameRequests().autoMove);
}

}  // namespace
