#pragma once
// Demo particle effects: the emitter node files (smoke, fire, sparks) that the demo models carry,
// and the particle textures below data\particles.

enum DemoEffect { DEMO_SMOKE, DEMO_FIRE, DEMO_SPARKS, DEMO_BLINK };

// Writes the emitter node file "<node>.msh" into the game directory dir; false on failure.
bool WriteDemoEmitterNode(const char* dir, const char* node, DemoEffect effect);
// Writes the particle textures; the number of files written, -1 on failure.
int GenerateParticleTextures();
