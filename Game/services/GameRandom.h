#pragma once
// The classic C library generator (values 0..32767) with one shared state. Peers and replays must
// draw the same sequence, so game code never calls the host's rand().
namespace korv {
void srand(unsigned int seed);
int rand();
constexpr int RAND_MAX_VALUE = 0x7FFF;
// The same generator with a state of its own for what only drawing uses (relight counters,
// particle spread): frames differ between machines and runs, and must not move the game's draws.
void srand_render(unsigned int seed);
int rand_render();
// The same generator over a state the caller keeps: another thread (the music's) draws without
// moving the game's sequence.
int rand_from(unsigned int& state);
}  // namespace korv
