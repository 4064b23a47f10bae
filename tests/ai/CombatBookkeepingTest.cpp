// The combat bookkeeping, the return-state stack and the AI command state.
#include <gtest/gtest.h>

#include "ai/CombatStatistics.h"
#include "ai/TAICommandState.h"
#include "ai/TAIGroup.h"
#include "ai/TAIIntStack.h"
#include "objects/EntityWorldFixture.h"
#include "services/LogCapture.h"

namespace {

// Tests three small pieces of the AI's bookkeeping: damage charged to groups, the command kept for
// each player, and the stack of return states. Damage reaches a group through the ai_groups links
// of the two entities, where the index is the player whose AI owns the group. The command state is
// reached through static calls, so its test clears the entries it uses first. The stack is a plain
// local object whose misuse shows up in the log.
class CombatBookkeeping : public EntityWorld {};

// Players 0 and 2 are one alliance, 1 the other.
TEST_F(CombatBookkeeping, HitsAreChargedToTheGroupsOfBothSides) {
  UnitTemplate* t = Template(5, TEMPLATE_UNIT);
  Entity* shooter = Make(1, t);
  Entity* victim = Make(0, t);
  Entity* ally = Make(2, t);
  Entity* loner = Make(0, t);
  // The groups are locals linked by hand. The shooter has two: its own side's group in slot 1, and
  // in slot 0 the group under which player 0's AI sees it.
  TAIGroup shooters, victims, shooterSeenByVictim, other;
  shooter->props.ai_groups[1] = &shooters;
  shooter->props.ai_groups[0] = &shooterSeenByVictim;
  victim->props.ai_groups[0] = &victims;
  ally->props.ai_groups[2] = &other;

  struct Case {
    const char* what;
    Entity* attacker;
    Entity* target;
    int damage;
    // Running totals after each case, not the amount of one hit, so the order of the cases
    // matters: 70000 - 65536 = 4464, then 4464 + 36 = 4500, then 4600 for the attacker while the
    // victims stay at 4500.
    int shooterDamages, victimLosses;
  } cases[] = {
      {"a hit within one alliance changes nothing", ally, victim, 50, 0, 0},
      {"70000 counts with its low 16 bits", shooter, victim, 70000, 4464, 4464},
      {"a second hit adds up", shooter, victim, 36, 4500, 4500},
      {"a victim without a group charges only the attacker", shooter, loner, 100, 4600, 4500},
  };
  for (const Case& c : cases) {
    CombatStatistics::AddDamage(c.attacker, c.target, c.damage);
    EXPECT_EQ(shooters.damages, c.shooterDamages) << c.what;
    EXPECT_EQ(victims.losses, c.victimLosses) << c.what;
    EXPECT_EQ(other.losses, 0) << c.what;
  }
  EXPECT_TRUE(victims.flags & TAIGroup::WAS_ATTACKED);
  // The victim's group remembers the attacker as its own AI knows it, from slot 0, and not the
  // shooter's own group.
  EXPECT_EQ(victims.attackerGroup, &shooterSeenByVictim);
  // A later attacker does not replace the first one of the turn.
  TAIGroup later;
  Entity* second = Make(1, t);
  second->props.ai_groups[0] = &later;
  CombatStatistics::AddDamage(second, victim, 1);
  EXPECT_EQ(victims.attackerGroup, &shooterSeenByVictim);
  // The entities outlive these local groups, so the links are cleared before the groups go out of
  // scope.
  for (Entity* e : {shooter, victim, ally, second})
    for (TAIGroup*& g : e->props.ai_groups) g = nullptr;
}

TEST_F(CombatBookkeeping, CommandStateLeavesHumansAloneButClearsEveryone) {
  PlayerTable& players = thePlayerTable();
  players.records[0].control = PLAYER_HUMAN;
  players.records[1].control = PLAYER_COMPUTER;
  TAICommandState::Clear(0);
  TAICommandState::Clear(1);
  TAICommandState::SetCommand(0, TAICommandState::COMMAND_RUN_MOVE);
  TAICommandState::Set(0, TAICommandState::COMMAND_START_ATTACK, 7);
  // Both calls for the human player are ignored, so the entry still holds what Clear left there.
  EXPECT_EQ(TAICommandState::GetCommand(0), TAICommandState::COMMAND_NOTHINK);
  TAICommandState::Set(1, TAICommandState::COMMAND_START_ATTACK, -7);
  EXPECT_EQ(TAICommandState::GetCommand(1), TAICommandState::COMMAND_START_ATTACK);
  EXPECT_EQ(TAICommandState::GetValue(1), -7);
  TAICommandState::SetCommand(1, TAICommandState::COMMAND_RUN_MOVE);
  // SetCommand passes no value, and the one from the earlier Set stays in place.
  EXPECT_EQ(TAICommandState::GetValue(1), -7);
  // A human's entry set while the player was a computer one is cleared all the same.
  players.records[1].control = PLAYER_HUMAN;
  TAICommandState::Clear(1);
  EXPECT_EQ(TAICommandState::GetCommand(1), TAICommandState::COMMAND_NOTHINK);
  EXPECT_EQ(TAICommandState::GetValue(1), 0);
  // Outside the players nothing happens and nothing is read.
  TAICommandState::Set(13, 1, 1);
  TAICommandState::Clear(-1);
  EXPECT_EQ(TAICommandState::GetCommand(13), 0);
}

TEST_F(CombatBookkeeping, IntStackIsLastInFirstOutAndSurvivesMisuse) {
  LogCapture log;
  TAIIntStack stack;
  stack.Push(1);
  stack.Push(2);
  EXPECT_EQ(stack.Pop(), 2);
  EXPECT_EQ(stack.Pop(), 1);
  // An empty stack yields the group end, so that the machine moves on.
  EXPECT_EQ(stack.Pop(), TAIIntStack::kEmptyPop);
  EXPECT_EQ(log.Count("\n TAIIntStack : pop of an empty stack, 27 returned"), 1);
  // Fills the stack exactly, with 100 at the bottom and 149 on top, which makes its size 50.
  for (int i = 0; i < TAIIntStack::kSize; ++i) stack.Push(100 + i);
  stack.Push(999);
  EXPECT_EQ(log.Count("\n TAIIntStack : push on a full stack, 999 dropped"), 1);
  EXPECT_EQ(stack.Count(), TAIIntStack::kSize);
  // The top is still 149, so the push on the full stack neither replaced nor moved an entry.
  EXPECT_EQ(stack.Pop(), 149);
  stack.Clear();
  EXPECT_EQ(stack.Count(), 0);
}

}  // namespace
