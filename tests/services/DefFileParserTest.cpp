/*
 * Parses short definition texts from memory and checks the result code, the exact error text and
 * the tree of blocks, items and parameters. Each parser needs a grammar chosen before it parses,
 * because the grammar decides which words are keywords and what parameters they take. Parsing and
 * CheckStructure are separate steps: the first checks tokens and parameter lists, the second
 * whether a block or command may stand where it does. A new parse replaces the tree, so pointers
 * into it are fetched again each time. The later tests turn to large, deeply nested and randomly
 * damaged input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "services/DefFileParser.h"

namespace {

// Returns the parser's own code; the tree and the error text stay in p for the caller to examine.
int Parse(DefFileParser& p, const std::string& text) { return p.LoadText(text.data(), text.size()); }

struct ErrorCase {
  DefGrammarId grammar;
  const char* text;
  int result;
  const char* error;  // exact text; "" for success
};

const char* const kTemplateHead = "object \"tank\" \"of\" \"UnitTank\"\n{\n";

std::string Template(const std::string& body) { return std::string(kTemplateHead) + body + "}\n"; }

}  // namespace

TEST(DefFileParser, ErrorTextsNameKindLineAndColumn) {
  // Lines and columns count from 1 and point at the token where parsing stopped. In "object "a"
  // {}" the missing parameters are noticed at the opening bracket in column 12, not at the
  // keyword. In "  speed 1e+5;" the number ends after "1e" in column 10, so the error is the plus
  // sign in column 11.
  const ErrorCase cases[] = {
      {kDefGrammarTemplate, "", 0, ""},
      {kDefGrammarTemplate, "# only a comment", 0, ""},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {}\n# no final newline", 0, ""},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n}\n\n= 1", -1,
       "token ERROR line 4 col 1: Invalid block found"},
      {kDefGrammarTemplate, "speed 1;", -1, "token COMMAND_TOKEN line 1 col 1: Invalid block found"},
      {kDefGrammarTemplate, "object \"a\" {}", -1,
       "token BRACKET_OPEN line 1 col 12: Block has incorrect number of parameters"},
      {kDefGrammarTemplate, "object \"a\" 2 \"c\" {}", -1,
       "token NUM line 1 col 12: Block has parameter with invalid type"},
      {kDefGrammarTemplate, "object \"a\" \"b\"", -1,
       "token EOF line 1 col 15: EOF found while looking for block parameters"},
      {kDefGrammarTemplate, "object \"a\" ; {}", -1, "token EOL_CHAR line 1 col 12: Invalid block parameter"},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n  speed 1;\n", -1,
       "token EOF line 3 col 1: EOF found while looking for commands"},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n  speed 1", -1,
       "token EOF line 2 col 10: Premature end of file while reading command parameters"},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n  \"x\";\n}", -1,
       "token STR line 2 col 3: Neither block nor command found into block"},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n  speed 1 2;\n}", -1,
       "token EOL_CHAR line 2 col 12: Command has incorrect number of parameters"},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n  speed \"fast\";\n}", -1,
       "token STR line 2 col 9: Command has parameter with invalid type"},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n  step_frames 1 2 \"x\";\n}", -1,
       "token STR line 2 col 19: No-number in number-list"},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n  state \"a\" 7;\n}", -1,
       "token NUM line 2 col 13: No-string in string-list"},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n  info_id {\n}", -1,
       "token BRACKET_OPEN line 2 col 11: Command parameters can be only strings and numbers"},
      // Lines count inside strings and comments.
      {kDefGrammarTemplate, "# one\n\"two\nthree\" ! ", -1, "token STR line 2 col 1: Invalid block found"},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n  speed 0xZZ;\n}", -1,
       "token ERROR line 2 col 9: Command parameters can be only strings and numbers"},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n\tspeed -;\n}", -1,
       "token ERROR line 2 col 8: Command parameters can be only strings and numbers"},
      {kDefGrammarTemplate, "object \"a\" \"b\" \"c\" {\n  speed 1e+5;\n}", -1,
       "token ERROR line 2 col 11: Command parameters can be only strings and numbers"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    DefFileParser p;
    p.Use(c.grammar);
    EXPECT_EQ(Parse(p, c.text), c.result);
    EXPECT_STREQ(p.GetErrorText(), c.error);
  }
}

TEST(DefFileParser, KeywordsMustBeQuotedAsParameters) {
  DefFileParser p;
  p.UseTemplateGrammar();
  EXPECT_EQ(Parse(p, Template("  info_id \"object\";\n")), 0);
  EXPECT_EQ(p.CheckStructure(), 0);
  const DefToken* param = p.GetBlock(0)->GetItem(0)->Param(0);
  EXPECT_EQ(param->kind, kDefStr);
  EXPECT_STREQ(param->Text(), "object");
  // Without quotes the word is read as a block keyword and not as text, so the parameter list ends
  // in an error at column 11.
  EXPECT_EQ(Parse(p, Template("  info_id object;\n")), -1);
  EXPECT_STREQ(p.GetErrorText(),
               "token BLOCK_TOKEN line 3 col 11: Command parameters can be only strings and numbers");
  // A word that is no keyword needs no quotes.
  EXPECT_EQ(Parse(p, Template("  info_id tank_info;\n")), 0);
  EXPECT_STREQ(p.GetBlock(0)->GetItem(0)->Param(0)->Text(), "tank_info");
}

TEST(DefFileParser, NumberTokens) {
  DefFileParser p;
  p.UseTemplateGrammar();
  // Ten tokens that a stricter reader would refuse in part. "10px" keeps its leading 10, "3-4" is
  // one token worth 3, a repeated "0x" is skipped, "0x-1" wraps to all bits set, and "1e" without
  // an exponent is 1.
  ASSERT_EQ(Parse(p, Template("  tint 0x1F 0XfF 1.5e2 10px -.5 5. 3-4 0x0x10 0x-1 1e;\n")), 0);
  const DefItem* tint = p.GetBlock(0)->GetItem(0);
  ASSERT_EQ(tint->ParamCount(), 10);
  EXPECT_EQ(tint->Param(0)->Int(), 31u);
  EXPECT_EQ(tint->Param(1)->Int(), 255u);
  EXPECT_FLOAT_EQ(tint->Param(2)->Float(), 150.0f);
  EXPECT_FLOAT_EQ(tint->Param(3)->Float(), 10.0f);
  EXPECT_FLOAT_EQ(tint->Param(4)->Float(), -0.5f);
  EXPECT_FLOAT_EQ(tint->Param(5)->Float(), 5.0f);
  EXPECT_FLOAT_EQ(tint->Param(6)->Float(), 3.0f);
  EXPECT_EQ(tint->Param(7)->Int(), 16u);
  EXPECT_EQ(tint->Param(8)->Int(), 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(tint->Param(9)->Float(), 1.0f);
  // An index past the last parameter gives null, which callers can use to detect optional ones.
  EXPECT_EQ(tint->Param(10), nullptr);
  // An integer field read from a decimal number is truncated toward zero.
  EXPECT_EQ(tint->Param(2)->Trunc(), 150);
  EXPECT_EQ(tint->Param(4)->Trunc(), 0);
  ASSERT_EQ(Parse(p, Template("  tint -2.75 3e20 0x40400000;\n")), 0);
  // The parse above replaced the tree, so the old item pointer must not be used any more.
  tint = p.GetBlock(0)->GetItem(0);
  EXPECT_EQ(tint->Param(0)->Trunc(), -2);
  EXPECT_EQ(tint->Param(1)->Trunc(), 2147483647);  // clamped, never undefined
  EXPECT_EQ(tint->Param(2)->Int(), 0x40400000u);   // the raw bits, which a float field reads as 3
  EXPECT_EQ(tint->Param(2)->Float(), 3.0f);

  // Words the C library would read as numbers are none here.
  float f;
  EXPECT_FALSE(DefTokenizer::ParseDecimal("-inf", 4, &f));
  EXPECT_FALSE(DefTokenizer::ParseDecimal("-nan", 4, &f));
  EXPECT_FALSE(DefTokenizer::ParseDecimal(".", 1, &f));
  // The call succeeds with 0 because reading stops at the 'x'; the C library's strtod would take
  // the same text as hexadecimal 16.
  EXPECT_TRUE(DefTokenizer::ParseDecimal("0x10", 4, &f));  // only its leading 0
  EXPECT_EQ(f, 0.0f);
  // A number too large for a float is still accepted and becomes infinity, which is why Trunc has
  // to clamp.
  EXPECT_TRUE(DefTokenizer::ParseDecimal("1e99", 4, &f));
  EXPECT_TRUE(std::isinf(f));
  uint32_t v;
  EXPECT_FALSE(DefTokenizer::ParseHex("", 0, &v));
  EXPECT_TRUE(DefTokenizer::ParseHex("123456789", 9, &v));
  // Nine digits need 36 bits; the first digit is shifted out and the low 32 bits remain.
  EXPECT_EQ(v, 0x23456789u);
}

TEST(DefFileParser, ParameterListSignatures) {
  DefFileParser p;
  p.UseTemplateGrammar();
  // -2: anything of an expression; -3 strings; -4 numbers; all accept an empty list.
  ASSERT_EQ(Parse(p, Template("  create_cond not ( \"a\" or rnd 3 ) , 0x2;\n"
                              "  sound_hit \"a\" \"b\" c;\n"
                              "  step_frames 1 2 3 4;\n"
                              "  step_frames;\n"
                              "  set_ballistic_shot;\n")),
            0);
  const DefBlock* b = p.GetBlock(0);
  ASSERT_EQ(b->GetItemCount(), 5);
  // Brackets, commas and operators are kept as parameters of their own, in source order. The
  // parser stores the expression flat and does not build a tree from it.
  const int kinds[] = {kDefNot, kDefParenOpen, kDefStr, kDefOr, kDefRnd, kDefNum, kDefParenClose,
                       kDefComma, kDefNum};
  ASSERT_EQ(b->GetItem(0)->ParamCount(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(b->GetItem(0)->Param(i)->kind, kinds[i]);
  // The unquoted word c is not a keyword, so it counts as a string here.
  EXPECT_EQ(b->GetItem(1)->ParamCount(), 3);
  EXPECT_EQ(b->GetItem(2)->ParamCount(), 4);
  EXPECT_EQ(b->GetItem(3)->ParamCount(), 0);
  // Operators are no numbers for a fixed signature.
  EXPECT_EQ(Parse(p, Template("  speed ( 1 );\n")), -1);
  EXPECT_EQ(Parse(p, Template("  set_ballistic_shot 1;\n")), -1);
  // The number of parameters is checked when the list ends, so the error names the semicolon in
  // column 23 and not the surplus 1 in column 22.
  EXPECT_STREQ(p.GetErrorText(), "token EOL_CHAR line 3 col 23: Command has incorrect number of parameters");
  // A block with "any" takes expressions too.
  p.UseScenarioScriptGrammar();
  EXPECT_EQ(Parse(p, "scenario \"s\" { cond not \"won\" or ( rnd 3 , 2 ) { play \"x\"; } }"), 0);
}

TEST(DefFileParser, BlocksBeforeAnErrorStayUntilClear) {
  DefFileParser p;
  p.UseWeaponGrammar();
  EXPECT_EQ(Parse(p, "weapon \"a\" { shot_sound \"s\"; }\nweapon \"b\" { bad; }"), -1);
  // Block "b" failed halfway and is not added, while "a", completed before it, can still be used.
  ASSERT_EQ(p.GetBlockCount(), 1);
  EXPECT_STREQ(p.GetBlock(0)->Param(0)->Text(), "a");
  EXPECT_STREQ(p.GetCommandName(2), "exp_sound");
  // An index outside the command table gives an empty string and not null, so the result can be
  // printed directly.
  EXPECT_STREQ(p.GetCommandName(4), "");
  EXPECT_STREQ(p.GetCommandName(-1), "");
  p.Clear();
  EXPECT_EQ(p.GetBlockCount(), 0);
  EXPECT_STREQ(p.GetErrorText(), "");
  // Loading again replaces the tree.
  EXPECT_EQ(Parse(p, "weapon \"c\" { } weapon \"d\" { }"), 0);
  // The count is 2, so the new blocks were not appended to older ones.
  EXPECT_EQ(p.GetBlockCount(), 2);
}

TEST(DefFileParser, FindByKeywordWrapsFromTheCursor) {
  DefFileParser p;
  p.UseWeaponGrammar();
  ASSERT_EQ(Parse(p, "weapon \"w\" { shot_sound \"a\"; shot_anim \"b\"; shot_sound \"c\"; }"), 0);
  DefBlock* b = p.GetBlock(0);
  // With the cursor at 0 the first search looks at item 0 last.
  EXPECT_STREQ(b->FindByKeyword(0)->Param(0)->Text(), "c");
  EXPECT_STREQ(b->FindByKeyword(0)->Param(0)->Text(), "a");
  EXPECT_STREQ(b->FindByKeyword(0)->Param(0)->Text(), "c");
  EXPECT_EQ(b->FindByKeyword(3), nullptr);
  // The failed search for keyword 3 left the cursor on the last hit.
  EXPECT_EQ(b->cursor, 2);
  EXPECT_STREQ(b->FindByName("shot_anim")->Param(0)->Text(), "b");
  EXPECT_STREQ(b->FindByName("shot_sound")->Param(0)->Text(), "a");  // cursor did not move
  EXPECT_EQ(b->cursor, 2);
  EXPECT_EQ(b->FindByName("exp_anim"), nullptr);
}

TEST(DefFileParser, StructureCheck) {
  // Here result and error belong to CheckStructure; the text itself must parse without error in
  // each case.
  struct Case {
    DefGrammarId grammar;
    const char* text;
    int result;
    const char* error;
  };
  // The cases pair a place where a word is allowed with one where it is not: case inside switch
  // but not directly inside scenario, name in event but not in start_conds, x_poz in menu but not
  // in texture.
  const Case cases[] = {
      {kDefGrammarScenarioScript, "scenario \"s\" {\n  case 1 { }\n}", -1,
       "token BLOCK_TOKEN line 2 col 3: Invalid block in block"},
      {kDefGrammarScenarioScript, "scenario \"s\" { switch { case 1 { play \"a\"; } default { } } }", 0, ""},
      // Any block may stand at the top level.
      {kDefGrammarScenarioScript, "case 1 { set \"x\"; }", 0, ""},
      {kDefGrammarEvent, "event { name \"e\"; start_conds { defined \"x\"; } }", 0, ""},
      {kDefGrammarEvent, "event { start_conds { name \"e\"; } }", -1,
       "token COMMAND_TOKEN line 1 col 23: Invalid command in block"},
      {kDefGrammarEvent, "event { defined \"x\"; }", -1,
       "token COMMAND_TOKEN line 1 col 9: Invalid command in block"},
      {kDefGrammarMenu, "texture \"t\" { x_size 4; }", 0, ""},
      {kDefGrammarMenu, "menu \"m\" { x_poz 1; x_size 4; }", 0, ""},
      {kDefGrammarMenu, "texture \"t\" { x_poz 1; }", -1,
       "token COMMAND_TOKEN line 1 col 15: Invalid command in block"},
      // Top-level-only blocks are refused when nested.
      {kDefGrammarMenu, "menu \"m\" { button \"b\" { } }", -1,
       "token BLOCK_TOKEN line 1 col 12: Invalid block in block"},
      {kDefGrammarUserPaths, "user_paths { path { point 1 2 3 4 5; } }", 0, ""},
      {kDefGrammarUserPaths, "path_group_list { path { } }", -1,
       "token BLOCK_TOKEN line 1 col 19: Invalid block in block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DefFileParser p;
    p.Use(c.grammar);
    ASSERT_EQ(Parse(p, c.text), 0) << p.GetErrorText();
    // The check works on the finished tree, yet its messages give line and column, so the tokens
    // in the tree keep their source positions.
    EXPECT_EQ(p.CheckStructure(), c.result);
    EXPECT_STREQ(p.GetErrorText(), c.error);
  }
}

TEST(DefFileParser, SavedObjectParameterCounts) {
  DefFileParser p;
  p.UseSavedObjectGrammar();
  std::string numbers31;
  for (int i = 0; i < 31; ++i) numbers31 += " 1";
  // With 31 numbers building_data is refused, and the same list with one more is accepted.
  EXPECT_EQ(Parse(p, "object \"o\" {\n building_data" + numbers31 + ";\n}"), -1);
  EXPECT_NE(std::strstr(p.GetErrorText(), "Command has incorrect number of parameters"), nullptr);
  EXPECT_EQ(Parse(p, "object \"o\" {\n building_data" + numbers31 + " 1;\n}"), 0);
  // building_data2 takes 62 numbers here, twice the 31 built above, and all of them must be kept.
  EXPECT_EQ(Parse(p, "object2 \"o\" 7 {\n building_data2" + numbers31 + numbers31 + ";\n}"), 0);
  EXPECT_EQ(p.GetBlock(0)->GetItem(0)->ParamCount(), 62);
}

// Input beyond the sizes the original kept in fixed arrays is held or refused, never overflows.
TEST(DefFileParser, LimitsAreHeldOrRefused) {
  DefFileParser p;
  p.UseSavedObjectGrammar();
  std::string text;
  // 2000 top-level blocks, one of 20000 items, one command of 1000 parameters.
  for (int i = 0; i < 2000; ++i) text += "player { iq 1; }\n";
  text += "object \"big\" {\n";
  for (int i = 0; i < 20000; ++i) text += "level 1;\n";
  text += "building_data2";
  for (int i = 0; i < 1000; ++i) text += " 2";
  text += ";\n}\n";
  ASSERT_EQ(Parse(p, text), 0) << p.GetErrorText();
  // The 2000 small blocks come first, so the big one is the 2001st, at index 2000.
  EXPECT_EQ(p.GetBlockCount(), 2001);
  // The 20000 level commands and the one building_data2 after them make 20001 items, with the long
  // parameter list at index 20000.
  EXPECT_EQ(p.GetBlock(2000)->GetItemCount(), 20001);
  EXPECT_EQ(p.GetBlock(2000)->GetItem(20000)->ParamCount(), 1000);
  EXPECT_EQ(p.CheckStructure(), 0);

  // Strings, words and numbers beyond 259 characters are error tokens.
  const std::string s259(259, 'a'), s260(260, 'a');
  // 259 characters is the longest accepted string, and it must be kept whole; one more turns the
  // entire string into an error token, reported at its opening quote in column 8.
  EXPECT_EQ(Parse(p, "object \"" + s259 + "\" { }"), 0);
  EXPECT_EQ(std::strlen(p.GetBlock(0)->Param(0)->Text()), 259u);
  EXPECT_EQ(Parse(p, "object \"" + s260 + "\" { }"), -1);
  EXPECT_STREQ(p.GetErrorText(), "token ERROR line 1 col 8: Invalid block parameter");
  EXPECT_EQ(Parse(p, "object " + s260 + " { }"), -1);
  // The length limit holds for numbers as well, here with 300 digits.
  EXPECT_EQ(Parse(p, "object \"a\" { level " + std::string(300, '7') + "; }"), -1);

  // Deep nesting is refused before it can exhaust the stack.
  p.UseScenarioScriptGrammar();
  std::string deep = "scenario \"s\" {";
  for (int i = 0; i < 100000; ++i) deep += "cond{";
  EXPECT_EQ(Parse(p, deep), -1);
  // The text before the first "cond{" is 14 characters long and each "cond{" takes 5, so column
  // 330 is 15 + 63 * 5, the start of the 64th. At that point scenario and 63 cond blocks are open.
  EXPECT_STREQ(p.GetErrorText(), "token BLOCK_TOKEN line 1 col 330: Blocks nested too deep");
  // An unterminated string ends with the text; a NUL ends the text early.
  EXPECT_EQ(Parse(p, "scenario \"s"), -1);
  // The open string is taken as a complete parameter, so the error is the end of text in column 12
  // while more parameters or a bracket are awaited.
  EXPECT_STREQ(p.GetErrorText(), "token EOF line 1 col 12: EOF found while looking for block parameters");
  const char withNul[] = "scenario \"s\" { }\0 garbage {";
  // The length counts the NUL inside the text but leaves out the literal's own terminator. Success
  // shows that the unclosed bracket after the NUL is not parsed.
  EXPECT_EQ(p.LoadText(withNul, sizeof withNul - 1), 0);
  // Bytes outside ASCII are unknown tokens.
  EXPECT_EQ(Parse(p, "scenario \"s\" { play \xE9t\xE9; }"), -1);
}

// Random damage to a valid file: every outcome is a clean return with an error text.
TEST(DefFileParser, DamagedFilesFailCleanly) {
  const std::string base =
      "event\n{\n  name \"e1\";\n  flags 0x10;\n  start_conds\n  {\n    units_in_square \"u\" 1 2 3 4 "
      "5 6;\n    camera_foward;\n  }\n  create_object \"tank\" 1 -2.5 3e1;\n}\n";
  // The characters are those with a meaning to the tokenizer, such as brackets, quotes, comment
  // signs, digits and signs, so an inserted one is likely to change the tokens around it.
  const char alphabet[] = "{}();,\"#\n -.0x9aZ_=";
  // The fixed seed makes each run damage the text in the same way, so a failure can be repeated.
  std::mt19937 rng(1234);
  for (int i = 0; i < 3000; ++i) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the length, which is valid for an insertion at the end and which
      // the erase case skips. The + 1 also avoids a division by zero once a cut has left the text
      // empty.
      const size_t at = rng() % (text.size() + 1);
      switch (rng() % 3) {
        case 0: text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        default: text.resize(at); break;
      }
    }
    DefFileParser p;
    p.UseEventGrammar();
    const int r = Parse(p, text);
    if (r == 0) {
      // Damage can leave a text that still parses, for example when it is cut to nothing. It then
      // goes through the structure check, which may refuse it with a token message of its own.
      const int check = p.CheckStructure();
      EXPECT_TRUE(check == 0 || std::strncmp(p.GetErrorText(), "token ", 6) == 0) << text;
    } else {
      // Text from memory has a single failure code; -2 belongs to loading a file past the size
      // bound.
      ASSERT_EQ(r, -1);
      EXPECT_EQ(std::strncmp(p.GetErrorText(), "token ", 6), 0) << text;
    }
  }
}
