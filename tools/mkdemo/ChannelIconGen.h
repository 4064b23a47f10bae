#pragma once
// The channel client's member icons 136-141, placeholder pictures of 16 x 16 pixels:
// "channel\icon<number>.bmp" below the staging folder, which `make run-channel` and the tests put
// beside the program. Returns the files written, -1 on failure.
int GenerateChannelIcons();
