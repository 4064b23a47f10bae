// A stand-in program for the installer's tests: it runs until it is killed (a program in use), or,
// given a path, writes it once and ends (a RunOnce program).
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc > 1) {
    if (FILE* f = std::fopen(argv[1], "a")) {
      std::fputs("started\n", f);
      std::fclose(f);
    }
    return 0;
  }
  for (;;) pause();
}
