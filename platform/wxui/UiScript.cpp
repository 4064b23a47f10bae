/*
 * Turns script text into a list of steps, without running anything. ParseScript cuts the source
 * into lines, looks up the first word in a table and then reads the arguments that this kind of
 * step takes. Word moves a position along the line, so successive calls yield successive
 * arguments, and Rest takes what is left, blanks inside it included. Number and Colour check a
 * word and store its value only when it is valid. The first bad line stops the parse.
 */
#include "platform/wxui/UiScript.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

#include "platform/wxui/BoxRules.h"

namespace wxui {
namespace {

using Kind = ScriptStep::Kind;

// The next blank-separated word of s from pos; "" at the end.
std::string Word(const std::string& s, size_t* pos) {
  // At the end of the line the result is "" and the position stays there. Number and Colour refuse
  // "", so a missing argument fails without a check of its own.
  size_t p = *pos;
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  size_t e = p;
  while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
  *pos = e;
  return s.substr(p, e - p);
}

std::string Rest(const std::string& s, size_t pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  size_t e = s.size();
  while (e > pos && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(pos, e - pos);
}

// Decimal, with an optional sign; *out keeps its old value on failure. Callers that need a lower
// bound test it themselves.
bool Number(const std::string& w, int* out) {
  if (w.empty()) return false;
  // strtol sets errno on overflow but never clears it, so an older error would make a good number
  // fail.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(w.c_str(), &end, 10);
  // The whole word must be used up: "12x" stops at the x and is refused.
  if (*end != 0 || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

// Six hex digits, 0xRRGGBB.
bool Colour(const std::string& w, int* out) {
  // The digit check comes first because strtol in base 16 would also take a sign or a "0x" prefix.
  // "00ff80" gives 0x00FF80.
  if (w.size() != 6 || w.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  *out = static_cast<int>(std::strtol(w.c_str(), nullptr, 16));
  return true;
}

}  // namespace

// Clears *steps first. On failure the steps read before the bad line stay in it, so the result has
// to be checked before they are used.
bool ParseScript(const std::string& source, std::vector<ScriptStep>* steps, std::string* error, int firstLine) {
  static const std::map<std::string, Kind> kKinds = {
      {"answer", Kind::Answer},     {"end", Kind::End},       {"command", Kind::Command},
      {"tool", Kind::Tool},
      {"select", Kind::Select},     {"activate", Kind::Activate}, {"set", Kind::Set},
      {"click", Kind::Click},       {"move", Kind::Move},
      {"list", Kind::List},         {"text", Kind::Text},     {"wait-line", Kind::WaitLine},
      {"wait-new-line", Kind::WaitNewLine}, {"wait-file", Kind::WaitFile}, {"wait-pixel", Kind::WaitPixel},
      {"wait-colour", Kind::WaitColour},
      {"sleep", Kind::Sleep},       {"shot", Kind::Shot},     {"shot-when", Kind::ShotWhen}, {"timeout", Kind::Timeout},
      {"quit", Kind::Quit},         {"enter", Kind::Enter},   {"windows", Kind::Windows},
      {"follow", Kind::Follow},     {"lenient", Kind::Lenient}};
  steps->clear();
  size_t start = 0;
  // Skipped lines count too, which keeps the numbers true to the file. Text ending in a line break
  // gets one more pass with an empty line, which is skipped.
  for (int lineNo = firstLine; start <= source.size(); ++lineNo) {
    size_t eol = source.find('\n', start);
    if (eol == std::string::npos) eol = source.size();
    std::string line = source.substr(start, eol - start);
    // Word does not treat '\r' as a blank, so with CRLF line ends "follow\r" would not be found in
    // the table.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = eol + 1;
    size_t pos = 0;
    const std::string word = Word(line, &pos);
    if (word.empty() || word[0] == '#') continue;
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    auto kind = kKinds.find(word);
    if (kind == kKinds.end()) return fail("unknown command \"" + word + "\"");
    ScriptStep step;
    step.kind = kind->second;
    step.line = lineNo;
    const std::string rest = Rest(line, pos);
    // The cases advance p from just after the command word. The || chains below run left to right,
    // so the words are taken in the order they are written, and the closing Rest test refuses
    // surplus text.
    size_t p = pos;
    switch (step.kind) {
      case Kind::Answer:
        step.number = AnswerFromName(rest);
        if (!step.number) return fail("answer needs ok, cancel, yes, no, retry, abort or ignore");
        break;
      case Kind::End:
        if (rest.empty()) return fail("end needs a button");
        step.text = rest;
        // Number fills id for a button given by number: "end 1001" gives id 1001 and text "1001".
        // For a name such as "ok" id stays 0 and only the text tells the button.
        if (!Number(rest, &step.id) && rest != "ok" && rest != "cancel" && rest != "yes" && rest != "no")
          return fail("end needs ok, cancel, yes, no or a button id");
        break;
      case Kind::Command:
      case Kind::Tool:
      case Kind::Enter:
      case Kind::List:
      case Kind::Text:
        if (!Number(Word(line, &p), &step.id) || !Rest(line, p).empty()) return fail(word + " needs a control id");
        break;
      case Kind::Select:
      case Kind::Activate:
        if (!Number(Word(line, &p), &step.id) || !Number(Word(line, &p), &step.number) || step.number < 0 ||
            !Rest(line, p).empty())
          return fail(word + " needs a control id and a row");
        break;
      case Kind::Click:
      case Kind::Move:
        if (!Number(Word(line, &p), &step.id) || !Number(Word(line, &p), &step.x) || !Number(Word(line, &p), &step.y) ||
            !Rest(line, p).empty())
          return fail(word + " needs a control id, x and y");
        break;
      case Kind::WaitPixel:
        if (!Number(Word(line, &p), &step.id) || !Number(Word(line, &p), &step.x) || !Number(Word(line, &p), &step.y) ||
            !Colour(Word(line, &p), &step.number) || !Rest(line, p).empty())
          return fail("wait-pixel needs a control id, x, y and a colour rrggbb");
        break;
      case Kind::ShotWhen:
        if (!Number(Word(line, &p), &step.id) || !Number(Word(line, &p), &step.x) || !Number(Word(line, &p), &step.y) ||
            !Colour(Word(line, &p), &step.number))
          return fail("shot-when needs a control id, x, y, a colour rrggbb and a file");
        step.text = Rest(line, p);
        if (step.text.empty()) return fail("shot-when needs a file");
        break;
      case Kind::WaitColour:
        if (!Colour(Word(line, &p), &step.number) || !Number(Word(line, &p), &step.count) || step.count < 1 ||
            !Rest(line, p).empty())
          return fail("wait-colour needs a colour rrggbb and a count");
        break;
      case Kind::Set:
        if (!Number(Word(line, &p), &step.id)) return fail("set needs a control id");
        // An empty text is accepted here, so "set 12" is a valid step.
        step.text = Rest(line, p);
        break;
      case Kind::WaitLine:
      case Kind::WaitNewLine:
      case Kind::WaitFile:
      case Kind::Shot:
      case Kind::Windows:
        step.text = rest;
        if (step.text.empty()) return fail(word + " needs a text");
        break;
      case Kind::Sleep:
      case Kind::Timeout:
        if (!Number(rest, &step.number) || step.number < 0) return fail(word + " needs milliseconds");
        break;
      case Kind::Follow:
      case Kind::Lenient:
        if (!rest.empty()) return fail(word + " takes nothing");
        break;
      case Kind::Quit:
        // A bare "quit" leaves number at its initial 0, which is the exit code.
        if (!rest.empty() && !Number(rest, &step.number)) return fail("quit takes an exit code");
        break;
    }
    steps->push_back(step);
  }
  return true;
}

}  // namespace wxui
