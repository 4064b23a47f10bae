#pragma once
// The calling thread's processor time: in a GL run, the game and the GL driver's own front end
// (vertex processing, binning), which no worker thread shares, so it bounds the frame rate.
#include <ctime>

namespace benchsupport {
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
}  // namespace benchsupport
