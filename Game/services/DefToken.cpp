/*
 * Turns a token kind into fixed text, either its name for messages or its spelling in a definition
 * file.
 */
#include "services/DefToken.h"

const char* DefTokenKindName(int kind) {
  // Indexed by kind, so the order has to follow DefTokenKind; kind 8 gives "or".
  static const char* const names[kDefKindCount] = {
      "STR", "NUM", "BRACKET_OPEN", "BRACKET_CLOSE", "EOL_CHAR", "BLOCK_TOKEN", "COMMAND_TOKEN",
      "EOF", "or", "not", "rnd", "(", ")", ",", "ERROR"};
  return kind >= 0 && kind < kDefKindCount ? names[kind] : "Unknown";
}

const char* DefTokenKindText(int kind) {
  switch (kind) {
    case kDefBracketOpen: return "{";
    case kDefBracketClose: return "}";
    case kDefEol: return ";";
    case kDefOr: return "or";
    case kDefNot: return "not";
    case kDefRnd: return "rnd";
    case kDefParenOpen: return "(";
    case kDefParenClose: return ")";
    case kDefComma: return ",";
    default: return "";
  }
}
