#pragma once
// A key table of two keys for the readers of the next key: the current key of type now from 0 s
// on, the next of type next from nextStart on.
#include "scenario/GameStateStruct.h"

namespace testsupport {

inline void SetWeatherKeys(int now, int next, float nextStart) {
  GameStateStruct& gs = theGameStateStruct();
  gs.CreateKeyTable(2);
  WeatherKey k;
  k.type = now;
  gs.AddWeatherKey(k);
  k.type = next;
  k.startTime = nextStart;
  gs.AddWeatherKey(k);
}

}  // namespace testsupport
