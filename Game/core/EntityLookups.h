#pragma once
// Small lookups over the player records, the unit templates and the grid.
#include <cstdint>

#include "services/Vec3.h"

class Entity;
struct UnitTemplate;

constexpr uint32_t kUnknownTechnology = 0x20000A0;

UnitTemplate* FindTechnologyTemplate(uint32_t itemId);
// The technology of an item id; null for an id no technology has.
const char* GetTechnologyName(uint32_t itemId);
// 0x20000A0 for a name that is not a technology.
uint32_t GetTechnologyItemId(const char* name);
// The first template of a list (0-5) with the item id, never one named "Variz2".
UnitTemplate* FindTemplateByItemId(uint32_t itemId, int list);
// Only the low 24 bits of player are used.
Entity* FindEconomyHQ(int player);
// From start itself (inclusive), or from the list head when start is null.
Entity* FindEntityOfType(int typeId, int player, Entity* start);
bool GetIsleCenter(int isleId, Vec3* out);
// The longest emitter duration of the template's model; -1 without a model or with an endless emitter.
float GetTemplateEmitterTime(const UnitTemplate* tmpl);
float GetTemplateEmitterTimeByName(const char* name);
void FlagBusyAcademies();
