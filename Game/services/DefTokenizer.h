#pragma once
// Turns the text of a definition file into tokens, up to and including the EOF token.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "services/DefGrammar.h"
#include "services/DefToken.h"

// Storage of token texts: chunks that never move, so token pointers stay valid.
class DefStringArena {
 public:
  const char* Store(const char* text, size_t length);
  void Clear();

 private:
  static constexpr size_t kChunk = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t used_ = kChunk;
};

class DefTokenizer {
 public:
  // Longest string, word or number; longer ones become error tokens.
  static constexpr int kMaxTokenText = 259;

  // The text ends at its NUL.
  DefTokenizer(const char* text, const DefGrammar* grammar, DefStringArena* arena)
      : p_(text), lineStart_(text), grammar_(grammar), arena_(arena) {}

  // Appends every token to out; the last is the EOF token. Returns the message of the first error
  // token ("" when there is none).
  std::string Run(std::vector<DefToken>* out);

  // Number text as the tokenizer reads it: false when it holds no number.
  static bool ParseHex(const char* s, size_t n, uint32_t* value);
  static bool ParseDecimal(const char* s, size_t n, float* value);

 private:
  bool AtEnd() const { return *p_ == '\0'; }
  void NewLine() {
    ++line_;
    lineStart_ = p_ + 1;
  }
  const char* Next(DefToken* t);

  const char* p_;
  const char* lineStart_;
  int line_ = 1;
  const DefGrammar* grammar_;
  DefStringArena* arena_;
};
