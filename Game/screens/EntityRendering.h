#pragma once
// The entity's mesh renderer and its node emitters, as the in-game view keeps them.
class Entity;

void CreateEntityRenderer(Entity* e);
void DestroyEntityRenderer(Entity* e);
void StartEntityEmitters(Entity* e, float gameTime);
void StopEntityEmitters(Entity* e);
void PlaceEntityEmitters(Entity* e);
