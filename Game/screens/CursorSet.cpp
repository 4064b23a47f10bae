/*
 * Fills the GUI manager's cursor slots from a directory, either with one hardware cursor file per
 * slot or with animated texture cursors listed in a definition file. Two registry values choose
 * the loader and, for hardware cursors, the colour folder. Both loaders free the old set before
 * storing new records, and finish by selecting slot 0.
 */
#include "screens/CursorSet.h"

#include <string>
#include <vector>

#include "core/RegistryKey.h"
#include "gui/GuiManager.h"
#include "platform/app/Cursor.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"

namespace {

constexpr size_t kMaxFrames = 100;
// The position is the slot number and the word is the file name without its extension, so
// reordering the list moves cursors to other slots.
constexpr const char* kKinds[GuiManager::kCursorSlots] = {
    "default", "selection", "drag_selection", "movement", "attack", "recharge", "take_scrap",
    "complete_service", "get_in", "repair", "upgrade", "transform", "land", "take_off", "submerge",
    "emerge", "aim_target", "disable", "help"};

int LoadHardwareCursors(const std::string& dir, bool colour) {
  GuiManager& gui = theGuiManager();
  gui.FreeCursors();
  for (int slot = 0; slot < GuiManager::kCursorSlots; ++slot) {
    const std::string path = dir + (colour ? "\\color\\" : "\\bw\\") + kKinds[slot] + ".cur";
    std::vector<uint8_t> bytes;
    papp::Cursor* c = nullptr;
    if (theFileLibrary().ReadWholeFile(path.c_str(), &bytes) && !bytes.empty())
      c = papp::CreateCursorFromCur(bytes.data(), bytes.size());
    if (!c) {
      // Slot 0 is the one selected at the end, so only its absence fails the load; other slots may
      // stay empty.
      if (slot == 0) return 1;
      continue;
    }
    auto* r = new CursorRecord;
    r->hardwareCursor = c;
    gui.SetCursorSlot(slot, r);
  }
  gui.SetCursor(0);
  return 0;
}

int LoadTextureCursors(const std::string& dir) {
  DefFileParser parser;
  parser.UseCursorGrammar();
  if (parser.Load((dir + "\\res").c_str()) != 0) {
    LogGeneral("Parser exited with syntax error: %s\n", parser.GetErrorText());
    return 1;
  }
  if (parser.CheckStructure() != 0) {
    LogGeneral("Parser exited with lexical error: %s\n", parser.GetErrorText());
    return 1;
  }
  const DefBlock* block = parser.GetBlock(0);
  if (parser.GetBlockCount() != 1 || !block || block->ParamCount() != 0) {
    LogGeneral("res file has invalid block count or block params: bc = %d\n", parser.GetBlockCount());
    return 1;
  }
  // The old set goes only once the new one has passed its checks.
  GuiManager& gui = theGuiManager();
  gui.FreeCursors();
  for (const DefItem* item : block->items) {
    if (item->IsBlock()) {
      LogGeneral(" <block ignored> ");
      continue;
    }
    const int slot = item->KeywordIndex();
    const DefToken *hx = item->Param(0), *hy = item->Param(1), *base = item->Param(2);
    const int line = item->keyword ? item->keyword->line : 0, col = item->keyword ? item->keyword->col : 0;
    // The parameter count is tested before the tokens are used, so a short line is skipped without
    // touching a missing one.
    if (slot < 0 || slot >= GuiManager::kCursorSlots || item->ParamCount() < 4 || !hx->IsNumber() ||
        !hy->IsNumber() || !base->IsString()) {
      LogGeneral(" <%d:%d cursor syntax error> ", line, col);
      continue;
    }
    auto* r = new CursorRecord;
    r->hotspotX = hx->Float();
    r->hotspotY = hy->Float();
    // Numbers are frame times, and a string marks where the loop restarts: 100 100 "x" 80 gives
    // three frames and loopBackFrame 2.
    for (int i = 3; i < item->ParamCount() && r->frameTimes.size() < kMaxFrames; ++i) {
      const DefToken* t = item->Param(i);
      if (t->IsNumber()) r->frameTimes.push_back(t->Trunc());
      else if (t->IsString()) r->loopBackFrame = static_cast<int>(r->frameTimes.size());
      else LogGeneral(" <%d:%d token ignored> ", line, col);
    }
    // The mip limit is global, so it is lowered for these loads only and then put back.
    const int savedCap = crTMaxMipLevels;
    crTMaxMipLevels = 1;
    for (size_t j = 0; j < r->frameTimes.size(); ++j) {
      char name[300];
      // One texture is loaded per frame time, numbered from 00, so both lists keep the same
      // length.
      std::snprintf(name, sizeof name, "%s%02d", base->Text(), static_cast<int>(j));
      r->frames.push_back(LoadGuiTexture(dir.c_str(), name, CR_TGROUP_PERMANENT));
    }
    crTMaxMipLevels = savedCap;
    delete gui.GetCursorSlot(slot);  // a kind named twice keeps its last line; the first is not leaked
    gui.SetCursorSlot(slot, r);
  }
  LogGeneral("OK\n");
  gui.SetCursor(0);
  return 0;
}

}  // namespace

int LoadCursorSet(const char* path) {
  RegistryKey settings;
  uint32_t hardware = 0, colour = 0;
  // Without the key both values stay 0, which selects the texture cursors.
  if (settings.Open(RegRoot::CurrentUser, kSettingsKey)) {
    hardware = settings.ReadDword("UseHwCursor", 0);
    colour = settings.ReadDword("UseColorCursor", 0);
  }
  const std::string dir = path ? path : "";
  return hardware ? LoadHardwareCursors(dir, colour != 0) : LoadTextureCursors(dir);
}
