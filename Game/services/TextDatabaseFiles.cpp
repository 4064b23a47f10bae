// The parts of the text database that reach the file library.
#include <cstdio>
#include <string>
#include <vector>

#include "services/CLogManager.h"
#include "services/StrDup.h"
#include "services/FileLibrary.h"
#include "services/LibraryFileReader.h"
#include "services/TextDatabase.h"

namespace {
}  // namespace

int TextDatabase::LoadTextFile(const char* path) {
  if (!path) return 0;
  // Registered before the read, so the path stays in the source list even if the file cannot be
  // read.
  int source = AddSourceName(path);
  std::vector<char> data;
  size_t size = 0;
  int rc = ReadLibraryFile(path, kMaxFileSize, &data, &size);
  if (rc == kLibraryReadEmpty) return 1;  // opened, nothing in it
  if (rc != kLibraryReadOk) return 0;
  ParseText(source, data.data(), size);
  return 1;
}

// Both passes fill one database, and a repeated key overwrites its text, so an ".xxx" file wins
// over a file of the language.
int LoadLanguageTexts(int languageIndex) {
  const char* suffix = TextDatabase::LanguageSuffix(languageIndex);
  if (!suffix) {
    LogGeneral("Language index %d unknown, texts of \"eng\" loaded\n", languageIndex);
    suffix = TextDatabase::LanguageSuffix(0);
  }
  TextDatabase& db = theTextDatabase();
  // Deletes all entries, so text pointers taken before this call are no longer valid; the record
  // of logged missing keys starts afresh too.
  db.Clear();
  char credits[32];
  std::snprintf(credits, sizeof credits, "credits.%s", suffix);
  int loaded = 0;
  for (const char* passSuffix : {suffix, "xxx"}) {
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, "*.%s", passSuffix);
    // Names first: loading must not run inside the enumeration.
    std::vector<std::string> names;
    FileFindState* state = nullptr;
    while (theFileLibrary().FindFiles("data\\texts", pattern, &state)) {
      const char* name = FileLibrary::FindName(state);
      if (name && StrCmpNoCase(credits, name) != 0) names.emplace_back(name);
    }
    for (const std::string& name : names) {
      std::string path = "data\\texts\\" + name;
      // An empty file also counts, as LoadTextFile returns 1 for it.
      loaded += db.LoadTextFile(path.c_str());
    }
  }
  return loaded;
}
