/*
 * Reads, edits and writes desktop entry files as a list of lines, so that comments, unknown keys
 * and other groups survive an edit. Parsing splits the text and requires the main group; lookups
 * and changes search that group's lines afresh each time, and Text joins the lines again. Values
 * are kept raw, so callers escape them before Set, as NewDesktopEntry does for the lines it
 * builds.
 */
#include "installer/DesktopEntry.h"

#include <cstring>

namespace installer {

namespace {

constexpr char kGroup[] = "[Desktop Entry]";

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// The index range [begin, end) of the group's lines (after its header).
bool GroupRange(const std::vector<std::string>& lines, size_t* begin, size_t* end) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (Trim(lines[i]) != kGroup) continue;
    // The group runs to the next line that starts with a bracket, or to the end of the file.
    size_t j = i + 1;
    while (j < lines.size() && !(Trim(lines[j]).size() > 0 && Trim(lines[j])[0] == '[')) ++j;
    *begin = i + 1;
    *end = j;
    return true;
  }
  return false;
}

// Splits at the first equals sign, so "Exec=a b=c" gives the key Exec and the value "a b=c". Blank
// lines, comments and lines without the sign give false and leave the outputs alone.
bool KeyOf(const std::string& line, std::string* key, std::string* value) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] == '#') return false;
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return true;
}

}  // namespace

// The value comes back with its escapes still in it; a missing key and an empty value both give
// "", and Has tells them apart.
std::string DesktopEntry::Get(const std::string& key) const {
  size_t b, e;
  if (!GroupRange(lines, &b, &e)) return "";
  std::string k, v;
  for (size_t i = b; i < e; ++i)
    if (KeyOf(lines[i], &k, &v) && k == key) return v;
  return "";
}

bool DesktopEntry::Has(const std::string& key) const {
  size_t b, e;
  if (!GroupRange(lines, &b, &e)) return false;
  std::string k, v;
  for (size_t i = b; i < e; ++i)
    if (KeyOf(lines[i], &k, &v) && k == key) return true;
  return false;
}

void DesktopEntry::Set(const std::string& key, const std::string& rawValue) {
  size_t b, e;
  if (!GroupRange(lines, &b, &e)) {
    lines.insert(lines.begin(), kGroup);
    b = e = 1;
  }
  std::string k, v;
  for (size_t i = b; i < e; ++i)
    if (KeyOf(lines[i], &k, &v) && k == key) {
      lines[i] = key + "=" + rawValue;
      return;
    }
  // With the header at 0, two keys and the next header at 3, e is 3: the new key goes in there and
  // that header moves to 4.
  lines.insert(lines.begin() + long(e), key + "=" + rawValue);
}

std::string DesktopEntry::Text() const {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

bool ParseDesktopEntry(const std::string& text, DesktopEntry* out) {
  if (text.size() > kMaxDesktopEntryBytes || text.find('\0') != std::string::npos) return false;
  DesktopEntry e;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    e.lines.push_back(std::move(line));
    // Without a final newline this passes the end of the text and stops the loop; Text then adds
    // the newline.
    pos = nl + 1;
  }
  size_t b, end;
  if (!GroupRange(e.lines, &b, &end)) return false;
  *out = std::move(e);
  return true;
}

std::string EscapeDesktopValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  if (!out.empty() && out[0] == ' ') out = "\\s" + out.substr(1);
  return out;
}

std::string ExecArgument(const std::string& argument) {
  // Reserved characters make the argument quoted; inside quotes ", `, $ and \ take a backslash.
  const bool quote = argument.empty() || argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string out;
  for (char c : argument) {
    if (c == '%') {
      out += "%%";  // a field code otherwise
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  return quote ? "\"" + out + "\"" : out;
}

DesktopEntry NewDesktopEntry(const std::string& name, const std::string& program, const std::string& folder) {
  DesktopEntry e;
  // The argument is quoted first and escaped as a value second, since a reader undoes these in
  // reverse: a program a$b becomes "a\$b" and is stored as "a\\$b", quotes included.
  e.lines = {kGroup,
             "Type=Application",
             "Name=" + EscapeDesktopValue(name),
             "Exec=" + EscapeDesktopValue(ExecArgument(program)),
             "Path=" + EscapeDesktopValue(folder)};
  return e;
}

}  // namespace installer
