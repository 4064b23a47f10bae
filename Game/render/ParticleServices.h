#pragma once
// Particle simulation, advanced once per world frame: retires finished emitters, updates the
// particles and lets every running emitter release its new ones.
void UpdateParticles(float gameTime);
