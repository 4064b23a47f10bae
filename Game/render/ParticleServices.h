#pragma once
// Particle simulation, advanced once per world frame.
void UpdateParticles(float gameTime);
