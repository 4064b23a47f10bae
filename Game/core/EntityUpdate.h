#pragma once
// The per-frame update of every entity, and the placing of their effect emitters.
void UpdateEntities(float gameTime);
void UpdateEntityEmitters();
