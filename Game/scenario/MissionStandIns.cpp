#include "scenario/MissionStandIns.h"

#include "core/StubTrace.h"

void LoadSpawnPoints(const char* missionDir) { StubTrace("LoadSpawnPoints %s", missionDir); }
void ReadGenericData() { StubTrace("ReadGenericData"); }
void LoadControlGroups() { StubTrace("LoadControlGroups"); }
void LoadTaiSave() { StubTrace("LoadTaiSave"); }
void LoadCameraPositions() { StubTrace("LoadCameraPositions"); }
void ClearCameraPositions() { StubTrace("ClearCameraPositions"); }
