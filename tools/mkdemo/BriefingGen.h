#pragma once
// The demo briefing's picture and sound, under data\briefings.

// The number of files written, -1 on failure.
int GenerateBriefingData();
