/*
 * Turns definition text into a tree of blocks and commands by recursive descent. ParseText clears
 * the old tree, fills tokens_ and calls Parse, which moves pos_ forward through ParseBlock,
 * ParseItem and ParseCommand. Tree items point into tokens_ and live in the two stores, so the
 * token array must not change while the tree is in use. CheckStructure is a separate pass, run
 * after parsing, that tests whether each item may stand in its parent. Failures leave their text
 * in error_.
 */
#include "services/DefFileParser.h"

#include <cstdio>

// Every item and token pointer handed out before this call becomes invalid. The selected grammar_
// stays.
void DefFileParser::Clear() {
  top_.clear();
  blockStore_.clear();
  commandStore_.clear();
  tokens_.clear();
  strings_.Clear();
  pos_ = 0;
  error_.clear();
  treeGrammar_ = nullptr;
}

// Keeps one message, the latest; snprintf cuts it to the buffer. A null token gives the message
// without a position.
void DefFileParser::SetError(const DefToken* token, const char* message) {
  char buffer[kErrorTextSize];
  if (token) {
    std::snprintf(buffer, sizeof buffer, "token %s line %d col %d: %s",
                  DefTokenKindName(token->kind), token->line, token->col, message);
  } else {
    std::snprintf(buffer, sizeof buffer, "%s", message);
  }
  error_ = buffer;
}

const char* DefFileParser::GetCommandName(int i) const {
  if (!grammar_ || i < 0 || i >= static_cast<int>(grammar_->commands.size())) return "";
  return grammar_->commands[static_cast<size_t>(i)].name;
}

int DefFileParser::LoadText(const char* text, size_t size) {
  // The tokenizer runs to a NUL; a NUL inside the text ends it early.
  std::string copy(text ? text : "", text ? size : 0);
  return ParseText(copy.c_str(), copy.size());
}

int DefFileParser::ParseText(const char* text, size_t size) {
  Clear();
  // Must follow Clear, which resets it. CheckStructure relies on it after another grammar has been
  // selected.
  treeGrammar_ = grammar_;
  // A guess of one token per 4 bytes, so 400 bytes reserve 116; a wrong guess costs memory or a
  // regrowth, nothing else.
  tokens_.reserve(size / 4 + 16);
  DefTokenizer tokenizer(text, grammar_, &strings_);
  std::string message = tokenizer.Run(&tokens_);
  if (!message.empty()) {
    for (const DefToken& t : tokens_)
      if (t.kind == kDefError) {
        SetError(&t, message.c_str());
        break;
      }
  }
  return Parse();
}

// Accepts blocks alone at the top level. On failure top_ keeps the blocks completed before the bad
// one.
int DefFileParser::Parse() {
  pos_ = 0;
  while (Cur().kind == kDefBlock) {
    DefBlock* block = ParseBlock(0);
    if (!block) return -1;
    top_.push_back(block);
  }
  if (Cur().kind == kDefEof) return 0;
  SetError(&Cur(), "Invalid block found");
  return -1;
}

// Parameters are the tokens between the keyword and the terminator; they stay in the token array.
bool DefFileParser::CollectParams(int terminator, int* first, int* count, bool block) {
  *first = static_cast<int>(pos_);
  // Stops at the terminator without consuming it; the caller steps past it after checking the
  // parameters. Kinds from kDefOr to kDefComma are accepted as a range, so their order in the enum
  // matters. They are counted too: number, comma, number gives a count of 3.
  for (;;) {
    const int kind = Cur().kind;
    if (kind == terminator) break;
    if (kind == kDefStr || kind == kDefNum || (kind >= kDefOr && kind <= kDefComma)) {
      Advance();
      continue;
    }
    if (kind == kDefEof) {
      SetError(&Cur(), block ? "EOF found while looking for block parameters"
                             : "Premature end of file while reading command parameters");
    } else {
      SetError(&Cur(), block ? "Invalid block parameter"
                             : "Command parameters can be only strings and numbers");
    }
    return false;
  }
  *count = static_cast<int>(pos_) - *first;
  return true;
}

bool DefFileParser::CheckParams(const DefKeyword& kw, int first, int count, bool block) {
  // With a count of 0 this points at the terminator and is not read.
  const DefToken* params = &tokens_[static_cast<size_t>(first)];
  // Zero or more means an exact count with a fixed kind for each position; negative values are
  // codes for lists of free length.
  if (kw.paramCount >= 0) {
    if (count != kw.paramCount) {
      SetError(&Cur(), block ? "Block has incorrect number of parameters"
                             : "Command has incorrect number of parameters");
      return false;
    }
    for (int i = 0; i < count; ++i) {
      if (params[i].kind != kw.paramKinds[static_cast<size_t>(i)]) {
        SetError(&params[i], block ? "Block has parameter with invalid type"
                                   : "Command has parameter with invalid type");
        return false;
      }
    }
    return true;
  }
  // A block with a negative code takes any parameters. For commands, the number and string lists
  // demand one kind throughout, so a comma token fails them; other negative codes accept any mix.
  if (block) return true;
  if (kw.paramCount == kDefParamsNumbers || kw.paramCount == kDefParamsStrings) {
    const int want = kw.paramCount == kDefParamsNumbers ? kDefNum : kDefStr;
    for (int i = 0; i < count; ++i) {
      if (params[i].kind != want) {
        SetError(&params[i], want == kDefNum ? "No-number in number-list" : "No-string in string-list");
        return false;
      }
    }
  }
  return true;
}

