#pragma once
// The load page and the in-game save page: the twelve save slots with their titles.
class GuiOptionList;

constexpr int kSaveSlots = 12;
// "quicksave", "autosave1", "save0001" .. "save0010"; null beyond the twelve.
const char* SaveSlotName(int slot);
// A slot's title as the lists show it: the first line of its "name" file, at most 255 characters;
// false when the file cannot be read.
bool ReadSlotTitle(const char* slotDir, char* out, int outSize);
// One entry per slot in slot order; slots 0 and 1 show their fixed texts, an unreadable title
// shows "menu_empty".
void FillSlotList(GuiOptionList* list);
// Saves the running game into the directory with the mission clock and the turn timer held.
int SaveIntoSlot(const char* dir);
