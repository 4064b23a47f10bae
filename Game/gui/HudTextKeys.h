#pragma once
// The text-database indices of the HUD's texts: the unit and building commands, the panel icons,
// the command-bar buttons and the resources, each with its help text (the key with "hl" before it).

enum HudTextTable {
  kHudCommandTexts = 0,  // command ids 0x2000040 + n, 64 entries
  kHudIconTexts,         // icon ids 0x20000A0 + n, 40 entries
  kHudBarTexts,          // command-bar button ids 0-14, 15 entries
  kHudResourceTexts,     // resource icon ids 0x1000000 + n, 6 entries
  kHudTextTables
};

// Looks every key up once (start-up, after the text database is loaded); entries without a key, or
// whose key is not in the database, hold -1.
void ResolveHudTextKeys();
// The index of entry n of a table (help: of its help text); -1 outside the table or without a text.
int HudTextId(HudTextTable table, int n, bool help);
// The text of that entry; null when its index is -1.
const char* HudText(HudTextTable table, int n, bool help);
// The key of entry n; null when it has none.
const char* HudTextKey(HudTextTable table, int n);

// The HUD's text and help text of a command id (0x2000040 + n); null when the id has no text.
const char* GetCommandText(int id);
const char* GetCommandHelpText(int id);
