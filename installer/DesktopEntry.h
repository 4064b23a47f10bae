#pragma once
// Desktop entries (the freedesktop.org ".desktop" files) that stand in for Start-menu shortcuts. An
// existing entry is read back before it is rewritten, so that it keeps its own command and settings.
#include <string>
#include <utility>
#include <vector>

namespace installer {

constexpr size_t kMaxDesktopEntryBytes = 64 * 1024;

struct DesktopEntry {
  // Every line of the file; the "[Desktop Entry]" group's keys are found and changed among them.
  std::vector<std::string> lines;
  // The raw value of key in the "[Desktop Entry]" group, or "" when absent.
  std::string Get(const std::string& key) const;
  bool Has(const std::string& key) const;
  // Sets the key's raw value (escaped by the caller), adding it to the group when absent.
  void Set(const std::string& key, const std::string& rawValue);
  std::string Text() const;
};

// False when the text is larger than kMaxDesktopEntryBytes, holds a NUL or has no "[Desktop Entry]"
// group: it is then treated as no entry at all.
bool ParseDesktopEntry(const std::string& text, DesktopEntry* out);
// A new entry: Type, Name, Exec and Path.
DesktopEntry NewDesktopEntry(const std::string& name, const std::string& program, const std::string& folder);

// Value escaping of the format (\\, \n, \t, \r, \s) and the quoting of one Exec argument.
std::string EscapeDesktopValue(const std::string& value);
std::string ExecArgument(const std::string& argument);

}  // namespace installer
