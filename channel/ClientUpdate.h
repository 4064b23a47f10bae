#pragma once
// The client's self-update at start-up: the Client Update dialog mirrors the program folder from the
// mirror server (staging what changed), then the update program Tidewell puts the files in place.
// When files are in use it restarts the client through Tidewell and "Update.ini", or asks the user.
#include <string>
#include <vector>

// False when the client is to end here (Tidewell restarts it, or the user chose to end it).
bool RunStartupUpdate(const std::string& program, const std::vector<std::string>& args);
