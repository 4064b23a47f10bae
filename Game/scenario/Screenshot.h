#pragma once
// Saves the back buffer as an uncompressed 24-bit TGA in the program directory:
// "sshot%04d.tga" (the first free number below 1000) for frame -1, else "frame%04d.tga".
// Clears the frame driver's screenshot request first.
// 0 saved; -1 every screenshot name is taken; -3 the screen cannot be locked; -10 the file
// cannot be created; -2 the header cannot be written; -4 a row cannot be written. A failed
// screenshot leaves no file behind.
int SaveScreenshot(int frame);
