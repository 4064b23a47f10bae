// The root object: construction, ids, destruction, the per-frame root update and names.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/TAIGroup.h"
#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/GameConstants.h"

namespace {

// The player table, the view, the HUD, the network flag and the call log outlive a single test.
// Setup therefore puts them into a known state, and teardown switches tracing off and resets the
// view and the network flag for whatever runs next.
class EntityRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    thePlayerTable().Create();
    // Resetting each record restarts its id counter; the id test below relies on an untouched
    // player's next_entity_id being 1.
    for (int i = 0; i < thePlayerTable().count; ++i) thePlayerTable().records[i].Reset();
    theGameView() = GameView();
    theHud().ForgetAll();
    theGameServer().NetworkGameActive = false;
    CallTraceEnable(true);
    CallTraceClear();
  }
  void TearDown() override {
    CallTraceEnable(false);
    theGameView() = GameView();
    theGameServer().NetworkGameActive = false;
  }
  static std::vector<std::string> Trace(const char* prefix) {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // plain prefix test. The matching lines keep their logged order.
    for (const std::string& line : CallTraceLog())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
};

TEST_F(EntityRoot, ConstructedEntityHasItsStartValues) {
  Entity e;
  const EntityProps& p = e.props;
  struct Check {
    const char* what;
    double value, expected;
  } checks[] = {
      {"flags", double(p.flags), double(0x10u | 0x100u | 0x1000u | 0x100000u | 0x10000000u)},
      {"selectable", e.IsSelectable() ? 1.0 : 0.0, 0},
      {"transp_id", double(p.transp_id), -1},
      {"creation_target", double(p.creation_target), -1},
      {"destruction_time", double(p.destruction_time), -1},
      {"is_dead", double(p.is_dead), 0},
      {"alive", double(p.alive), 1},
      {"ai_order", double(p.ai_order), 0},
      {"ai_group_bits", double(p.ai_group_bits), 0},
      {"service_energy", double(p.service_energy), double(Max_MaitenancePerTurn)},
      {"sight_half_angle", double(p.sight_half_angle), double(3.14159265f / 3.0f)},
      {"sight_cos", double(p.sight_cos), 0.5},
      {"prev_time", double(e.prev_time), -1},
      {"unloading_id", double(e.unloading_id), -1},
      {"move_end_time", double(e.move_end_time), -1},
      {"panel_carrier_id", double(e.panel_carrier_id), -1},
      {"action_count", double(e.action_count), 0},
      {"sending_out", double(e.sending_out), 0},
      {"seen_list values", p.seen_list->HasValues() ? 1.0 : 0.0, 1},
      {"heard_list values", p.heard_list->HasValues() ? 1.0 : 0.0, 1},
      {"exposure_list values", p.exposure_list->HasValues() ? 1.0 : 0.0, 1},
      {"attackable_list values", p.attackable_list->HasValues() ? 1.0 : 0.0, 0},
      {"transporter_list values", p.transporter_list->HasValues() ? 1.0 : 0.0, 0},
      {"orientation w", double(p.orientation.w), 1},
  };
  // The tolerance is a few steps of a double, far finer than one step of a float, so a float field
  // must hold exactly the expected float. A sight_cos that is merely close to 0.5 would fail.
  for (const Check& c : checks) EXPECT_DOUBLE_EQ(c.value, c.expected) << c.what;
  EXPECT_EQ(e.tmpl, nullptr);
  EXPECT_EQ(e.renderer, nullptr);
  EXPECT_EQ(e.next, nullptr);
}

// An id holds the owner in its top four bits and a running number in the low 28, so number 5 of
// player 3 is 0x30000005. The calls share one counter, so their order matters.
TEST_F(EntityRoot, IdsCarryTheOwnerAndRaiseTheCounterPastHandedIds) {
  PlayerRecord& rec = thePlayerTable().records[3];
  rec.next_entity_id = 5;
  const uint32_t first = TakeEntityId(3, kNoEntityId);
  EXPECT_EQ(first >> 28, 3u);
  EXPECT_EQ(first & 0x0FFFFFFFu, 5u);
  // A saved or network id is kept; later new ids do not repeat it.
  EXPECT_EQ(TakeEntityId(3, MakeEntityId(3, 10)), MakeEntityId(3, 10));
  // Keeping id 10 moved the counter from 6 to 11. This call takes 11 and leaves 12.
  EXPECT_EQ(TakeEntityId(3, kNoEntityId), MakeEntityId(3, 11));
  // An older id does not lower the counter, nor does another player's id raise it.
  EXPECT_EQ(TakeEntityId(3, MakeEntityId(3, 2)), MakeEntityId(3, 2));
  EXPECT_EQ(TakeEntityId(3, MakeEntityId(4, 40)), MakeEntityId(4, 40));
  // Still 12: neither the older number 2 nor player 4's number 40 moved player 3's counter.
  EXPECT_EQ(TakeEntityId(3, kNoEntityId), MakeEntityId(3, 12));
  EXPECT_EQ(thePlayerTable().records[4].next_entity_id, 1);
  EXPECT_EQ(TakeEntityId(13, kNoEntityId), kNoEntityId);
}

