/*
 * Maps a table and an entry number to a text key, and the key to an index in the text database.
 * ResolveHudTextKeys looks all keys up once and stores the indices for the text and its help text,
 * so that HudTextId and the functions built on it only read arrays. An entry without a key has
 * index -1, which HudText turns into null.
 */
#include "gui/HudTextKeys.h"

#include <string>

#include "services/TextDatabase.h"

namespace {

// Entries per table, indexed by the table value. InTable checks against these numbers before
// HudTextKey indexes the key arrays, so each must match the length of its array.
constexpr int kSizes[kHudTextTables] = {64, 40, 15, 6};

struct KeyAt {
  int n;
  const char* key;
};

// Pairs instead of a plain array because many of the 64 numbers have no key; a number missing
// here, such as 15, gives null.
constexpr KeyAt kCommandKeys[] = {
    {0, "ua_move"},       {1, "ua_attack"},      {2, "ua_recharge"},    {3, "ua_getin"},
    {4, "ua_capture"},    {5, "ua_repair"},      {6, "ua_upgrade"},     {7, "ua_rechargetarget"},
    {8, "ua_transform"},  {9, "ua_takescrap"},   {10, "ua_land"},       {11, "ua_takeoff"},
    {12, "ua_submerge"},  {13, "ua_emerge"},     {14, "ua_aimtarget"},  {44, "ua_goout"},
    {47, "ua_stopwork"},  {48, "ua_startwork"},  {49, "ua_setmine"},    {50, "ua_turnon"},
    {51, "ua_turnoff"},   {52, "ua_demolish"},   {53, "ua_contubes"},   {54, "ua_prodinfo"},
    {56, "ua_unittab"},   {58, "ua_buildingtab"}, {60, "ua_techtab"},   {62, "ua_creatconvoy"}};

// The position is the entry number, so the null at the end keeps its place, as does the one at 13
// in kBarKeys.
constexpr const char* kIconKeys[40] = {
    "ic2_question",      "ic2_page1",         "ic2_page2",          "ic2_page3",
    "ic2_erpmilitary",   "ic2_exclamation",   "ic2_skullmark",      "ic2_createpath",
    "ic2_cancelpath",    "ic2_zoomout",       "ic2_zoomin",         "ic2_islandzoom",
    "ic2_allislands",    "ic2_arrow_u",       "ic2_arrow_ru",       "ic2_arrow_r",
    "ic2_arrow_rd",      "ic2_arrow_d",       "ic2_arrow_ld",       "ic2_arrow_l",
    "ic2_arrow_lu",      "ic2_demolishno",    "ic2_demolishyes",    "ic2_automovestart",
    "ic2_automoveend",   "ic2_noautomove",    "ic2_cancelautomove", "ic2_unused",
    "ic2_takepath",      "ic2_addpathpointbefore", "ic2_addpathpointafter", "ic2_removepathpoint",
    "ic2_removepath",    "ic2_movepathpoint", "ic2_loadpathpoint",  "ic2_unloadpathpoint",
    "ic2_flipreturn",    "ic2_assigntopath",  "ic2_sendallout",     nullptr};

constexpr const char* kBarKeys[15] = {"bm_hq",          "bm_quickicons", "bm_research", "bm_convoys", "bm_help",
                                      "bm_prevunit",    "bm_nextunit",   "bm_endturn",  "bm_switchisles",
                                      "bm_automove",    "bm_zoomode",    "bm_path",     "bm_weather", nullptr,
                                      "bm_objectives"};

constexpr const char* kResourceKeys[6] = {"i_iron", "i_steel", "i_energy", "i_hsteel", "i_aldinium", "i_water"};

struct Tables {
  bool resolved = false;
  // Each row is as wide as the largest table, 64; the shorter tables leave the rest of their rows
  // unused.
  int text[kHudTextTables][64];
  int help[kHudTextTables][64];
};

Tables& TheTables() {
  static Tables t;
  return t;
}

bool InTable(HudTextTable table, int n) { return table >= 0 && table < kHudTextTables && n >= 0 && n < kSizes[table]; }

}  // namespace

const char* HudTextKey(HudTextTable table, int n) {
  if (!InTable(table, n)) return nullptr;
  switch (table) {
    case kHudCommandTexts:
      for (const KeyAt& k : kCommandKeys)
        if (k.n == n) return k.key;
      return nullptr;
    case kHudIconTexts: return kIconKeys[n];
    case kHudBarTexts: return kBarKeys[n];
    case kHudResourceTexts: return kResourceKeys[n];
    default: return nullptr;
  }
}

// Calling it again overwrites all indices, which is needed if the text database changes, because
// the stored ones belong to the state they were looked up in.
void ResolveHudTextKeys() {
  Tables& t = TheTables();
  const TextDatabase& db = theTextDatabase();
  for (int table = 0; table < kHudTextTables; ++table) {
    for (int n = 0; n < kSizes[table]; ++n) {
      const char* key = HudTextKey(static_cast<HudTextTable>(table), n);
      t.text[table][n] = key ? db.GetIndex(key) : -1;
      // The help key is the text key with hl in front: bm_hq becomes hlbm_hq.
      t.help[table][n] = key ? db.GetIndex((std::string("hl") + key).c_str()) : -1;
    }
  }
  t.resolved = true;
}

int HudTextId(HudTextTable table, int n, bool help) {
  if (!InTable(table, n)) return -1;
  Tables& t = TheTables();
  // Code that runs before start-up resolved the tables (tests) resolves them itself.
  if (!t.resolved) ResolveHudTextKeys();
  return help ? t.help[table][n] : t.text[table][n];
}

const char* HudText(HudTextTable table, int n, bool help) {
  const int index = HudTextId(table, n, help);
  return index < 0 ? nullptr : theTextDatabase().GetTextByIndex(index);
}

// Command ids start at 0x2000040, so 0x2000045 is entry 5, ua_repair. An id below the start gives
// a negative entry, which InTable rejects, and the result is null.
const char* GetCommandText(int id) { return HudText(kHudCommandTexts, id - 0x2000040, false); }
const char* GetCommandHelpText(int id) { return HudText(kHudCommandTexts, id - 0x2000040, true); }
