#pragma once
// The tree of a parsed definition file: blocks holding commands and nested blocks in file order.
// Items are stored by the parser that built them and live until its next Clear.
#include <vector>

#include "services/DefToken.h"

struct DefBlock;
struct DefCommand;

struct DefItem {
  enum { kBlock = 0, kCommand = 1 };
  int kind = kCommand;
  const DefToken* keyword = nullptr;
  const DefToken* params = nullptr;  // consecutive tokens of the parser's token array
  int paramCount = 0;

  int KeywordIndex() const { return keyword ? keyword->keyword : -1; }
  const char* Name() const { return keyword ? keyword->Text() : ""; }
  int ParamCount() const { return paramCount; }
  // Null when i is out of range.
  const DefToken* Param(int i) const { return i >= 0 && i < paramCount ? params + i : nullptr; }
  bool IsBlock() const { return kind == kBlock; }
  DefBlock* AsBlock();
  const DefBlock* AsBlock() const;
  const DefCommand* AsCommand() const;
};

struct DefCommand : DefItem {
  DefCommand() { kind = kCommand; }
};

struct DefBlock : DefItem {
  DefBlock() { kind = kBlock; }

  std::vector<DefItem*> items;
  int cursor = 0;

  int GetItemCount() const { return static_cast<int>(items.size()); }
  DefItem* GetItem(int i) const {
    return i >= 0 && i < GetItemCount() ? items[static_cast<size_t>(i)] : nullptr;
  }

  // Next item after the cursor whose keyword has this index (commands and nested blocks alike),
  // wrapping round to the cursor itself; a hit moves the cursor there.
  DefItem* FindByKeyword(int keywordIndex);
  // The same search by keyword text; the cursor stays.
  DefItem* FindByName(const char* name) const;
};

inline DefBlock* DefItem::AsBlock() { return kind == kBlock ? static_cast<DefBlock*>(this) : nullptr; }
inline const DefBlock* DefItem::AsBlock() const {
  return kind == kBlock ? static_cast<const DefBlock*>(this) : nullptr;
}
inline const DefCommand* DefItem::AsCommand() const {
  return kind == kCommand ? static_cast<const DefCommand*>(this) : nullptr;
}
