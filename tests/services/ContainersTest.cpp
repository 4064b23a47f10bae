/*
 * Exercises the small containers and number helpers with literal inputs and expected results. The
 * container tests run one object through a chain of edits, so each expectation depends on the
 * calls before it, and they check the edges: indexes out of range, null or empty text, buffers too
 * short. The number tests are tables of input and wanted value, including NaN, infinities and
 * values past the integer range. Ownership is checked where memory changes hands, by freeing
 * copies and counting destroyed payloads.
 */
#include <gtest/gtest.h>
#include <cmath>

#include <string>
#include <vector>

#include "services/GoalList.h"
#include "services/NameTable.h"
#include "services/NodeList.h"
#include "services/NumberUtils.h"
#include "services/StrDup.h"
#include "services/StringList.h"

namespace {
// Copies the items in list order so that a whole list can be compared at once. It needs non-null
// items, since a std::string cannot be built from a null pointer.
std::vector<std::string> Items(const StringList& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.GetCount(); ++i) out.emplace_back(l.Get(i));
  return out;
}
}  // namespace

TEST(StrDup, CopiesAndKeepsNull) {
  EXPECT_EQ(StrDup(nullptr), nullptr);
  char* c = StrDup("Abc");
  EXPECT_STREQ(c, "Abc");
  // The copy belongs to the caller and comes from an array allocation, hence delete[].
  delete[] c;
}

TEST(StringList, DuplicatesOffReturnsStoredIndexIgnoringCase) {
  StringList l;
  EXPECT_EQ(l.Add("Alpha"), 0);
  EXPECT_EQ(l.Add("alpha"), 1);  // duplicates allowed after construction
  l.Clear();
  l.SetAllowDuplicates(false);
  EXPECT_EQ(l.Add("Alpha"), 0);
  EXPECT_EQ(l.Add("beta"), 1);
  // With duplicates off, a word that differs just in case adds nothing and gives back the index of
  // the stored one, so the count stays 2.
  EXPECT_EQ(l.Add("ALPHA"), 0);
  EXPECT_EQ(l.GetCount(), 2);
  EXPECT_EQ(l.Find("BETA"), 1);
  EXPECT_EQ(l.Find("gamma"), -1);
}

TEST(StringList, SortedAddReturnsNewPlace) {
  StringList l;
  l.SetSorted(true);
  // The returned index is the place after insertion: "b" goes to 0, "a" is put before it and also
  // gets 0, and "c" goes to the end at 2.
  EXPECT_EQ(l.Add("b"), 0);
  EXPECT_EQ(l.Add("a"), 0);
  EXPECT_EQ(l.Add("c"), 2);
  EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "b", "c"}));
  // Case is ignored in the order; an equal word finds its own place by identity.
  EXPECT_EQ(l.Add("B"), 2);
  EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "b", "B", "c"}));

  StringList u;
  for (const char* w : {"delta", "Charlie", "bravo"}) u.Add(w);
  u.SetSorted(true);  // sorts at once
  // A plain byte comparison would put "Charlie" first, since capitals come before small letters in
  // ASCII.
  EXPECT_EQ(Items(u), (std::vector<std::string>{"bravo", "Charlie", "delta"}));
}

TEST(StringList, RemoveSetAndRanges) {
  StringList l;
  for (const char* w : {"one", "two", "three"}) l.Add(w);
  l.Remove(1);
  EXPECT_EQ(Items(l), (std::vector<std::string>{"one", "three"}));
  // Removing at an index outside the list is ignored, so the count stays 2.
  l.Remove(5);
  l.Remove(-1);
  EXPECT_EQ(l.GetCount(), 2);
  l.Set(2, "four");  // i == count adds
  l.Set(0, "ONE");
  l.Set(7, "x");  // ignored
  EXPECT_EQ(Items(l), (std::vector<std::string>{"ONE", "three", "four"}));
  EXPECT_EQ(l.Get(3), nullptr);
  EXPECT_EQ(l.GetLength(1), 5);
  EXPECT_EQ(l.GetLength(3), -1);
  StringList one;
  one.Add("only");
  one.Remove(0);
  EXPECT_EQ(one.GetCount(), 0);
}

