/*
 * Tests an entity's stored player masks against a side's bits to decide detection.
 */
#include "objects/Detection.h"

#include "objects/Entity.h"

bool IsDetectedBy(const Entity* e, uint32_t m) {
  const EntityProps& p = e->props;
  return (p.seen_mask & m) || (p.heard_mask & m) || ((p.radar_mask & m) && !(p.deep_radar_mask & m));
}
