#pragma once
// The per-frame pass over all game objects: their actions and updates, their visibility to the
// local player, the deletion of dead entities, and the effect emitters on their model nodes.
#include <cstdint>

class Entity;

void UpdateEntities(float gameTime);
void UpdateEntityEmitters();
// Takes the entity out of the view's selection chain (hiding the object panel when it was there).
void UnlinkFromSelection(Entity* e);
// One frame capture of the camera recorder (modes 2 and 4).
void CaptureFrameStep();
