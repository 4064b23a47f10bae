#pragma once
// The per-frame pass over all game objects: their actions and updates, their visibility to the
// local player, the deletion of dead entities, and the effect emitters on their model nodes.
#include <cstdint>

class Entity;

void UpdateEntities(float gameTime);
void UpdateEntityEmitters();
// One frame capture of the camera recorder (modes 2 and 4).
void CaptureFrameStep();
