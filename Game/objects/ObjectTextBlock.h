#pragma once
// The "object2" text block of saved games and scenario object files: the keyword indices of the
// saved-object grammar, the line writers that Entity::Save and the classes' own Save use, and the
// finite-number guards of the float values that writers and readers of saved lines share.
#include <string>

struct DefCommand;

// Block keywords.
enum SavedObjectBlock { SAVED_BLOCK_OBJECT = 0, SAVED_BLOCK_OBJECT2 = 1, SAVED_BLOCK_PLAYER = 2 };

// Command keywords, by their index in the grammar.
enum SavedObjectKeyword {
  SAVED_CONTROL = 0, SAVED_PLAYER_NAME, SAVED_IQ, SAVED_RESOURCES, SAVED_COLOR,
  SAVED_EVENT_NAME = 5, SAVED_HEALTH, SAVED_UPGRADE, SAVED_LEVEL, SAVED_NAME,
  SAVED_POSITION = 10, SAVED_DIRECTION, SAVED_AI_SCRIPT, SAVED_AI_ORDER, SAVED_TRANSP_ID,
  SAVED_DESTRUCTION_TIME_BEGIN = 15, SAVED_DESTRUCTION_TIME, SAVED_IS_DEAD, SAVED_CON_PRIORITY, SAVED_WORK_STATE,
  SAVED_LAST_TAB = 20, SAVED_CREATING_ENTITY, SAVED_CREATION_TARGET, SAVED_CREATION_RESOURCES,
  SAVED_CURRENT_STATE = 24, SAVED_EXPERIENCE, SAVED_AIR_STATUS, SAVED_LANDING_STATE, SAVED_ENTITY_INSIDE,
  SAVED_TARGET_POS = 29, SAVED_BUILDING_DATA, SAVED_BUILDING_DATA2,
  SAVED_ANIM_POSITION = 38,
  SAVED_SERVICE_ENERGY = 54, SAVED_PREV_TIME = 55,
  SAVED_SCRAP_RESOURCES = 59,
};

// The keyword's text in the grammar ("" for an index it does not have).
const char* SavedObjectKeywordName(int keyword);

// One keyword line: a tab, the keyword, the values formatted by format (printf, starting with the
// blank before the first value), a semicolon and a line end.
void AppendSavedLine(std::string* out, int keyword, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Parameter i of a line as a float: false, leaving *out as it was, when it is no number or no
// finite one (a hexadecimal number read as a float may be a NaN or an infinity, and a decimal one
// beyond the float range an infinity).
bool ReadFloat(const DefCommand* c, int i, float* out);
// A float for a "%f" value: the reader knows no infinities or NaNs and would refuse the whole file
// for one, so they are written as 0.
double SavedFloat(float v);
// A text for a quoted value: without quotes and control characters, cut to the reader's longest
// string.
std::string SavedText(const std::string& text);
