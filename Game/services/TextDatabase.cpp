/*
 * Parses tagged text into entries that are looked up by key or by creation index. ParseText cuts
 * the input into words and white space; each "#key#" word closes the entry before it and opens the
 * next, and SetText creates or overwrites the entry. entries_ owns the objects, while the hash
 * buckets chain the same objects through next, so both must be changed together. Both hashes and
 * the key comparison fold ASCII case, and they must agree or a lookup would miss. Replacing a text
 * or calling Clear can invalidate text pointers handed out earlier.
 */
#include "services/TextDatabase.h"
#include "services/StrDup.h"

#include <cstring>

#include "services/CLogManager.h"

namespace {

const char kMissingText[] = "MissingText";

// The position is the language index, so 0 gives "eng" and 3 gives "jp"; reordering changes which
// files a language loads.
const char* const kLanguageSuffixes[TextDatabase::kLanguageCount] = {
    "eng", "ger", "fre", "jp", "it", "sp", "pol", "kor", "chi", "swe", "dan", "nor", "heb", "cze", "hun"};

unsigned char Lower(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}


std::string LowerCopy(const char* s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(Lower(c));
  return out;
}

// Decimal number at p (sign allowed, stops at the first other character, saturating); 0 for none.
int ReadNumber(const char* p, const char* end) {
  bool neg = false;
  if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
  long long v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    if (v < 1000000000LL) v = v * 10 + (*p - '0');
  return static_cast<int>(neg ? -v : v);
}

const char* FindChar(const char* p, const char* end, char c) {
  for (; p < end; ++p)
    if (*p == c) return p;
  return nullptr;
}

// "D.M.Y:H.M"; true only when all four separators are present.
bool ParseDate(const char* p, const char* end, uint32_t* packed) {
  // Each separator is searched for after the one before it, so their order counts:
  // "12.5.1943:14.30" gives day 12, month 5, year 1943, 14:30, while "12.5.1943" has no colon and
  // fails.
  const char* s1 = FindChar(p, end, '.');
  const char* s2 = s1 ? FindChar(s1 + 1, end, '.') : nullptr;
  const char* s3 = s2 ? FindChar(s2 + 1, end, ':') : nullptr;
  const char* s4 = s3 ? FindChar(s3 + 1, end, '.') : nullptr;
  if (!s4) return false;
  *packed = TextDatabase::PackDate(ReadNumber(p, end), ReadNumber(s1 + 1, end), ReadNumber(s2 + 1, end),
                                   ReadNumber(s3 + 1, end), ReadNumber(s4 + 1, end));
  return true;
}

}  // namespace

TextDatabase& theTextDatabase() {
  static TextDatabase database;
  return database;
}

TextDatabase::TextDatabase() = default;

TextDatabase::~TextDatabase() { Clear(); }

// The parts fill 12 bits, 0-4095, to match kBuckets: length modulo 8 in bits 9-11, the rolling sum
// in bits 2-8, the first letter's low two bits in 0-1. The doubling makes the sum even, so
// shifting it by one leaves bits 0 and 1 free. For "ab" the sum goes 194, then 72, and the result
// is 1024 + 144 + 1 = 1169.
int TextDatabase::Hash(const char* key) {
  if (!key || !*key) return 0;
  unsigned s = 0;
  size_t length = 0;
  for (const char* p = key; *p; ++p, ++length) s = ((s + Lower(*p)) * 2) & 0xFF;
  return static_cast<int>(((length % 8) << 9) | (s << 1) | (Lower(key[0]) & 3));
}

uint32_t TextDatabase::FullHash(const char* key) {
  uint32_t h = 2166136261u;
  if (key)
    for (const char* p = key; *p; ++p) h = (h ^ Lower(*p)) * 16777619u;
  return h;
}

const char* TextDatabase::MissingText() { return kMissingText; }

const char* TextDatabase::LanguageSuffix(int languageIndex) {
  if (languageIndex < 0 || languageIndex >= kLanguageCount) return nullptr;
  return kLanguageSuffixes[languageIndex];
}

