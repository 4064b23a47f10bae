#pragma once
// The one rule by which a side knows an entity: it sees or hears it, or has it on ordinary radar
// while none of the side's deep radars covers it. Fog of war, picking, target scans and the
// per-frame visibility flag all ask this and nothing else.
#include <cstdint>

class Entity;

// sideMask: one bit per player of the side.
bool IsDetectedBy(const Entity* e, uint32_t sideMask);
