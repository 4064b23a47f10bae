// stub: the installer of the game channel components, from the cabinet appended to its own file.
// `stub --apply-pending` applies the replacements and RunOnce entries left for the next login.
#include "installer/skin/InstallerMain.h"

int main(int argc, char** argv) { return installer::StubMain(argc, argv); }