TextEntry* TextDatabase::Find(const char* key) const {
  if (!key) return nullptr;
  const uint32_t full = FullHash(key);
  for (TextEntry* e = buckets_[Hash(key)]; e; e = e->next)
    if (e->fullHash == full && StrCmpNoCase(e->key.c_str(), key) == 0) return e;
  return nullptr;
}

const char* TextDatabase::GetText(const char* key) {
  if (TextEntry* e = Find(key)) return e->text.c_str();
  const char* shown = key ? key : "";
  // The size test comes first, so once the limit is reached nothing more is stored or logged.
  // Storing the lower-cased key makes "Foo" and "foo" share one line.
  if (loggedMissing_.size() < kMaxLoggedMissingKeys && loggedMissing_.insert(LowerCopy(shown)).second)
    LogText("Missing key: \"%s\"\n", shown);
  return kMissingText;
}

const char* TextDatabase::GetTextByIndex(int index) const {
  TextEntry* e = GetEntry(index);
  return e ? e->text.c_str() : kMissingText;
}

int TextDatabase::GetIndex(const char* key) const {
  TextEntry* e = Find(key);
  return e ? e->index : -1;
}

int TextDatabase::SetText(const char* key, const char* text) {
  if (!key) return -1;
  if (!text) text = "";
  if (TextEntry* e = Find(key)) {
    // The new spelling can differ only in case, so bucket and fullHash still fit; index, date and
    // source stay too.
    e->key = key;
    e->text = text;
    return e->index;
  }
  TextEntry* e = new TextEntry;
  e->key = LowerCopy(key);
  e->text = text;
  e->index = static_cast<int>(entries_.size());
  e->fullHash = FullHash(key);
  int bucket = Hash(key);
  e->next = buckets_[bucket];
  buckets_[bucket] = e;
  entries_.push_back(e);
  return e->index;
}

int TextDatabase::GetTextLength(const char* key) const {
  TextEntry* e = Find(key);
  return e ? static_cast<int>(e->text.size()) : -1;
}

TextEntry* TextDatabase::GetEntry(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return entries_[static_cast<size_t>(index)];
}

uint32_t TextDatabase::PackDate(int day, int month, int year, int hour, int minute) {
  // Each field is masked to its width, so larger values wrap: month 16 is stored as 0, and so is
  // year 4096.
  return (static_cast<uint32_t>(minute) & 0x3F) | ((static_cast<uint32_t>(hour) & 0x1F) << 6) |
         ((static_cast<uint32_t>(day) & 0x1F) << 11) | ((static_cast<uint32_t>(month) & 0xF) << 16) |
         ((static_cast<uint32_t>(year) & 0xFFF) << 20);
}

bool TextDatabase::GetDate(const char* key, int* day, int* month, int* year, int* hour, int* minute) const {
  TextEntry* e = Find(key);
  if (!e) return false;
  uint32_t d = e->date;
  if (minute) *minute = static_cast<int>(d & 0x3F);
  if (hour) *hour = static_cast<int>((d >> 6) & 0x1F);
  if (day) *day = static_cast<int>((d >> 11) & 0x1F);
  if (month) *month = static_cast<int>((d >> 16) & 0xF);
  if (year) *year = static_cast<int>(d >> 20);
  return true;
}

bool TextDatabase::SetDate(const char* key, int day, int month, int year, int hour, int minute) {
  TextEntry* e = Find(key);
  if (!e) return false;
  e->date = PackDate(day, month, year, hour, minute);
  return true;
}

const char* TextDatabase::SourceAt(int source) const {
  if (source < 0 || source >= GetSourceCount()) return nullptr;
  return sources_[static_cast<size_t>(source)].c_str();
}

const char* TextDatabase::GetSourceName(const char* key) const {
  TextEntry* e = Find(key);
  return e ? SourceAt(e->source) : nullptr;
}

const char* TextDatabase::GetSourceNameByIndex(int index) const {
  TextEntry* e = GetEntry(index);
  return e ? SourceAt(e->source) : nullptr;
}

// Searches first, so a name keeps one index whatever its case; null is stored as an empty name.
int TextDatabase::AddSourceName(const char* name) {
  if (!name) name = "";
  for (size_t i = 0; i < sources_.size(); ++i)
    if (StrCmpNoCase(sources_[i].c_str(), name) == 0) return static_cast<int>(i);
  sources_.emplace_back(name);
  return static_cast<int>(sources_.size() - 1);
}

