#pragma once
// The start-up data preparation around Prepare and ReleaseGameData (MissionServices.h): the unit
// voice lists, the animation preload and the text indices the HUD keeps.

// The text-database indices of six HUD texts, -1 when a key is missing.
struct HudTextIndices {
  int bm_energy = -1, bm_water = -1, bm_steel = -1;
  int par_ap = -1, par_energy = -1, par_shots = -1;
};
HudTextIndices& theHudTextIndices();

// A voice-list line holds at most this many characters.
constexpr int kMaxVoiceListLine = 255;

// Reads the 23 unit voice lists of data\sounds\units\lists into theUnitVoiceLists() and gives
// every unit template its voice_lists.
void LoadUnitVoiceLists();
// Appends the list of that name and kind (0-14) from its two files: the entry index, or -1 when
// all 32 entries are taken or the kind is none.
int AddUnitVoiceList(const char* name, int kind);
// Entry k of every unit template's voice_lists: the first list of kind k that names it.
void AssignUnitVoiceLists();

// Loads every animation in the sub-directories of dir (any depth) into the permanent cache,
// moving the precaching screen from start over span. Returns the count of files found.
int PreloadAnimations(const char* dir, float start, float span);
