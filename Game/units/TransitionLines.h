#pragma once
// The two object-block lines of a unit's timed height change (an aircraft's landing and take-off,
// a submarine's dive): its status byte, and the change's target height, start time and phase.
#include <string>

class DefCommand;

void SaveTransitionLines(std::string* text, const char* statusKey, unsigned status, const char* stateKey, float target,
                         float start, unsigned phase);
// Reads either line into the values; false when the command is neither. A line with a missing or
// non-finite value changes nothing.
bool LoadTransitionLine(const DefCommand* command, const char* statusKey, int* status, const char* stateKey,
                        float* target, float* start, int* phase);
