#pragma once
// The entity's mesh renderer and its node emitters, as the in-game view keeps them.
class ConstAnim;
class Entity;

void CreateEntityRenderer(Entity* e);
void DestroyEntityRenderer(Entity* e);

// The emitters of the model's emitter nodes. In the entity's reduced state only those whose node
// parameters carry the reduced-state flag run; `all` stops every one regardless.
void StopEntityEmitters(Entity* e, bool all);
void StartEntityEmitters(Entity* e, float startTime);
// Moves every running node emitter to its node at the entity's current frame (software matrix 0).
void PlaceEntityEmitters(Entity* e);
// One node and its subtree, on top of the current matrix.
void PlaceEmitterNode(Entity* e, const ConstAnim* anim, int node);
