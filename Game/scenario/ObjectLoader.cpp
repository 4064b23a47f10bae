#include "scenario/ObjectLoader.h"

#include <algorithm>
#include <cmath>

#include "core/EngineServices.h"
#include "objects/Entity.h"
#include "objects/ObjectTextBlock.h"
#include "scenario/UnitCreation.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"
#include "services/NumberUtils.h"
#include "units/AircraftUnit.h"

namespace {

bool ReadInts(const DefItem* item, int* out, int n) {
  for (int i = 0; i < n; ++i)
    if (!item->Param(i) || !item->Param(i)->IsNumber()) return false;
  for (int i = 0; i < n; ++i) out[i] = item->Param(i)->Trunc();
  return true;
}

bool ReadFloats(const DefItem* item, float* out, int n) {
  for (int i = 0; i < n; ++i)
    if (!item->Param(i) || !item->Param(i)->IsNumber() || !std::isfinite(item->Param(i)->Float())) return false;
  for (int i = 0; i < n; ++i) out[i] = item->Param(i)->Float();
  return true;
}

void LoadObjectBlock(const DefBlock* block, int player) {
  const DefToken* name = block->Param(0);
  const DefToken* id = block->KeywordIndex() == SAVED_BLOCK_OBJECT2 ? block->Param(1) : nullptr;
  if (!name || !name->IsString()) return;
  Entity* e = CreateUnit(name->Text(), player, id && id->IsNumber() ? id->Int() : kNoEntityId);
  if (!e) {
    LogGeneral("Failed to create object %s\n", name->Text());
    return;
  }
  // A saved aircraft starts in the air; its own lines say otherwise.
  if (auto* aircraft = dynamic_cast<AircraftUnit*>(e)) aircraft->ResetFlightState();
  int position[3] = {0, 0, 0};  // x, height, y
  int direction = 0;
  float drawing[3];
  bool hasDrawing = false;
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* item = block->GetItem(i);
    const DefCommand* command = item ? item->AsCommand() : nullptr;
    if (!command) continue;
    switch (command->KeywordIndex()) {
      case SAVED_POSITION: ReadInts(command, position, 3); break;
      case SAVED_DIRECTION: ReadInts(command, &direction, 1); break;
      case SAVED_ANIM_POSITION: hasDrawing = ReadFloats(command, drawing, 3) || hasDrawing; break;
      default: e->LoadCommand(command); break;
    }
  }
  e->SetPosition(position[0], position[2], position[1], true, false);
  e->SetDirection(direction, true);
  InitUnit(e);
  // The saved drawing position wins over the one placing derives from the game position.
  if (hasDrawing) {
    const Vec3 at = {drawing[0], drawing[1], drawing[2]};
    e->SetRenderPosition(&at);
  }
  e->RecalcAttributes();
  EntityProps& p = e->props;
  p.health = std::min(p.health, p.health_max);
  p.energy = std::min(p.energy, p.energy_max);
  p.ap = std::min(p.ap, p.ap_per_turn);
  e->RebaseTimers(theEngineServices().GetGameTime());
}

int LoadParsed(DefFileParser& parser, int result, int player) {
  if (result != 0) {
    LogGeneral("Parser exited with syntax error: %s\n", parser.GetErrorText());
  } else if (parser.CheckStructure() != 0) {
    LogGeneral("Parser exited with lexical error: %s\n", parser.GetErrorText());
  } else {
    // STUB: the scenario subsystem's object loading replaces this least form; it also reads the
    // player block, moves the loading bar, refills or places units and marks carried-over ones.
    for (int b = 0; b < parser.GetBlockCount(); ++b) {
      const DefBlock* block = parser.GetBlock(b);
      const int kind = block ? block->KeywordIndex() : -1;
      if (kind == SAVED_BLOCK_OBJECT || kind == SAVED_BLOCK_OBJECT2) LoadObjectBlock(block, player);
    }
  }
  LogGeneral("LoadObjects: Done\n\n");
  return 0;
}

}  // namespace

int LoadObjects(const char* path, int player, float, bool, int, bool) {
  FileLibrary& library = theFileLibrary();
  const int handle = path ? library.Open(path) : -1;
  if (handle == -1) return -1;
  library.Close(handle);
  LogGeneral("LoadObjects: %s\n", path);
  DefFileParser parser;
  parser.UseSavedObjectGrammar();
  return LoadParsed(parser, parser.Load(path), player);
}

int LoadObjectsFromText(const char* text, size_t size, int player) {
  LogGeneral("LoadObjects: (text)\n");
  DefFileParser parser;
  parser.UseSavedObjectGrammar();
  return LoadParsed(parser, parser.LoadText(text, size), player);
}

void LoadPlayerFiles(const char*, float) {}

int WritePlayerFiles(int, const char*, bool) { return 0; }