TEST(StringList, CopyItemRespectsBufferSize) {
  StringList l;
  l.Add("abcdef");
  char buf[8];
  EXPECT_EQ(l.CopyItem(0, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "abcdef");
  // The buffer is filled with 'x' so that a missing terminator would show. Four bytes hold three
  // characters and the NUL.
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(l.CopyItem(0, small, sizeof small), 0);  // cut, still terminated
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(l.CopyItem(1, buf, sizeof buf), -1);
  // A size of 0 leaves no room even for the terminator, so it fails with -1 as a missing item
  // does, and differs from the 0 of a cut copy.
  EXPECT_EQ(l.CopyItem(0, buf, 0), -1);
}

TEST(GoalList, ReachedFlagsAndEdits) {
  GoalList g;
  EXPECT_TRUE(g.AllReached());  // empty
  EXPECT_EQ(g.Add("goal_a"), 0);
  // A goal may have no text; it still takes an index and counts as not reached.
  EXPECT_EQ(g.Add(nullptr), 1);
  EXPECT_EQ(g.Get(1)->text, nullptr);
  EXPECT_FALSE(g.AllReached());
  g.SetReached(0, true);
  g.SetReached(1, true);
  // Index 9 does not exist and is ignored, so both goals stay reached.
  g.SetReached(9, false);
  EXPECT_TRUE(g.AllReached());
  g.SetText(1, "goal_b");
  g.Swap(0, 1);
  EXPECT_STREQ(g.Get(0)->text, "goal_b");
  // An empty text is stored as null, the same state as a goal added with null.
  g.SetText(0, "");
  EXPECT_EQ(g.Get(0)->text, nullptr);
  g.Remove(0);
  EXPECT_EQ(g.GetCount(), 1);
  EXPECT_STREQ(g.Get(0)->text, "goal_a");
  EXPECT_EQ(g.Get(1), nullptr);
  EXPECT_EQ(&theGoalList(), &theGoalList());
}

TEST(NumberUtils, NextPowerOfTwo) {
  const struct { uint32_t n, want; } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 8}, {64, 64}, {65, 128},
                                                {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
  // 65 rounds up to 128, and an exact power such as 64 stays. Above 0x80000000 the next power
  // would be 2^32, which does not fit, and the result is 0.
  for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.want) << c.n;
}

// Conversions of numbers from files: defined for NaN, infinities and numbers past the range.
TEST(NumberUtils, ClampedAndWrappedConversions) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  const struct { double v; int lo, hi, want; } ranged[] = {
      {2.9, 0, 255, 2},     {-2.9, -10, 10, -2}, {300.0, 0, 255, 255}, {-5.8e25 * 255, 0, 255, 0},
      {nan, 0, 255, 0},     {nan, 5, 9, 5},      {nan, -9, -5, -5},    {inf, 0, 255, 255},
      {-inf, -7, 7, -7},    {254.999, 0, 255, 254}};
  // NaN acts as 0 brought into the range: 0 in 0..255, 5 in 5..9 and -5 in -9..-5. Fractions are
  // cut rather than rounded, so 254.999 gives 254.
  for (const auto& c : ranged) EXPECT_EQ(TruncToRange(c.v, c.lo, c.hi), c.want) << c.v << " in " << c.lo << ".." << c.hi;
  const struct { double v; int want; } whole[] = {
      {1e10, 2147483647}, {-1e10, -2147483647 - 1}, {nan, 0}, {-inf, -2147483647 - 1}, {-3.7, -3}};
  for (const auto& c : whole) EXPECT_EQ(TruncToInt(c.v), c.want) << c.v;
  // The low bits of the truncated value: what a mask into a table expects from any angle.
  const struct { double v; int want; } wrapped[] = {
      {1027.5, 1027}, {-1.5, -1}, {4294967296.0 + 5.0, 5}, {2147483648.0, -2147483647 - 1},
      {-4294967296.0 * 3 - 2.0, -2}, {1e30, int(uint32_t(std::fmod(1e30, 4294967296.0)))}, {nan, 0}, {inf, 0},
      // either side of the 64-bit truncation's reach
      {9.1e18, int(uint32_t(std::fmod(9.1e18, 4294967296.0)))},
      {-9.3e18, int(uint32_t(int64_t(std::fmod(-9.3e18, 4294967296.0))))}};
  // The value is truncated and then taken modulo 2^32: 4294967301 gives 5, and 2147483648 keeps
  // its bits and reads as the lowest int. NaN and infinity have no low bits and give 0.
  for (const auto& c : wrapped) EXPECT_EQ(TruncWrap(c.v), c.want) << c.v;
  // 1024 divides 2^32, so wrapping to 32 bits first does not change the low ten bits.
  EXPECT_EQ(TruncWrap(1e30) & 1023, int(std::fmod(1e30, 1024.0)));
}

