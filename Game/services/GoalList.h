#pragma once
// The goals of the running mission: text keys with a reached flag.
#include <vector>

struct Goal {
  char* text = nullptr;  // owned text key, may be null
  bool reached = false;
};

class GoalList {
 public:
  GoalList() = default;
  virtual ~GoalList();
  GoalList(const GoalList&) = delete;
  GoalList& operator=(const GoalList&) = delete;

  int Add(const char* textKey);
  Goal* Get(int i);
  const Goal* Get(int i) const;
  void SetReached(int i, bool reached);
  bool AllReached() const;  // true for an empty list too
  void Remove(int i);
  void SetText(int i, const char* textKey);  // empty or null leaves the key null
  void Swap(int i, int j);
  void Clear();
  int GetCount() const { return static_cast<int>(goals_.size()); }

 private:
  bool Valid(int i) const { return i >= 0 && i < GetCount(); }
  std::vector<Goal> goals_;
};

GoalList& theGoalList();