bool TextDatabase::SetSourceName(const char* key, const char* name) {
  TextEntry* e = Find(key);
  if (!e) return false;
  int source = AddSourceName(name);
  // The entry keeps a 16-bit index; past that the source is unknown rather than another file's.
  e->source = static_cast<int16_t>(source <= INT16_MAX ? source : -1);
  return true;
}

bool TextDatabase::ReplaceText(const char* key, const char* text) {
  TextEntry* e = Find(key);
  if (!e) return false;
  e->text = text ? text : "";
  return true;
}

bool TextDatabase::ReplaceTextByIndex(int index, const char* text) {
  TextEntry* e = GetEntry(index);
  if (!e) return false;
  e->text = text ? text : "";
  return true;
}

void TextDatabase::Clear() {
  for (TextEntry* e : entries_) delete e;
  entries_.clear();
  entries_.shrink_to_fit();
  // The buckets still point at the entries just deleted, so they must be emptied before the next
  // Find or SetText.
  std::memset(buckets_, 0, sizeof buckets_);
  sources_.clear();
  loggedMissing_.clear();
}

void TextDatabase::LoadTextBuffer(const char* sourceName, const char* data, size_t size) {
  ParseText(AddSourceName(sourceName), data, size);
}

// Words are runs of characters above 32; a white-space run is spaces and tabs up to and including
// a line end ("\r\n" kept as "\n"). Other control characters are skipped.
void TextDatabase::ParseText(int source, const char* data, size_t size) {
  if (!data) return;
  const int16_t sourceIndex = static_cast<int16_t>(source <= INT16_MAX ? source : -1);
  std::string key, text;
  bool hasDate = false;
  uint32_t date = 0;
  bool dropWhite = true;

  // Stores the text gathered since the last tag. Trailing white space goes first; then text before
  // the first tag (no key yet) or a key without text is dropped. A repeated key overwrites the
  // earlier text and source, but keeps the earlier date unless it brings its own.
  auto commit = [&]() {
    size_t n = text.size();
    while (n && static_cast<unsigned char>(text[n - 1]) <= 32) --n;
    text.resize(n);
    if (key.empty() || text.empty()) return;
    TextEntry* e = GetEntry(SetText(key.c_str(), text.c_str()));
    if (hasDate) e->date = date;
    e->source = sourceIndex;
  };

  const char* p = data;
  const char* end = data + size;
  std::string white;
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c > 32) {
      const char* w = p;
      while (p < end && static_cast<unsigned char>(*p) > 32) ++p;
      size_t len = static_cast<size_t>(p - w);
      dropWhite = false;
      // A tag must be one word: "#war#12.5.1943:14.30#" has the key "war" and a date, "#war#" only
      // the key. In the short form the second '#' is the last character, so second + 1 equals p
      // and hasDate is false.
      if (len >= 2 && w[0] == '#' && w[len - 1] == '#') {
        commit();
        const char* second = FindChar(w + 1, p, '#');  // exists: the word ends with '#'
        key.assign(w + 1, second);
        hasDate = second + 1 < p && ParseDate(second + 1, p, &date);
        text.clear();
        dropWhite = true;
      } else {
        text.append(w, len);
      }
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      white.clear();
      while (p < end) {
        char ch = *p;
        if (ch == ' ' || ch == '\t') {
          white += ch;
          ++p;
        } else if (ch == '\n') {
          white += '\n';
          ++p;
          break;
        } else if (static_cast<unsigned char>(ch) < 32) {
          ++p;  // a carriage return (dropped before "\n") or another control character
        } else {
          break;
        }
      }
      // Only the first run after a tag is dropped, and a run ends at its line end: "#k#\n\nHi"
      // becomes "\nHi", keeping the blank line.
      if (dropWhite)
        dropWhite = false;
      else
        text += white;
    } else {
      ++p;  // control character between tokens
    }
  }
  // No tag follows the last entry, so it is stored here.
  commit();
}
