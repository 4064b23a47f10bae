/*
 * Creates, binds and tears down the mesh renderer an entity owns, replacing an existing one and
 * ignoring a null entity.
 */
#include "screens/EntityRendering.h"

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