// A dying entity must take itself out of each group that lists it, and may clear the global
// selection only if that still points to itself.
TEST_F(EntityRoot, DestructionLeavesGroupsAndClearsOnlyItsOwnSelectionHead) {
  TAIGroup groupA(2, nullptr, nullptr), groupB(9, nullptr, nullptr);
  auto other = std::make_unique<Entity>();
  auto e = std::make_unique<Entity>();
  e->props.id = 0x20000007;
  groupA.AddUnit(e.get());
  groupB.AddUnit(e.get());
  EXPECT_EQ(e->props.ai_groups[2], &groupA);
  // The group number serves as both the index into ai_groups and the bit position, so groups 2 and
  // 9 give 0x204.
  EXPECT_EQ(e->props.ai_group_bits, (1u << 2) | (1u << 9));
  e->help_tip = new GuiWidget;
  theGuiManager().AddWindow(e->help_tip);
  // The core has unlinked it already: the head is another entity and stays.
  theViewInput().SelectedEntity = other.get();
  e.reset();
  EXPECT_EQ(theViewInput().SelectedEntity, other.get());
  // Both groups lost their only unit.
  EXPECT_EQ(groupA.units->Count(), 0);
  EXPECT_EQ(groupB.status, TAIGroup::DESTROYED);
  // Still the head: the selection becomes empty rather than point at freed memory.
  theViewInput().SelectedEntity = other.get();
  other.reset();
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
}

TEST_F(EntityRoot, UpdateEndsDyingBindsTheDefaultModelAndFinishesUnloading) {
  UnitTemplate t;
  std::unique_ptr<ConstAnim> model(ConstAnim::create(2));
  model->add_node("body", ANIM_NODE_EMPTY, nullptr);
  model->finish();
  t.state_anims = {model.get()};
  Entity e;
  e.tmpl = &t;
  e.StartSendAllOut();
  EXPECT_EQ(e.sending_out, 1);
  // One update does two jobs here: with no mesh set it binds the template's first state model, and
  // with no cargo aboard it ends the unloading at once. The result is -1 although the entity is
  // alive.
  EXPECT_EQ(e.Update(1.0f), -1);
  EXPECT_EQ(e.props.mesh, model.get());
  EXPECT_EQ(e.props.frame, 0u);
  EXPECT_EQ(e.sending_out, 0);
  EXPECT_EQ(e.props.is_dead, 0.0f);

  // Dying for no time: dead at the next update, not before.
  e.StartDestruction(0.0f);
  EXPECT_EQ(e.props.is_dead, 0.0f);
  // Starting destruction clears alive and the attackable flag immediately, but the active flag
  // stays and is_dead waits for the next Update.
  EXPECT_EQ(e.props.alive, 0);
  EXPECT_FALSE(e.props.flags & kEntityFlagAttackable);
  EXPECT_TRUE(e.props.flags & kEntityFlagUnitIsActive);
  e.Update(1.0f);
  EXPECT_EQ(e.props.is_dead, 1.0f);

  // A longer dying phase ends once its time has passed.
  Entity slow;
  slow.StartDestruction(2.0f);
  // Destruction stamps its own start time, so the times below are offsets from that stamp rather
  // than absolute values.
  const float begin = slow.props.destruction_time_begin;
  DestructionProgress progress;
  // One of two time units has passed, so p is 1 / 2 = 0.5, and e is 0.25, which here equals p
  // times p. A result of 0 means still dying; once dead, the call gives -1.
  EXPECT_EQ(slow.UpdateDestruction(begin + 1.0f, &progress), 0);
  EXPECT_FLOAT_EQ(progress.p, 0.5f);
  EXPECT_FLOAT_EQ(progress.e, 0.25f);
  EXPECT_EQ(slow.props.is_dead, 0.0f);
  // This entity has neither template nor model, so Update must also cope with both being null.
  slow.Update(begin + 2.5f);
  EXPECT_EQ(slow.props.is_dead, 1.0f);
  EXPECT_EQ(slow.UpdateDestruction(begin + 3.0f, &progress), -1);
  // The model belongs to the unique_ptr above, so the entity drops its borrowed pointer before its
  // destructor runs.
  e.props.mesh = nullptr;
}

TEST_F(EntityRoot, NamesAndTheNameField) {
  Entity e;
  e.props.id = 0x10000002;
  e.props.SetEventName("bridge_guard");
  e.props.SetAiScript("mwu");
  EXPECT_EQ(e.props.event_name, "bridge_guard");
  EXPECT_EQ(e.props.ai_script, "mwu");
  e.props.SetEventName("");
  e.props.SetAiScript(nullptr);
  EXPECT_TRUE(e.props.event_name.empty());
  EXPECT_TRUE(e.props.ai_script.empty());

  e.OnNameEdited("Red Five");
  EXPECT_EQ(e.props.name, "Red Five");
  EXPECT_TRUE(theHud().refreshRequest);
  // Outside a network game the edit changes the name and asks the HUD to refresh, but sends
  // nothing.
  EXPECT_TRUE(Trace("GameServer::ChangeEntityString").empty());
  // In a network game the peers get the new name.
  theGameServer().NetworkGameActive = true;
  e.OnNameEdited("Gold Two");
  // Comparing the whole list proves that exactly one message went out, for the second edit only.
  // The entity id appears in the log as hex without a prefix.
  EXPECT_EQ(Trace("GameServer::ChangeEntityString"),
            (std::vector<std::string>{"GameServer::ChangeEntityString 10000002 0 Gold Two"}));
}

}  // namespace
