#pragma once
// Reading a template's definition file, for the template lists.
#include <cstdint>

struct UnitTemplate;

// Parses <def_dir>\def: the keywords on the first parse, the state animations when complete, then
// the footprint. False, with the template failed for good, when the head or the file is broken.
bool LoadTemplateFile(UnitTemplate* t, bool complete);
// The technology-tree item of a class type id.
uint32_t GetTemplateItemId(int typeId);
