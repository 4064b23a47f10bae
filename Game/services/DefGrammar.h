#pragma once
// Grammars of the definition-file language: a block table and a command table each, giving every
// keyword's parameter signature and the blocks it may stand in.
#include <cstdint>
#include <string_view>
#include <vector>

// Source form of one keyword, as the tables are written (see DefGrammarTables.cpp).
struct DefKeywordEntry {
  const char* name;     // null ends a table
  const char* params;   // "S N x5", "S...", "N...", "any", "-"
  const char* parents;  // block names separated by spaces; null: top level only
};

struct DefGrammarTable {
  const char* title;
  const DefKeywordEntry* blocks;
  const DefKeywordEntry* commands;
};

enum DefGrammarId {
  kDefGrammarScenarioScript,
  kDefGrammarScenarioResource,
  kDefGrammarSavedObject,
  kDefGrammarTemplate,
  kDefGrammarCursor,
  kDefGrammarMissionResource,
  kDefGrammarEvent,
  kDefGrammarSound,
  kDefGrammarWeapon,
  kDefGrammarMenu,
  kDefGrammarCameraFx,
  kDefGrammarScriptState,
  kDefGrammarWeather,
  kDefGrammarUserPaths,
  kDefGrammarCount
};

const DefGrammarTable* GetDefGrammarTables();

// Parameter counts with a meaning of their own.
enum { kDefParamsAny = -2, kDefParamsStrings = -3, kDefParamsNumbers = -4 };

struct DefKeyword {
  const char* name = nullptr;
  int paramCount = 0;               // >= 0 exactly that many, else one of the kDefParams values
  std::vector<int> paramKinds;      // kDefStr / kDefNum per parameter for counts >= 0
  bool topLevelOnly = true;         // no allowed-parents list
  uint64_t parents = 0;             // bit per block index of the same grammar
  bool AllowedIn(int blockIndex) const {
    return blockIndex >= 0 && blockIndex < 64 && ((parents >> blockIndex) & 1u);
  }
};

struct DefGrammar {
  const char* title = "";
  std::vector<DefKeyword> blocks;
  std::vector<DefKeyword> commands;
  // Word -> kind 5 or 6 and index; the block table wins over the command table.
  struct Hit {
    int kind;
    int index;
  };
  bool Find(std::string_view word, uint32_t hash, Hit* hit) const;
  static uint32_t Hash(const char* s, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(s[i])) * 16777619u;
    return h;
  }

  // Open addressing over the keyword names (a power of two, at most half full).
  struct Slot {
    const char* name = nullptr;
    uint32_t length = 0;
    uint32_t hash = 0;
    Hit hit{0, 0};
  };
  std::vector<Slot> table;
  void Add(const char* name, Hit hit);
};

// The compiled grammars, built once on first use.
const DefGrammar& GetDefGrammar(DefGrammarId id);
