/*
 * Looks up, lists and changes entries of INI files: "[section]" lines with "key=value" lines below
 * them. Each call reads and parses the file anew and caches nothing. Parse records each line's
 * position in the text along with its name and value; look-ups use the names, while
 * WriteProfileString uses the positions to change one entry and leave the other lines as they are.
 * Names match without regard to ASCII case, and the first match wins. The log sink is the one
 * piece of state shared between calls.
 */
#include "platform/ini/Profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/fs/Fs.h"

namespace pini {
namespace {

// Returned by reference so that SetLogSink can assign it. As a local static it is ready even for
// calls made while other globals are being set up.
LogSink& Sink() {
  static LogSink sink = nullptr;
  return sink;
}

// A sink gets the line without a line break; the break is added for stderr alone.
void Say(const std::string& line) {
  if (LogSink sink = Sink())
    sink(line.c_str());
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Folds A to Z and nothing else, whatever the locale; bytes of accented letters must match
// exactly.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool SameName(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// Two names fold to the same string exactly when SameName would match them, which lets the listing
// functions find duplicates with a set.
std::string Folded(std::string s) {
  for (char& c : s) c = Fold(c);
  return s;
}

std::string Trim(const char* begin, const char* end) {
  while (begin < end && Blank(*begin)) ++begin;
  while (end > begin && Blank(end[-1])) --end;
  return std::string(begin, end);
}

// Other covers blank lines, comments, lines without a usable '=' and entries above the first
// section.
enum class Kind { Other, Section, Key };

struct Line {
  // Offsets into the parsed text, valid until that text changes. For "a=1\r\n" at the start of a
  // file they are 0, 3 and 5.
  size_t begin = 0, end = 0, next = 0;  // text, end of text (before CR LF or LF), start of the next line
  Kind kind = Kind::Other;
  // Spaces and tabs alone. A comment is of kind Other but not blank, which decides where a new key
  // goes.
  bool blank = true;
  std::string name, value;
  int section = -1;  // index of the section line above, -1 before the first
};

// Splits the text into lines; a line past kMaxLineBytes is read as its first kMaxLineBytes bytes.
std::vector<Line> Parse(const std::string& text) {
  std::vector<Line> lines;
  int section = -1;
  size_t pos = 0;
  while (pos < text.size()) {
    Line line;
    line.begin = pos;
    // Bounded by the text's size, so a zero byte in the file does not end the search.
    const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
    // A last line without a line feed runs to the end of the text, and next is then the text's
    // size, which ends the loop.
    const size_t eol = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    line.next = lf ? eol + 1 : text.size();
    line.end = (eol > pos && text[eol - 1] == '\r') ? eol - 1 : eol;
    pos = line.next;
    const char* b = text.data() + line.begin;
    // The length limit applies to reading the name and value. begin, end and next still span the
    // whole line, so an edit replaces or removes all of it.
    const char* e = text.data() + std::min(line.end, line.begin + kMaxLineBytes);
    while (b < e && Blank(*b)) ++b;
    line.blank = b == e;
    // Searched from the back, so the last ']' closes the name: "[a]b]" names the section "a]b",
    // and what follows that bracket is ignored. A '[' line without any ']' may still be read as a
    // key.
    const char* close = nullptr;
    if (b < e && *b == '[')
      for (const char* p = e; p > b; --p)
        if (p[-1] == ']') {
          close = p - 1;
          break;
        }
    if (close) {
      line.kind = Kind::Section;
      line.name = Trim(b + 1, close);
      // The index this line will have once it is pushed below.
      section = static_cast<int>(lines.size());
    } else if (b < e && *b != ';' && section >= 0) {
      // The first '=' separates: "a=b=c" is key "a" with value "b=c". A line that starts with '='
      // is no key.
      const char* eq = static_cast<const char*>(std::memchr(b, '=', static_cast<size_t>(e - b)));
      if (eq && eq > b) {
        line.kind = Kind::Key;
        line.name = Trim(b, eq);
        line.value = Trim(eq + 1, e);
        const size_t n = line.value.size();
        // Removes one matching pair of quotes, after the trim, so blanks inside the quotes
        // survive. The length check keeps a lone quote from counting as both ends.
        if (n >= 2 && (line.value[0] == '"' || line.value[0] == '\'') && line.value[n - 1] == line.value[0])
          line.value = line.value.substr(1, n - 2);
        if (line.name.empty()) line.kind = Kind::Other;
      }
    }
    line.section = line.kind == Kind::Section ? -1 : section;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Reads up to limit bytes; false when the file is missing or unreadable (errno tells why).
bool ReadText(const std::string& path, size_t limit, std::string* text, bool* cut) {
  text->clear();
  *cut = false;
  pfs::File* f = pfs::OpenHost(path, pfs::Mode::Read);
  if (!f) return false;
  char buf[16384];
  for (;;) {
    // Asks for up to one byte past the limit, which tells a file of exactly limit bytes from a
    // longer one. As the text holds at most limit bytes here, want is at least 1.
    const size_t want = std::min(sizeof buf, limit + 1 - text->size());
    const size_t n = pfs::Read(f, buf, want);
    if (n == 0) break;
    text->append(buf, n);
    if (text->size() > limit) {
      text->resize(limit);
      *cut = true;
      break;
    }
  }
  pfs::Close(f);
  return true;
}

// The file's lines, read for a look-up; empty when it is missing.
std::vector<Line> Load(const std::string& path, std::string* text) {
  bool cut = false;
  // No lines means that no section is found, so a missing file gives callers their defaults and
  // empty lists.
  if (!ReadText(path, kMaxFileBytes, text, &cut)) return {};
  // A look-up makes do with the start of an oversized file, whereas WriteProfileString refuses
  // such a file.
  if (cut) Say("Profile: " + path + " is larger than " + std::to_string(kMaxFileBytes) + " bytes; only its start is read");
  return Parse(*text);
}

// The first section of that name wins; since FindKey stops at the next section line, keys under a
// later duplicate are not found.
int FindSection(const std::vector<Line>& lines, const char* section) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == Kind::Section && SameName(lines[i].name, section)) return static_cast<int>(i);
  return -1;
}

// Needs the index of a section line that was found; the search starts on the line below it.
int FindKey(const std::vector<Line>& lines, int section, const char* key) {
  for (size_t i = static_cast<size_t>(section) + 1; i < lines.size() && lines[i].kind != Kind::Section; ++i)
    if (lines[i].kind == Kind::Key && SameName(lines[i].name, key)) return static_cast<int>(i);
  return -1;
}

// The value of the key; false when it is missing.
bool Lookup(const char* section, const char* key, const std::string& path, std::string* value) {
  if (!section || !key) return false;
  std::string text;
  const std::vector<Line> lines = Load(path, &text);
  const int s = FindSection(lines, section);
  if (s < 0) return false;
  const int k = FindKey(lines, s, key);
  if (k < 0) return false;
  *value = lines[static_cast<size_t>(k)].value;
  // A key with nothing after its '=' counts as found, so the caller gets an empty value and not
  // its default.
  return true;
}

// Null counts as having no break, because a null value is how a caller asks for deletion.
bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

// A null sink sends the messages back to stderr.
void SetLogSink(LogSink sink) { Sink() = sink; }

size_t GetProfileString(const char* section, const char* key, const char* def, char* buf, size_t size,
                        const std::string& path) {
  if (!buf || size == 0) return 0;
  std::string value;
  if (!Lookup(section, key, path, &value)) value = def ? def : "";
  // The value ends at its first zero byte, if the file has one, and a byte stays free for the
  // terminator: "hello" with size 4 gives "hel" and returns 3.
  const size_t n = std::min(std::strlen(value.c_str()), size - 1);
  std::memcpy(buf, value.data(), n);
  buf[n] = 0;
  return n;
}

// Here size still counts a terminator, so the text matches what the buffer version gives: size 4
// also turns "hello" into "hel".
std::string GetProfileString(const char* section, const char* key, const char* def, const std::string& path,
                             size_t size) {
  if (size == 0) return std::string();
  std::string value;
  if (!Lookup(section, key, path, &value)) value = def ? def : "";
  value.resize(std::min(std::strlen(value.c_str()), size - 1));
  return value;
}

// Reads an optional sign and the digits after it: "12abc" gives 12. A key whose value has no
// leading number gives 0; def is for a missing key.
int GetProfileInt(const char* section, const char* key, int def, const std::string& path) {
  std::string value;
  if (!Lookup(section, key, path, &value)) return def;
  size_t i = 0;
  const bool negative = i < value.size() && value[i] == '-';
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  int64_t n = 0;
  // Digits past INT_MAX are skipped without being added, so n stays below about ten times INT_MAX
  // and cannot overflow 64 bits. "99999999999" stops at 9999999999 and is clamped below.
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    if (n <= INT_MAX) n = n * 10 + (value[i] - '0');
  // The sign comes before the clamping, so "-2147483648" is returned exactly.
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

// A null value deletes the key. Deleting what is not there succeeds without writing the file.
bool WriteProfileString(const char* section, const char* key, const char* value, const std::string& path) {
  // These characters would read back as something else: key "a=b" with value "1" would become key
  // "a" with value "b=1", and a line break would start a new line.
  if (!section || !key || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      std::strchr(section, ']') || std::strchr(key, '=') || !*key) {
    Say(std::string("Profile: ") + path + ": refused to write a section or key with a line break, ']' or '='");
    return false;
  }
  std::string text;
  bool cut = false;
  if (!ReadText(path, kMaxFileBytes, &text, &cut)) {
    // A missing file simply starts empty. After any other failure the old contents are unknown,
    // and writing would replace them with this one entry.
    if (errno != ENOENT) {
      Say("Profile: cannot read " + path + ": " + std::strerror(errno));
      return false;
    }
    text.clear();
  }
  // The text lacks the file's tail here, so writing it back would lose that part.
  if (cut) {
    Say("Profile: " + path + " is larger than " + std::to_string(kMaxFileBytes) + " bytes; it is not rewritten");
    return false;
  }
  const size_t firstLf = text.find('\n');
  // Follows the file's first line break; a file without one gets CR LF. The test for position 0
  // keeps the index from going below the start.
  const std::string eol = (firstLf != std::string::npos && (firstLf == 0 || text[firstLf - 1] != '\r')) ? "\n" : "\r\n";
  const std::vector<Line> lines = Parse(text);
  const int s = FindSection(lines, section);
  const std::string entry = std::string(key) + "=" + (value ? value : "");
  if (s >= 0) {
    const int k = FindKey(lines, s, key);
    if (k >= 0) {
      // A replacement keeps the file's spelling of the key and its line break: setting "Name = x"
      // to y gives "Name=y". A deletion runs to next and so takes the break along.
      const Line& line = lines[static_cast<size_t>(k)];
      if (value)
        text.replace(line.begin, line.end - line.begin, line.name + "=" + value);
      else
        text.erase(line.begin, line.next - line.begin);
    } else if (value) {
      // After the section's last line that is not blank, so that blank lines before the next
      // section stay where they are.
      size_t last = static_cast<size_t>(s);
      // Starts from the section line itself, so in an empty section the key goes directly below
      // the header.
      for (size_t i = last + 1; i < lines.size() && lines[i].kind != Kind::Section; ++i)
        if (!lines[i].blank) last = i;
      // Inserted before that line's own break, with a break in front, so it also works when the
      // file ends without one.
      text.insert(lines[last].end, eol + entry);
    } else {
      return true;
    }
  } else {
    if (!value) return true;
    if (!text.empty() && text.back() != '\n') text += eol;
    // Puts a blank line before the new section unless the file is empty or already ends with one.
    // lines still describes the text as it was before the break added above.
    if (!lines.empty() && !lines.back().blank) text += eol;
    text += "[" + std::string(section) + "]" + eol + entry + eol;
  }
  if (!pfs::WriteHostFileAtomic(path, text.data(), text.size())) {
    Say("Profile: cannot write " + path + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

std::vector<std::string> SectionNames(const std::string& path) {
  std::string text;
  std::vector<std::string> out;
  // Names that differ in case alone are listed once, in the spelling of the first, the one that
  // look-ups find.
  std::unordered_set<std::string> seen;
  for (const Line& line : Load(path, &text))
    if (line.kind == Kind::Section && seen.insert(Folded(line.name)).second) out.push_back(line.name);
  return out;
}

std::vector<std::string> KeyNames(const char* section, const std::string& path) {
  std::vector<std::string> out;
  if (!section) return out;
  std::string text;
  const std::vector<Line> lines = Load(path, &text);
  const int s = FindSection(lines, section);
  if (s < 0) return out;
  std::unordered_set<std::string> seen;
  // Stops at the next section line as FindKey does, so the list holds just keys that a look-up can
  // reach.
  for (size_t i = static_cast<size_t>(s) + 1; i < lines.size() && lines[i].kind != Kind::Section; ++i)
    if (lines[i].kind == Kind::Key && seen.insert(Folded(lines[i].name)).second) out.push_back(lines[i].name);
  return out;
}

}  // namespace pini
