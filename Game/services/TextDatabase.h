#pragma once
// Every text the game shows, by key ("war_unitkilled", "i_ld_world", ...). Filled once at start-up
// from the files of "data\\texts" for the language, then read only. Keys compare without case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct TextEntry {
  std::string key;    // lower-cased when the entry is created
  std::string text;
  TextEntry* next = nullptr;  // same hash bucket
  int index = 0;              // creation order
  uint32_t date = 0;          // minute 0-5, hour 6-10, day 11-15, month 16-19, year 20-31
  int16_t source = -1;        // index into the source-name list
  uint32_t fullHash = 0;      // of the lower-cased key: most chain entries fail on it alone
};

class TextDatabase {
 public:
  static constexpr int kBuckets = 4096;
  static constexpr int kLanguageCount = 15;
  // Larger text files are refused with a log line.
  static constexpr size_t kMaxFileSize = 16u << 20;
  // Distinct missing keys that get their line in the text log; a lookup per frame must not grow
  // the log without bound.
  static constexpr size_t kMaxLoggedMissingKeys = 4096;

  TextDatabase();
  virtual ~TextDatabase();
  TextDatabase(const TextDatabase&) = delete;
  TextDatabase& operator=(const TextDatabase&) = delete;

  static int Hash(const char* key);
  // 32-bit FNV-1a of the lower-cased key.
  static uint32_t FullHash(const char* key);
  static const char* MissingText();
  // "eng", "ger", ... by language index; null out of range.
  static const char* LanguageSuffix(int languageIndex);

  TextEntry* Find(const char* key) const;
  // "MissingText" for a missing key, with one "Missing key" line in the text log per key.
  const char* GetText(const char* key);
  const char* GetTextByIndex(int index) const;
  bool HasKey(const char* key) const { return Find(key) != nullptr; }
  int GetIndex(const char* key) const;
  int SetText(const char* key, const char* text);
  int GetTextLength(const char* key) const;
  int GetCount() const { return static_cast<int>(entries_.size()); }
  TextEntry* GetEntry(int index) const;

  bool GetDate(const char* key, int* day, int* month, int* year, int* hour, int* minute) const;
  bool SetDate(const char* key, int day, int month, int year, int hour, int minute);
  static uint32_t PackDate(int day, int month, int year, int hour, int minute);

  const char* GetSourceName(const char* key) const;
  const char* GetSourceNameByIndex(int index) const;
  bool SetSourceName(const char* key, const char* name);

  bool ReplaceText(const char* key, const char* text);
  bool ReplaceTextByIndex(int index, const char* text);

  // 1 after loading, 0 if the file cannot be opened (or is refused).
  int LoadTextFile(const char* path);
  // The file syntax over a text in memory; sourceName goes into the source-name list.
  void LoadTextBuffer(const char* sourceName, const char* data, size_t size);
  void Clear();

  int GetSourceCount() const { return static_cast<int>(sources_.size()); }

 private:
  int AddSourceName(const char* name);
  void ParseText(int source, const char* data, size_t size);
  const char* SourceAt(int source) const;

  TextEntry* buckets_[kBuckets] = {};
  std::vector<TextEntry*> entries_;
  std::vector<std::string> sources_;  // no duplicates, compared without case
  std::unordered_set<std::string> loggedMissing_;
};

TextDatabase& theTextDatabase();

// Start-up: clears the database and loads every "data\\texts" file of the language's suffix, then
// every ".xxx" file, skipping "credits.<suffix>" in both passes. Returns the count of files loaded.
int LoadLanguageTexts(int languageIndex);
