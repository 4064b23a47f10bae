#pragma once
// The 27 building classes as the factory knows them: class name, type id, whether the player may
// switch the building on and off, the flags its constructor sets, and its cell in the economy
// headquarters' build menu.
#include <cstdint>

class Entity;

struct BuildingClassInfo {
  const char* name;
  int type_id;
  bool switchable;  // the class's CanTurnOnOff answer
  uint32_t flags;   // BuildingBase::flags set by its constructor
  // The build menu cell (page 1-3, row, column); page 0: not offered there.
  int menu_page, menu_row, menu_column;
  Entity* (*make)();
};

// In the factory's table order; kBuildingClassCount entries.
constexpr int kBuildingClassCount = 27;
const BuildingClassInfo* GetBuildingClasses();
// Null for a type id that is no building class.
const BuildingClassInfo* FindBuildingClass(int typeId);
// The type offered at the build menu cell, 0 for an empty cell.
int GetBuildMenuType(int page, int row, int column);

// Gives the entity factory the constructor of every building class.
void RegisterBuildingClasses();
