/*
 * Turns the textual keyword tables into grammars that can be searched by word. A parameter
 * signature becomes a count and a list of kinds, parent names become a bit mask over the same
 * grammar's block indices, and the keyword names go into an open-addressing hash table. All
 * grammars are compiled together on the first GetDefGrammar call and are only read afterwards.
 * Find expects a hash that the caller computed with DefGrammar::Hash over the same word.
 */
#include "services/DefGrammar.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "services/DefToken.h"

namespace {

std::vector<std::string_view> SplitWords(const char* text) {
  std::vector<std::string_view> words;
  std::string_view s(text);
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

void CompileParams(const char* params, DefKeyword* kw) {
  std::string_view p(params);
  if (p == "any") { kw->paramCount = kDefParamsAny; return; }
  if (p == "S...") { kw->paramCount = kDefParamsStrings; return; }
  if (p == "N...") { kw->paramCount = kDefParamsNumbers; return; }
  if (p == "-") { kw->paramCount = 0; return; }
  for (std::string_view w : SplitWords(params)) {
    if (w == "S") {
      kw->paramKinds.push_back(kDefStr);
    } else if (w == "N") {
      kw->paramKinds.push_back(kDefNum);
    } else if (w.size() > 1 && w[0] == 'x' && !kw->paramKinds.empty()) {
      // The kind being repeated is already in the list, so the loop adds repeat - 1 more: "N x5"
      // ends as five numbers, "S N x4" as one string and four numbers.
      int repeat = std::atoi(std::string(w.substr(1)).c_str());
      int kind = kw->paramKinds.back();
      for (int i = 1; i < repeat; ++i) kw->paramKinds.push_back(kind);
    }
  }
  kw->paramCount = static_cast<int>(kw->paramKinds.size());
}

void CompileTable(const DefKeywordEntry* table, const DefKeywordEntry* blocks,
                  std::vector<DefKeyword>* out) {
  size_t blockCount = 0;
  while (blocks[blockCount].name) ++blockCount;
  for (const DefKeywordEntry* e = table; e->name; ++e) {
    DefKeyword kw;
    kw.name = e->name;
    CompileParams(e->params, &kw);
    if (e->parents) {
      kw.topLevelOnly = false;
      // Bit b stands for blocks[b]: in the saved-object grammar "object object2" sets bits 0 and
      // 1, giving mask 3. A name that matches no block sets no bit.
      for (std::string_view parent : SplitWords(e->parents))
        for (size_t b = 0; b < blockCount && b < 64; ++b)
          if (parent == blocks[b].name) kw.parents |= uint64_t{1} << b;
    }
    out->push_back(std::move(kw));
  }
}

DefGrammar Compile(const DefGrammarTable& table) {
  DefGrammar g;
  g.title = table.title;
  CompileTable(table.blocks, table.blocks, &g.blocks);
  CompileTable(table.commands, table.blocks, &g.commands);
  // Saved objects have 3 blocks and 61 commands, so 64 keywords get 128 slots. The empty half
  // matters: an empty slot is what ends the probing in Add and in an unsuccessful Find.
  size_t size = 16;
  while (size < 2 * (g.blocks.size() + g.commands.size())) size *= 2;
  g.table.resize(size);
  for (size_t i = 0; i < g.blocks.size(); ++i) g.Add(g.blocks[i].name, {kDefBlock, static_cast<int>(i)});
  for (size_t i = 0; i < g.commands.size(); ++i)
    g.Add(g.commands[i].name, {kDefCommand, static_cast<int>(i)});
  return g;
}

}  // namespace

void DefGrammar::Add(const char* name, Hit hit) {
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  const uint32_t hash = Hash(name, length);
  const size_t mask = table.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = table[i];
    if (!slot.name) {
      slot = {name, length, hash, hit};
      return;
    }
    if (slot.length == length && std::memcmp(slot.name, name, length) == 0) return;  // block first
  }
}

bool DefGrammar::Find(std::string_view word, uint32_t hash, Hit* hit) const {
  const size_t mask = table.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = table[i];
    if (!slot.name) return false;
    if (slot.hash == hash && slot.length == word.size() &&
        std::memcmp(slot.name, word.data(), word.size()) == 0) {
      *hit = slot.hit;
      return true;
    }
  }
}

const DefGrammar& GetDefGrammar(DefGrammarId id) {
  static const std::vector<DefGrammar> grammars = [] {
    std::vector<DefGrammar> v;
    const DefGrammarTable* tables = GetDefGrammarTables();
    for (int i = 0; i < kDefGrammarCount; ++i) v.push_back(Compile(tables[i]));
    return v;
  }();
  // An id outside the enum falls back to the scenario script, which keeps the index within the
  // vector.
  if (id < 0 || id >= kDefGrammarCount) id = kDefGrammarScenarioScript;
  return grammars[id];
}
