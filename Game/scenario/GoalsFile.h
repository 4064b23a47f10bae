#pragma once
// The mission goals file "goals.def": a resource block of add_goal commands (text key, reached).

// Replaces theGoalList by the goals of "<dir>\<name>"; without a name, "save\work\goals.def" when
// the library has it, else "<dir>\goals.def". A missing or broken file leaves the list empty.
void LoadGoals(const char* dir, const char* name = nullptr);
// The same for a text in memory (the tests and the fuzz harness).
void LoadGoalsText(const char* text, unsigned long size);
