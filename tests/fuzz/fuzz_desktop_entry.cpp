// Desktop entries read back before they are kept: any bytes as an existing entry. Either no entry,
// or one whose command and settings survive the installer's rewrite (the name set, the text
// written and read again).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "installer/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  installer::DesktopEntry entry;
  if (!installer::ParseDesktopEntry(text, &entry)) return 0;
  const std::string exec = entry.Get("Exec");
  const std::string path = entry.Get("Path");
  entry.Set("Name", installer::EscapeDesktopValue("Harwick Game Channel"));
  const std::string written = entry.Text();
  installer::DesktopEntry again;
  if (written.size() > installer::kMaxDesktopEntryBytes) return 0;
  if (!installer::ParseDesktopEntry(written, &again)) std::abort();
  if (again.Get("Exec") != exec || again.Get("Path") != path || again.Get("Name") != "Harwick Game Channel")
    std::abort();
  return 0;
}
