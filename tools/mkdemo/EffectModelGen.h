#pragma once
// Models of the templates whose look does not follow their class: the effect objects (class
// Explosion: a fireball that swells and gives way to smoke over a few frames, sized by the
// template's name) and the scrap piles (class UnitScrap: a heap of plates, three sizes).
#include <string>

namespace mkdemo {

struct ModelWriter;

bool IsEffectClass(const char* cls);
// Writes the model the template's first state names into w.dir, unless it is there, and the
// footprint map; false on failure.
bool WriteEffectTemplate(ModelWriter& w, const char* cls, const std::string& state, bool unit);

}  // namespace mkdemo
