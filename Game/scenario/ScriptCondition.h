#pragma once
// Conditions over the scenario strings, as the campaign script writes them after cond and case
// and the templates after their *_cond keywords: names (all must be set), or(a, b, ...), not(a)
// and rnd(p).
#include <string>
#include <vector>

struct DefToken;

struct ConditionItem {
  enum { kName = 0, kOr = 1, kNot = 2, kRnd = 3 };
  int kind = kName;
  std::vector<std::string> names;
  float probability = 0.0f;  // rnd
};
// A chain holds when every item holds.
using ConditionChain = std::vector<ConditionItem>;

// The items of the tokens in order; false, with out untouched, when the condition is invalid (a
// malformed or, not or rnd, or no item at all). Numbers, commas and brackets outside those forms
// are skipped.
bool ParseCondition(const DefToken* tokens, int count, ConditionChain* out);

// Whether every item holds over the scenario strings; an empty chain holds. rnd(p) draws from the
// game's generator with probability p: rnd(0) never holds, rnd(1) always.
bool EvaluateCondition(const ConditionChain& chain);