TEST(NumberUtils, FloorCeilBitsAndColours) {
  const struct { float x; int floor, ceil; } cases[] = {
      {0.0f, 0, 0}, {1.0f, 1, 1}, {2.0f, 2, 2}, {2.5f, 2, 3}, {1000.0f, 1000, 1000},
      {-0.5f, -1, 0}, {-2.0f, -2, -2}, {-2.25f, -3, -2}, {1e20f, 2147483647, 2147483647}};
  for (const auto& c : cases) {
    EXPECT_EQ(FloorTrunc(c.x), c.floor) << c.x;
    EXPECT_EQ(CeilTrunc(c.x), c.ceil) << c.x;
  }
  EXPECT_EQ(ReverseBits32(1u), 0x80000000u);
  // The lowest byte 0x78 is 01111000, which reversed is 00011110, or 0x1E, and becomes the highest
  // byte.
  EXPECT_EQ(ReverseBits32(0x12345678u), 0x1E6A2C48u);
  EXPECT_EQ(PackUnitVector24(1.0f, 0.0f, -1.0f), 0x7F0081u);
  // Each component is scaled by 127, cut toward zero and stored as a signed byte, the first one
  // highest: -0.5 gives -63, or 0xC1, and 0.5 gives 63, or 0x3F.
  EXPECT_EQ(PackUnitVector24(0.0f, -0.5f, 0.5f), 0x00C13Fu);
  // The factor is in 256ths, so 128 halves each channel and 256 leaves it as it is. The top byte
  // comes out as 0.
  EXPECT_EQ(ScaleColour(0xFF808040u, 128), 0x00404020u);
  EXPECT_EQ(ScaleColour(0x00FFFFFFu, 256), 0x00FFFFFFu);
  // Channels are added apart from each other: 0xF0 + 0x20 passes 0xFF and is held there, while
  // 0x10 + 0x10 gives 0x20 with no carry between them.
  EXPECT_EQ(AddColoursSaturated(0xFFF08010u, 0xFF20A010u), 0x00FFFF20u);
}

TEST(NameTable, CountsReferencesAndReusesFreeSlots) {
  NameTable t;
  EXPECT_EQ(t.Add("Rock"), 0);
  EXPECT_EQ(t.Add("tree"), 1);
  EXPECT_EQ(t.Add("ROCK"), 0);
  EXPECT_EQ(t.GetRefCount(0), 2);
  // Two adds of the same name need two releases; the slot becomes free at the second.
  EXPECT_EQ(t.Release(0), NameTable::kStillReferenced);
  EXPECT_EQ(t.Release(0), NameTable::kFreed);
  EXPECT_EQ(t.Release(0), NameTable::kOutOfRange);  // slot is free
  EXPECT_EQ(t.Release(9), NameTable::kOutOfRange);
  EXPECT_EQ(t.Find("rock"), -1);
  EXPECT_EQ(t.GetName(0), nullptr);
  // Reusing the freed slot leaves "tree" at index 1, so indexes held by others stay valid.
  EXPECT_EQ(t.Add("sand"), 0);  // takes the free slot
  EXPECT_EQ(t.GetCount(), 2);
  char buf[4];
  t.CopyName(1, buf, sizeof buf);
  EXPECT_STREQ(buf, "tre");
  // An unknown index writes an empty string, replacing the "tre" left in the buffer.
  t.CopyName(7, buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(t.GetNameLength(1), 4);
  EXPECT_EQ(t.GetNameLength(7), 0);
  EXPECT_EQ(t.ReleaseByName("TREE"), NameTable::kFreed);
}

namespace {
// Counts destructions through a counter owned by the test, which must outlive the payload. The
// destructor overrides a virtual one, so deleting through NodePayload is counted too.
struct CountingPayload : NodePayload {
  explicit CountingPayload(int* c) : count(c) {}
  ~CountingPayload() override { ++*count; }
  int* count;
};
}  // namespace

TEST(NodeList, PushUnlinkAndDeleteAll) {
  int destroyed = 0;
  ListNode* head = nullptr;
  ListNode* nodes[3];
  for (int i = 0; i < 3; ++i) {
    nodes[i] = new ListNode;
    InitNode(nodes[i], i, new CountingPayload(&destroyed), i, 3);
    // Pushing to the front reverses the order, so the list reads 2, 1, 0. The returned head must
    // be stored each time.
    head = PushFront(head, nodes[i]);
  }
  EXPECT_EQ(head, nodes[2]);
  EXPECT_EQ(nodes[0]->flags, 3u);
  EXPECT_EQ(nodes[1]->flags, 0u);
  head = Unlink(head, nodes[1], true);  // middle
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(head->next, nodes[0]);
  EXPECT_EQ(nodes[0]->prev, head);
  // The payload pointer is taken before the unlink, since the test does not touch the node
  // afterwards. Passing false leaves the payload to the caller, who deletes it below.
  NodePayload* kept = nodes[2]->payload;
  head = Unlink(head, nodes[2], false);  // head, payload kept
  EXPECT_EQ(head, nodes[0]);
  EXPECT_EQ(head->prev, nullptr);
  delete kept;
  EXPECT_EQ(destroyed, 2);

  // The holder stands on the stack in front of the list; DeleteAll destroys what follows it and
  // clears its next pointer, but not the holder itself.
  ListNode holder;
  holder.next = head;
  DeleteAll(&holder, true);
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(holder.next, nullptr);
}