DefBlock* DefFileParser::ParseBlock(int depth) {
  if (Cur().kind != kDefBlock) {
    SetError(&Cur(), "Block token missing");
    return nullptr;
  }
  // Bounds the recursion, so deeply nested input ends in an error instead of exhausting the stack.
  // Top blocks have depth 0, so kMaxDepth levels are accepted.
  if (depth >= kMaxDepth) {
    SetError(&Cur(), "Blocks nested too deep");
    return nullptr;
  }
  const DefToken* keyword = &Cur();
  Advance();
  int first = 0, count = 0;
  if (!CollectParams(kDefBracketOpen, &first, &count, true)) return nullptr;
  const DefKeyword& kw = grammar_->blocks[static_cast<size_t>(keyword->keyword)];
  if (!CheckParams(kw, first, count, true)) return nullptr;
  Advance();  // '{'

  // This reference stays in use while nested blocks are added to the same store, so the store must
  // not move its elements as it grows. A block whose body fails stays in the store, unlinked,
  // until Clear.
  DefBlock& block = blockStore_.emplace_back();
  block.keyword = keyword;
  block.params = &tokens_[static_cast<size_t>(first)];
  block.paramCount = count;
  for (;;) {
    if (Cur().kind == kDefBracketClose) {
      Advance();
      return &block;
    }
    if (Cur().kind == kDefEof) {
      SetError(&Cur(), "EOF found while looking for commands");
      return nullptr;
    }
    if (!ParseItem(&block, depth)) return nullptr;
  }
}

// Links an item to its parent after the item has parsed completely, which keeps items in file
// order and free of half-built entries.
bool DefFileParser::ParseItem(DefBlock* parent, int depth) {
  if (Cur().kind == kDefCommand) {
    DefCommand* command = ParseCommand();
    if (!command) return false;
    parent->items.push_back(command);
    return true;
  }
  if (Cur().kind == kDefBlock) {
    DefBlock* block = ParseBlock(depth + 1);
    if (!block) return false;
    parent->items.push_back(block);
    return true;
  }
  SetError(&Cur(), "Neither block nor command found into block");
  return false;
}

DefCommand* DefFileParser::ParseCommand() {
  const DefToken* keyword = &Cur();
  Advance();
  int first = 0, count = 0;
  // A command runs to its ';', so line breaks do not end it: a keyword, two numbers and ';' give a
  // count of 2.
  if (!CollectParams(kDefEol, &first, &count, false)) return nullptr;
  const DefKeyword& kw = grammar_->commands[static_cast<size_t>(keyword->keyword)];
  if (!CheckParams(kw, first, count, false)) return nullptr;
  Advance();  // ';'
  DefCommand& command = commandStore_.emplace_back();
  command.keyword = keyword;
  command.params = &tokens_[static_cast<size_t>(first)];
  command.paramCount = count;
  return &command;
}

// Indexes in the tree belong to the grammar it was parsed with, even if another was selected since.
int DefFileParser::CheckStructure() {
  // No tree has been parsed with a grammar, so there is nothing to check and the result is
  // success.
  if (!treeGrammar_) return 0;
  for (const DefBlock* block : top_)
    if (CheckBlock(block, 0) != 0) return -1;
  return 0;
}

// Goes down the tree depth first and stops at the first item its parent does not allow. The parent
// is given as its index among the grammar's blocks.
int DefFileParser::CheckBlock(const DefBlock* block, int depth) {
  const DefGrammar* grammar = treeGrammar_;
  const int parent = block->KeywordIndex();
  for (const DefItem* item : block->items) {
    // Blocks and commands are numbered separately, so the same index means different keywords; the
    // item's kind decides which table it is looked up in.
    const size_t index = static_cast<size_t>(item->KeywordIndex());
    if (item->IsBlock()) {
      if (!grammar->blocks[index].AllowedIn(parent)) {
        SetError(item->keyword, "Invalid block in block");
        return -1;
      }
      if (CheckBlock(item->AsBlock(), depth + 1) != 0) return -1;
    } else if (!grammar->commands[index].AllowedIn(parent)) {
      SetError(item->keyword, "Invalid command in block");
      return -1;
    }
  }
  return 0;
}
