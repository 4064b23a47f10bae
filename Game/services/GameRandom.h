#pragma once
// The classic C library generator (values 0..32767) with one shared state. Peers and replays must
// draw the same sequence, so game code never calls the host's rand().
namespace korv {
void srand(unsigned int seed);
int rand();
constexpr int RAND_MAX_VALUE = 0x7FFF;
}  // namespace korv
