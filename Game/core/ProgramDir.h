#pragma once
// The program's own directory becomes the current directory and the root of every game path.
#include <string>

void ChangeToProgramDir();
// A program started inside a test process takes this directory instead of the executable's
// (empty: the executable's again).
void SetProgramDirOverride(const std::string& dir);
