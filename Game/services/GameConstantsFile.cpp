// Kept apart from the parser so that the line syntax can be used without the file library.
#include "services/GameConstants.h"
#include "services/LibraryFileReader.h"

void LoadGameConstants() {
  std::vector<char> text;
  size_t size = 0;
  if (ReadLibraryFile("data\\game\\GameConstants.def", kGameConstantsMaxFileSize, &text, &size) != kLibraryReadOk)
    return;
  ParseGameConstants(text.data(), size);
}
