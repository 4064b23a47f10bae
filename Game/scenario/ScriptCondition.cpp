/*
 * Turns condition tokens into a chain of items and tests a chain against the scenario strings.
 * ParseCondition collects the items in a local chain and hands it over at the end, while
 * EvaluateCondition joins the items by "and".
 */
#include "scenario/ScriptCondition.h"

#include <cmath>

#include "scenario/ScenarioInterpreter.h"
#include "services/DefToken.h"
#include "services/GameRandom.h"

bool ParseCondition(const DefToken* tokens, int count, ConditionChain* out) {
  ConditionChain items;
  // Reading past the end yields kDefEof, so a form cut short, such as "not(a", fails its check and
  // does not run over the array.
  auto kindAt = [&](int i) { return i < count ? tokens[i].kind : static_cast<int16_t>(kDefEof); };
  int i = 0;
  while (i < count) {
    const DefToken& t = tokens[i];
    ConditionItem item;
    switch (t.kind) {
      case kDefStr:
        item.names.emplace_back(t.Text());
        ++i;
        break;
      case kDefOr:
        item.kind = ConditionItem::kOr;
        if (kindAt(++i) != kDefParenOpen) return false;
        // Each round takes a name and the mark after it. For or(a, b) the tokens 0 to 5 are or, (,
        // a, comma, b and ), and i ends at 6. An empty or() fails at the first name.
        for (;;) {
          if (kindAt(++i) != kDefStr) return false;
          item.names.emplace_back(tokens[i].Text());
          const int next = kindAt(++i);
          if (next == kDefParenClose) break;
          if (next != kDefComma) return false;
        }
        ++i;
        break;
      case kDefNot:
        item.kind = ConditionItem::kNot;
        if (kindAt(i + 1) != kDefParenOpen || kindAt(i + 2) != kDefStr || kindAt(i + 3) != kDefParenClose)
          return false;
        item.names.emplace_back(tokens[i + 2].Text());
        i += 4;
        break;
      case kDefRnd:
        item.kind = ConditionItem::kRnd;
        if (kindAt(i + 1) != kDefParenOpen || kindAt(i + 2) != kDefNum || kindAt(i + 3) != kDefParenClose)
          return false;
        item.probability = tokens[i + 2].Float();
        if (!std::isfinite(item.probability)) return false;
        i += 4;
        break;
      default:
        // The continue goes on with the while loop and so passes the push_back below; no item is
        // made for such a token.
        ++i;  // numbers, commas and brackets on their own
        continue;
    }
    items.push_back(std::move(item));
  }
  if (items.empty()) return false;
  *out = std::move(items);
  return true;
}

bool EvaluateCondition(const ConditionChain& chain) {
  // Stops at the first item that fails, so a rnd behind an unset name draws no number.
  for (const ConditionItem& item : chain) {
    bool holds = false;
    switch (item.kind) {
      case ConditionItem::kName:
        holds = !item.names.empty() && IsScenarioString(item.names[0].c_str());
        break;
      case ConditionItem::kOr:
        for (const std::string& n : item.names) holds = holds || IsScenarioString(n.c_str());
        break;
      case ConditionItem::kNot:
        holds = !item.names.empty() && !IsScenarioString(item.names[0].c_str());
        break;
      case ConditionItem::kRnd:
        // The test against 0 comes first, so a probability of 0 or less draws nothing from the
        // generator.
        holds = item.probability > 0.0f &&
                static_cast<float>(korv::rand()) / (korv::RAND_MAX_VALUE + 1.0f) < item.probability;
        break;
      default: break;
    }
    if (!holds) return false;
  }
  return true;
}
