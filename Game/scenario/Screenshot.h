#pragma once
// Saves the back buffer as an uncompressed 24-bit TGA in the program directory:
// "sshot%04d.tga" (the first free number below 1000) for frame -1, else "frame%04d.tga".
// 0 saved; -1 every screenshot name is taken; -3 the screen cannot be locked; -10 the file
// cannot be written.
int SaveScreenshot(int frame);
