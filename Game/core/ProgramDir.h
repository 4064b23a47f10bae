#pragma once
// The program's own directory becomes the current directory and the root of every game path.

void ChangeToProgramDir();
