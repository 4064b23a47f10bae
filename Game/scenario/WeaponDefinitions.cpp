/*
 * Rebuilds the weapon effect table from the weapon directories. Each def file is parsed with the
 * weapon grammar, and AddWeapons turns every named weapon block into a table entry, storing the
 * first parameter of a command in the field that FieldOf selects. A file that fails to parse is
 * logged and skipped, so the others still load.
 */
#include "scenario/WeaponDefinitions.h"

#include <string>
#include <vector>

#include "objects/WeaponEffectTable.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"

namespace {

// Block and command indices of the weapon grammar.
constexpr int kBlockWeapon = 0;
// The order has to match the keyword indices of the parser's weapon grammar, because FieldOf
// receives KeywordIndex unchanged.
enum WeaponCommand { CMD_SHOT_SOUND = 0, CMD_SHOT_ANIM, CMD_EXP_SOUND, CMD_EXP_ANIM };

int FieldOf(int command) {
  switch (command) {
    case CMD_EXP_ANIM: return WeaponEffectTable::FIELD_EXPLOSION_OBJECT;
    case CMD_EXP_SOUND: return WeaponEffectTable::FIELD_EXPLOSION_SOUND;
    case CMD_SHOT_ANIM: return WeaponEffectTable::FIELD_SHOT_OBJECT;
    case CMD_SHOT_SOUND: return WeaponEffectTable::FIELD_SHOT_SOUND;
    default: return -1;
  }
}

void AddWeapons(const DefFileParser& parser, WeaponEffectTable& table) {
  for (int b = 0; b < parser.GetBlockCount(); ++b) {
    const DefBlock* block = parser.GetBlock(b);
    const DefToken* name = block->Param(0);
    if (block->KeywordIndex() != kBlockWeapon || !name) continue;
    const int index = table.Add(name->Text());
    for (int i = 0; i < block->GetItemCount(); ++i) {
      const DefItem* item = block->GetItem(i);
      const DefToken* value = item->Param(0);
      // A nested block or a command without a value sets nothing, so that field stays as Add left
      // it.
      if (item->IsBlock() || !value) continue;
      table.SetField(index, FieldOf(item->KeywordIndex()), value->Text());
    }
  }
}

}  // namespace

void LoadWeaponDefinitions() {
  WeaponEffectTable& table = theWeaponEffectTable();
  table.Clear();
  FileLibrary& lib = theFileLibrary();
  // The names are gathered first, so the directory search has run to its end before any file is
  // parsed.
  std::vector<std::string> dirs;
  FileFindState* state = nullptr;
  while (lib.FindDirs("data\\weapons", "*", &state)) dirs.emplace_back(FileLibrary::FindName(state));
  for (const std::string& w : dirs) {
    const std::string path = "data\\weapons\\" + w + "\\def";
    DefFileParser parser;
    parser.UseWeaponGrammar();
    if (parser.Load(path.c_str()) != 0 || parser.CheckStructure() != 0) {
      LogGeneral("Weapon: %s -> %s\n", w.c_str(), parser.GetErrorText());
      continue;
    }
    AddWeapons(parser, table);
  }
}
