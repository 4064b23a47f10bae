#pragma once
// Particle simulation, advanced once per world frame, and the emitter operations entity code uses
// (the whole emitter interface is in render/ParticleEmitter.h).
struct EmitterNodeRecord;

void UpdateParticles(float gameTime);
// Stops emitting; running particles finish their lives.
void StopParticleEmitter(int id);
// The node's duration when above 0, else -1 (an emitter without end).
float EmitterNodeDelay(const EmitterNodeRecord* record);
// Moves the particles of every emitter that moved this frame by its move delta.
void MoveParticlesWithEmitters();
