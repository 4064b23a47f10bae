#pragma once
#include <cstdint>
#include <string>

namespace mkdemo {
struct ModelWriter;
// The footprint map "proj.tga" (or file) of w.dir: a length x width rectangle (length along the facing) of
// the height in world units; units get the map of the diagonal facings below the straight one.
bool WriteFootprint(ModelWriter& w, int length, int width, int height, bool unit, const char* file = "proj.tga");
// The normal and snow textures of the demo trees into "data\textures\tree".
bool WriteTreeTextures(ModelWriter& w);
// The pipe texture and the junction and adaptor models of the tube centres into
// "data\buildings\TubeCenter".
bool WriteTubeCenterModels(ModelWriter& w);

// The look of a class's demo model: its body, length along the facing, width, height, whether it
// turns a turret, and its body colour. The icon sheets draw their silhouettes from it.
enum LookBody { kLookTracked, kLookWheeled, kLookHover, kLookInfantry, kLookAircraft, kLookShip, kLookSubmarine,
                kLookTower, kLookRocket, kLookMine, kLookBuilding, kLookFixed };
struct ClassLook {
  LookBody body;
  int length, width, height;
  bool turret;
  uint32_t colour;
};
// False for a class the models do not know.
bool FindClassLook(const char* cls, ClassLook* look);
}  // namespace mkdemo

// Models and footprint maps for the demo templates. The def files come from data-src (copied into
// the staging tree first); for each template directory below data\units, data\buildings and
// data\objects (and the template directories of their grouping directories) this writes the model its first state names, when the directory has none yet, and
// its footprint map "proj.tga", both shaped by the template's class.

// The number of files written, -1 on failure (a template of a class the generator does not know
// is a failure, so that data and models stay in step).
int GenerateTemplateModels();
