#pragma once
// Tuning values of the economy, buildings, units, camera, HUD colours, logging and multiplayer
// speed-ups. Each is a plain global holding its default until LoadGameConstants overwrites it from
// "data\\game\\GameConstants.def"; the rest of the program reads the variables directly.
#include <cstddef>

#include "services/GameConstantsList.h"

struct LogSettings;

// Value kinds of the table; a colour is stored as (r << 16) | (g << 8) | b.
enum GameConstantType {
  GC_Int = 0,
  GC_Float = 1,
  GC_Colour = 2,
  GC_Int2 = 3,
  GC_Int3 = 4,
  GC_Int4 = 5,
  GC_Float3 = 6,
};

#define KORV_GC_DECL_INT(name, ...) extern int name;
#define KORV_GC_DECL_FLOAT(name, ...) extern float name;
#define KORV_GC_DECL_COLOUR(name, ...) extern int name;
#define KORV_GC_DECL_INT2(name, ...) extern int name[2];
#define KORV_GC_DECL_INT3(name, ...) extern int name[3];
#define KORV_GC_DECL_INT4(name, ...) extern int name[4];
#define KORV_GC_DECL_FLOAT3(name, ...) extern float name[3];
#define KORV_GC_DECL(name, kind, ...) KORV_GC_DECL_##kind(name, __VA_ARGS__)
KORV_GAME_CONSTANTS(KORV_GC_DECL)

struct GameConstantEntry {
  const char* key;
  int type;            // GameConstantType
  void* address;       // int* or float*, count elements
  int count;
  int intDefaults[4];  // int, colour and int-list kinds
  float floatDefaults[4];
};

constexpr int kGameConstantCount = 148;
// Refused beyond these; the file's own limits.
constexpr int kGameConstantsMaxLine = 1023;
constexpr int kGameConstantsMaxKey = 255;
constexpr int kGameConstantsMaxValue = 255;
constexpr int kGameConstantsMaxFileSize = 1 << 20;

const GameConstantEntry* GetGameConstantsTable();
// Case-insensitive; null for a key that is not in the table.
const GameConstantEntry* FindGameConstant(const char* key);

// Reads "data\\game\\GameConstants.def" through the file library. A missing or empty file keeps
// every default and reports nothing.
void LoadGameConstants();
// The line syntax over a text in memory (stops at a NUL byte or after size bytes).
void ParseGameConstants(const char* text, size_t size);
// Puts every variable back to its default.
void ResetGameConstants();

// Copies the line that starts at text (up to '\n', not included; stops at end or a NUL) into line,
// at most lineSize - 1 characters, NUL-ended. *length gets the whole line length, which may exceed
// what was copied. Returns the start of the next line, or null when the text is used up.
const char* ReadLine(char* line, size_t lineSize, const char* text, const char* end, size_t* length);

// The log channel switches of the loaded constants, for CLogManager::Init.
LogSettings GetLogSettingsFromConstants();
