#pragma once
// Every unit, building and scenery object is created from its class name. Three name tables with
// their type ids are the whole vocabulary of concrete game classes; the classes plug in their
// default constructors through RegisterObjectClass.
#include <cstdint>

class Entity;
struct UnitTemplate;

using ObjectConstructor = Entity* (*)();

// Movement types of a template.
enum MoveType {
  MOVE_AIR = 0, MOVE_INFANTRY = 1, MOVE_WHEEL = 2, MOVE_CHAIN = 3, MOVE_HOVER = 4,
  MOVE_SMALL_WATER = 5, MOVE_WATER = 6, MOVE_STATIC = 10
};

// Installs the constructor of a class of the tables; false for a name the tables do not hold.
bool RegisterObjectClass(const char* name, ObjectConstructor constructor);
// A new object of the named class (case-insensitive), owned by the caller; null for an unknown name
// and for a class whose constructor is not registered (logged).
Entity* CreateObjectByName(const char* name);
bool IsObjectClassName(const char* name);
// 0 when unknown.
int GetClassTypeByName(const char* name);
// Null when no class has the type id.
const char* GetClassNameByType(int typeId);
int GetDefaultMoveType(int typeId);
// The nine infantry classes, from UnitCommander to UnitSpy.
bool IsInfantryType(int typeId);
// The type id of the first loaded template of that name (case-insensitive), 0 when none.
int GetTemplateTypeByName(const char* templateName);
// The first loaded template of the type id, null when none.
UnitTemplate* FindUnitTemplateByType(int typeId);
