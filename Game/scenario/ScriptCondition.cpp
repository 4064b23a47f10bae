#include "scenario/ScriptCondition.h"

#include <cmath>

#include "services/DefToken.h"

bool ParseCondition(const DefToken* tokens, int count, ConditionChain* out) {
  ConditionChain items;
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
        ++i;  // numbers, commas and brackets on their own
        continue;
    }
    items.push_back(std::move(item));
  }
  if (items.empty()) return false;
  *out = std::move(items);
  return true;
}
