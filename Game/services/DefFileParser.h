#pragma once
// Reads a definition file (blocks of commands) into a tree, checking each keyword's parameters
// against the grammar selected beforehand; CheckStructure then checks which keyword may stand in
// which block. Failures are return codes plus an error text; nothing is logged here.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "services/DefBlock.h"
#include "services/DefGrammar.h"
#include "services/DefToken.h"
#include "services/DefTokenizer.h"

class DefFileParser {
 public:
  // Files are read whole and every character may become a token: bound what one file may cost.
  static constexpr int kMaxFileSize = 16 * 1024 * 1024;
  // Nested blocks are parsed and checked recursively.
  static constexpr int kMaxDepth = 64;
  static constexpr size_t kErrorTextSize = 1024;

  DefFileParser() = default;
  ~DefFileParser() { Clear(); }
  DefFileParser(const DefFileParser&) = delete;
  DefFileParser& operator=(const DefFileParser&) = delete;

  void Clear();

  void UseScenarioScriptGrammar() { Use(kDefGrammarScenarioScript); }
  void UseScenarioResourceGrammar() { Use(kDefGrammarScenarioResource); }
  void UseSavedObjectGrammar() { Use(kDefGrammarSavedObject); }
  void UseTemplateGrammar() { Use(kDefGrammarTemplate); }
  void UseCursorGrammar() { Use(kDefGrammarCursor); }
  void UseMissionResourceGrammar() { Use(kDefGrammarMissionResource); }
  void UseEventGrammar() { Use(kDefGrammarEvent); }
  void UseSoundGrammar() { Use(kDefGrammarSound); }
  void UseWeaponGrammar() { Use(kDefGrammarWeapon); }
  void UseMenuGrammar() { Use(kDefGrammarMenu); }
  void UseCameraFxGrammar() { Use(kDefGrammarCameraFx); }
  void UseScriptStateGrammar() { Use(kDefGrammarScriptState); }
  void UseWeatherGrammar() { Use(kDefGrammarWeather); }
  void UseUserPathsGrammar() { Use(kDefGrammarUserPaths); }
  void Use(DefGrammarId id) { grammar_ = &GetDefGrammar(id); }

  // 0 parsed; -1 the file cannot be opened or the text has an error; -2 the file's size or
  // content cannot be read (or it is larger than kMaxFileSize).
  int Load(const char* path);
  // The same for a text in memory (a NUL ends it early): 0 or -1.
  int LoadText(const char* text, size_t size);

  int CheckStructure();

  const char* GetErrorText() const { return error_.c_str(); }
  int GetBlockCount() const { return static_cast<int>(top_.size()); }
  DefBlock* GetBlock(int i) const {
    return i >= 0 && i < GetBlockCount() ? top_[static_cast<size_t>(i)] : nullptr;
  }
  // Text of command keyword i of the selected grammar ("" when there is none).
  const char* GetCommandName(int i) const;
  const DefGrammar* GetGrammar() const { return grammar_; }

 private:
  int ParseText(const char* text, size_t size);  // text[size] is a NUL
  int Parse();
  DefBlock* ParseBlock(int depth);
  bool ParseItem(DefBlock* parent, int depth);
  DefCommand* ParseCommand();
  bool CollectParams(int terminator, int* first, int* count, bool block);
  bool CheckParams(const DefKeyword& kw, int first, int count, bool block);
  int CheckBlock(const DefBlock* block, int depth);
  void Advance() {
    if (pos_ + 1 < tokens_.size()) ++pos_;
  }
  const DefToken& Cur() const { return tokens_[pos_]; }
  void SetError(const DefToken* token, const char* message);

  const DefGrammar* grammar_ = nullptr;
  const DefGrammar* treeGrammar_ = nullptr;  // the one the tree was parsed with
  std::string error_;
  std::vector<DefBlock*> top_;
  std::vector<DefToken> tokens_;
  size_t pos_ = 0;
  DefStringArena strings_;
  std::deque<DefBlock> blockStore_;
  std::deque<DefCommand> commandStore_;
};
