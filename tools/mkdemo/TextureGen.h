#pragma once
// Demo textures for the loaders: a checker and a gradient with alpha, under "data" (the test
// textures "test" and "atest.tga") and "data\\textures\\demo". Returns the files written; a
// failure ends the program.
int GenerateTextures();
