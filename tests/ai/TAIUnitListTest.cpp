/*
 * Checks a list that stores entity ids, not pointers, with an optional value beside each id. SetUp
 * makes six entities, chains them under one player and registers them, because the list's Get has
 * to find an entity again from its id. The tests fill lists through U(i) and mostly read them back
 * through Entries and Values, which turn the contents into plain numbers that can be compared at
 * once. Growth, the upper limit, sorting, nulling, removal and swapping are covered, along with
 * what null, absent and dead entities do.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "services/LogCapture.h"
#include "support/EntityLists.h"
#include "support/TestSupport.h"

namespace {

constexpr int kPlayer = 2;

// Entities of one player, linked into its list and registered so that the id lookup finds them.
class UnitListTest : public testing::Test {
 protected:
  void SetUp() override {
    // A mission run before may have released the records with the game data.
    thePlayerTable().Create();
    for (uint32_t i = 0; i < 6; ++i) {
      auto e = std::make_unique<Entity>();
      e->props.id = MakeEntityId(kPlayer, i + 1);
      e->props.owner = kPlayer;
      units.push_back(std::move(e));
    }
    for (size_t i = 0; i + 1 < units.size(); ++i) units[i]->next = units[i + 1].get();
    thePlayerTable().records[kPlayer].first_entity = units[0].get();
    for (const auto& e : units) testsupport::RegisterEntity(e.get());
  }
  // The units vector frees the entities when the fixture goes, after TearDown. Without this reset
  // the player's record would keep a pointer to a freed entity.
  void TearDown() override { thePlayerTable().records[kPlayer].first_entity = nullptr; }
  // U(0) shows up in Entries as 0, the same as a nulled entry, so tests that compare Entries use
  // units 1 to 5.
  Entity* U(int i) { return units[i].get(); }
  // The entries as unit numbers (0 for a nulled entry, -1 for a foreign id).
  std::vector<int> Entries(const TAIUnitList& list) {
    std::vector<int> out;
    for (uint16_t i = 0; i < list.Count(); ++i) {
      int n = -1;
      for (size_t u = 0; u < units.size(); ++u)
        if (units[u]->props.id == list.IdAt(i)) n = static_cast<int>(u);
      // A nulled entry has id 0 and matches no unit, so n is still -1 here; the id decides.
      out.push_back(list.IdAt(i) ? n : 0);
    }
    return out;
  }
  std::vector<int32_t> Values(const TAIUnitList& list) {
    std::vector<int32_t> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(list.GetValue(i));
    return out;
  }
  std::vector<std::unique_ptr<Entity>> units;
};

TEST_F(UnitListTest, GrowsByTenWheneverAnAppendFillsIt) {
  TAIUnitList list;
  EXPECT_EQ(list.Capacity(), 1);
  EXPECT_FALSE(list.HasValues());
  // An append that fills the array adds 10 at once, so a slot is free after each append: 1 becomes
  // 11 on the first, 21 on the eleventh.
  const uint16_t expected[] = {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 21};  // after appends 1..11
  for (int n = 1; n <= 11; ++n) {
    list.Add(U(n % 6));
    EXPECT_EQ(list.Count(), n);
    EXPECT_EQ(list.Capacity(), expected[n - 1]) << n;
  }
  for (int n = 0; n < 11; ++n) EXPECT_EQ(list.Get(static_cast<uint16_t>(n)), U((n + 1) % 6));
  list.Add(nullptr);
  EXPECT_EQ(list.Count(), 11);

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 1);

  TAIUnitList sized(uint16_t{5});
  EXPECT_EQ(sized.Capacity(), 5);
  for (int n = 0; n < 4; ++n) sized.Add(U(n));
  EXPECT_EQ(sized.Capacity(), 5);
  sized.Add(U(4));
  EXPECT_EQ(sized.Capacity(), 15);
  // Room for the first append even when asked for none.
  TAIUnitList empty(uint16_t{0});
  empty.Add(U(0));
  EXPECT_EQ(empty.Get(0), U(0));
}

TEST_F(UnitListTest, RefusesTheAppendThatWouldWrapTheCount) {
  testsupport::TempProgramDir dir;
  LogCapture log;
  // Two steps of 10 from here would pass 65,535: the last step stops there.
  TAIUnitList list(uint16_t{65521});
  // The array fills at 65521 and grows to 65531; filled again, it would need 65541, which wraps to
  // 5 in 16 bits, so it stops at 65535.
  for (int n = 0; n < TAIUnitList::kMaxEntries; ++n) {
    list.Add(U(n % 6));
    if (n + 1 == 65521) {
      EXPECT_EQ(list.Capacity(), 65531);
    }
  }
  EXPECT_EQ(list.Count(), TAIUnitList::kMaxEntries);
  EXPECT_EQ(list.Capacity(), 65535);
  EXPECT_EQ(log.Count("TAIUnitList : add, list full"), 0);

  list.Add(U(1));
  EXPECT_EQ(list.Count(), TAIUnitList::kMaxEntries);
  EXPECT_EQ(log.Count("\n TAIUnitList : add, list full[65534] "), 1);
  EXPECT_EQ(list.Get(TAIUnitList::kMaxEntries - 1), U((TAIUnitList::kMaxEntries - 1) % 6));
  // Room again once an entry goes.
  list.RemoveAt(0);
  list.Add(U(4));
  EXPECT_EQ(list.Get(TAIUnitList::kMaxEntries - 1), U(4));
}

TEST_F(UnitListTest, SortsValuesUnsignedWithNulledEntriesLast) {
  const struct {
    std::vector<int32_t> values;
    bool descending;
    std::vector<int> order;  // unit numbers
  } cases[] = {
      {{5, -1, 7}, true, {2, 3, 1}},   // -1 is the largest unsigned value
      {{5, -1, 7}, false, {1, 3, 2}},
      {{4, 4}, true, {1, 2}},          // equal values keep their order
      {{4, 4}, false, {1, 2}},
      {{3, 9, 3, 0}, true, {2, 1, 3, 4}},
  };
  for (const auto& c : cases) {
    TAIUnitList list(TAIUnitList::kWithValues);
    for (size_t i = 0; i < c.values.size(); ++i) list.AddWithValue(U(static_cast<int>(i) + 1), c.values[i]);
    c.descending ? list.SortByValueDescending() : list.SortByValueAscending();
    EXPECT_EQ(Entries(list), c.order);
    std::vector<int32_t> sorted;
    // Unit numbers start at 1 and the values at index 0, hence u - 1.
    for (int u : c.order) sorted.push_back(c.values[u - 1]);
    EXPECT_EQ(Values(list), sorted);  // values travel with their ids
  }

  // Nulled entries go last in their old order, whatever their value.
  TAIUnitList list(TAIUnitList::kWithValues);
  // Unit 2's -5 is the largest unsigned value and unit 3's 9 the next, yet both go last once
  // nulled. NullEntry clears the id and keeps the value, so -5 and 9 still show at the end.
  const int32_t values[] = {1, -5, 9, 3, 8};
  for (int i = 0; i < 5; ++i) list.AddWithValue(U(i + 1), values[i]);
  list.NullEntry(U(2));
  list.NullEntry(U(3));
  list.SortByValueDescending();
  EXPECT_EQ(Entries(list), (std::vector<int>{5, 4, 1, 0, 0}));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{8, 3, 1, -5, 9}));
  list.SortByValueAscending();
  EXPECT_EQ(Entries(list), (std::vector<int>{1, 4, 5, 0, 0}));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 3, 8, -5, 9}));

  // Without values only the nulled entries move.
  TAIUnitList plain;
  for (int i = 1; i <= 3; ++i) plain.Add(U(i));
  plain.NullEntry(U(1));
  plain.SortByValueDescending();
  EXPECT_EQ(Entries(plain), (std::vector<int>{2, 3, 0}));
}

TEST_F(UnitListTest, NullEntryNullsTheFirstMatchOnly) {
  TAIUnitList list;
  for (int u : {1, 2, 1}) list.Add(U(u));
  list.NullEntry(U(1));
  EXPECT_EQ(Entries(list), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(list.Get(0), nullptr);
  EXPECT_EQ(list.IndexOf(U(1)), 2);
  list.NullEntry(U(4));
  list.NullEntry(nullptr);
  EXPECT_EQ(Entries(list), (std::vector<int>{0, 2, 1}));
}

TEST_F(UnitListTest, GetResolvesLivingEntitiesAndReportsBadIndices) {
  testsupport::TempProgramDir dir;
  LogCapture log;
  TAIUnitList list;
  list.Add(U(1));
  list.Add(U(2));
  // Death leaves the entry in place: Get gives null, but Count and Contains still see the id, and
  // nothing is logged. The log line is for an index at or beyond the count.
  U(1)->props.is_dead = 1.0f;
  EXPECT_EQ(list.Get(0), nullptr);
  EXPECT_EQ(list.Get(1), U(2));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.Contains(U(1)));
  EXPECT_EQ(log.Count(" TAIUnitList : get"), 0);
  EXPECT_EQ(list.Get(2), nullptr);
  EXPECT_EQ(log.Text(), "\n TAIUnitList : get, bad index[2] ");

  // A dead entity is left out when another list takes the living ones.
  TAIUnitList other;
  other.Add(U(3));
  other.AddAllUnique(list);
  other.AddAllUnique(list);
  EXPECT_EQ(Entries(other), (std::vector<int>{3, 2}));
}

TEST_F(UnitListTest, AddsRemovesAndKeepsValuesWithTheirIds) {
  TAIUnitList list(TAIUnitList::kWithValues);
  EXPECT_TRUE(list.HasValues());
  list.AddWithValue(U(1), 10);
  list.AddUniqueWithValue(U(2), 20);
  list.AddUniqueWithValue(U(1), 99);  // present: keeps 10
  list.AddUnique(U(2));
  list.AddWithValue(U(3), 30);
  list.Add(U(4));
  list.SetValue(3, 40);
  list.AddUnique(nullptr);
  list.AddWithValue(nullptr, 5);
  EXPECT_EQ(Entries(list), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{10, 20, 30, 40}));
  EXPECT_EQ(list.IndexOf(U(3)), 2);
  EXPECT_EQ(list.IndexOf(U(5)), -1);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  EXPECT_FALSE(list.Contains(nullptr));
  // -1 stands for no value; as it can also be a stored value, it does not prove that the index is
  // bad.
  EXPECT_EQ(list.GetValue(4), -1);
  list.SetValue(4, 1);  // beyond the entries: nothing
  list.ClearValue(0);
  EXPECT_EQ(list.GetValue(0), 0);

  list.Remove(U(4));  // the last entry
  EXPECT_EQ(Entries(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{0, 20, 30}));
  list.Remove(U(1));
  EXPECT_EQ(Entries(list), (std::vector<int>{2, 3}));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{20, 30}));
  list.Remove(U(5));
  // Index 2 is one past the last of two entries, so nothing goes.
  list.RemoveAt(2);
  EXPECT_EQ(list.Count(), 2);

  TAIUnitList plain;
  // A list built without values takes the unit and drops the number; SetValue then has no effect
  // either.
  plain.AddWithValue(U(1), 3);
  plain.SetValue(0, 4);
  EXPECT_EQ(plain.GetValue(0), -1);
}

TEST_F(UnitListTest, MoveBackSwapsIdsOnlyAndLeavesTheLastEntry) {
  TAIUnitList list(TAIUnitList::kWithValues);
  for (int u = 1; u <= 3; ++u) list.AddWithValue(U(u), u * 10);
  // MoveBack swaps an entry with the one after it and leaves the values where they are, so unit 1
  // goes from value 10 to 20.
  list.MoveBack(U(1));
  EXPECT_EQ(Entries(list), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{10, 20, 30}));
  // The last entry, an absent unit and null must change nothing. The cast gives the braced list
  // one element type, which a bare nullptr would prevent.
  for (Entity* e : {U(3), U(5), static_cast<Entity*>(nullptr)}) {
    list.MoveBack(e);
    EXPECT_EQ(Entries(list), (std::vector<int>{2, 1, 3}));
  }
  TAIUnitList one;
  one.Add(U(1));
  one.MoveBack(U(1));
  EXPECT_EQ(Entries(one), (std::vector<int>{1}));
}

}  // namespace
