#pragma once
// The demo campaign's icon, "data\scenarios\demo\icon.tga", named by its res file. Returns the
// files written, -1 on failure.
int GenerateScenarioIcon();
