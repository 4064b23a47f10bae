#include "screens/EntityRendering.h"

#include "core/StubTrace.h"
#include "objects/Entity.h"
#include "render/ObjectMeshRenderer.h"

void CreateEntityRenderer(Entity* e) {
  if (!e) return;
  delete e->renderer;
  e->renderer = new ObjectMeshRenderer();
  e->renderer->clear();
  e->renderer->bind(e);
}

void DestroyEntityRenderer(Entity* e) {
  if (!e || !e->renderer) return;
  e->renderer->free();
  delete e->renderer;
  e->renderer = nullptr;
}

// STUB: the emitter handling of the in-game view replaces these.
void StartEntityEmitters(Entity* e, float) { StubTrace("StartEntityEmitters %08x", e ? e->props.id : 0); }
void StopEntityEmitters(Entity* e) { StubTrace("StopEntityEmitters %08x", e ? e->props.id : 0); }
void PlaceEntityEmitters(Entity* e) { StubTrace("PlaceEntityEmitters %08x", e ? e->props.id : 0); }
