// stub: the installer of the game channel components. `stub --apply-pending` applies the
// replacements and RunOnce entries left for the next login.
#include <cstdio>
#include <cstring>

#include "installer/FileDecisions.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--apply-pending") == 0) return installer::ApplyPendingOperations() ? 0 : 1;
  // STUB: the installer flow's windows (options dialog, progress dialog) run the install here.
  std::fprintf(stderr, "usage: stub --apply-pending\n");
  return 2;
}
