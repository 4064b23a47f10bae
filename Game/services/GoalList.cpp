/*
 * Keeps goals in a vector and owns their texts through raw pointers, which are released on
 * removal, replacement and clearing. Goals are addressed by index, and an index outside the list
 * is ignored or gives null.
 */
#include "services/GoalList.h"

#include <utility>

#include "services/StrDup.h"

GoalList& theGoalList() {
  static GoalList goals;
  return goals;
}

GoalList::~GoalList() { Clear(); }

int GoalList::Add(const char* textKey) {
  Goal g;
  g.text = StrDup(textKey);
  // May move the vector's storage, so pointers obtained from Get do not survive an Add.
  goals_.push_back(g);
  return GetCount() - 1;
}

Goal* GoalList::Get(int i) { return Valid(i) ? &goals_[i] : nullptr; }
const Goal* GoalList::Get(int i) const { return Valid(i) ? &goals_[i] : nullptr; }

void GoalList::SetReached(int i, bool reached) {
  if (Valid(i)) goals_[i].reached = reached;
}

bool GoalList::AllReached() const {
  for (const Goal& g : goals_)
    if (!g.reached) return false;
  return true;
}

// Later goals move down by one, which changes their indexes.
void GoalList::Remove(int i) {
  if (!Valid(i)) return;
  delete[] goals_[i].text;
  goals_.erase(goals_.begin() + i);
}

void GoalList::SetText(int i, const char* textKey) {
  if (!Valid(i)) return;
  delete[] goals_[i].text;
  goals_[i].text = (textKey && *textKey) ? StrDup(textKey) : nullptr;
}

void GoalList::Swap(int i, int j) {
  if (Valid(i) && Valid(j)) std::swap(goals_[i], goals_[j]);
}

void GoalList::Clear() {
  for (Goal& g : goals_) delete[] g.text;
  goals_.clear();
}
