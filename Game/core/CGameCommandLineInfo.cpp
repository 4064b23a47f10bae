/*
 * Turns the command line into the setup switch and the lobby connection data. ParseCommandLine
 * hands over one token at a time; a short flag is remembered in pending_, and the values after it
 * are read in its light.
 */
#include "core/CGameCommandLineInfo.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "core/ProgramDir.h"
#include "net/LobbyLink.h"
#include "services/CLogManager.h"

void CGameCommandLineInfo::ParseParam(const char* text, bool isFlag, bool /*isLast*/) {
  if (!text) return;
  if (isFlag) {
    if (strcasecmp(text, "setup") == 0) {
      setupOnly = true;
      return;
    }
    if (strcasecmp(text, "SetDir") == 0) ChangeToProgramDir();
    size_t len = std::strlen(text);
    // Four characters and the closing zero fill pending_. "-ip" is kept as "IP"; a longer flag
    // clears the buffer, so it takes no values.
    if (len <= 4) {
      for (size_t i = 0; i < len; ++i) pending_[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
      pending_[len] = 0;
    } else {
      pending_[0] = 0;
    }
    return;
  }
  if (std::strcmp(pending_, "P") == 0) {
    if (theLobbyLink().ReadParameterFile(text)) {
      ++acceptedCount_;
      ++acceptedP_;
    }
  } else if (std::strcmp(pending_, "IP") == 0) {
    LogNet("\nIP: %s", text);
    if (theLobbyLink().SetServerAddress(text)) {
      ++acceptedCount_;
      ++acceptedIP_;
    }
  } else {
    LogGeneral("Unknown command line flag -%s\n", pending_);
  }
}

void CGameCommandLineInfo::ParseCommandLine(int argc, const char* const* argv) {
  // Only a dash marks a flag: host paths begin with a slash.
  for (int i = 1; i < argc; ++i) {
    const char* tok = argv[i];
    // A lone "-" has nothing after the dash and counts as a value.
    bool isFlag = tok[0] == '-' && tok[1] != 0;
    ParseParam(isFlag ? tok + 1 : tok, isFlag, i == argc - 1);
  }
}
