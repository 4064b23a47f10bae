#pragma once
// The intensity timeline and the wrap of the precipitation field.
#include "scenario/GameStateStruct.h"

// 0..1: fading in during the 10 s before rain or snow begins, out during the 10 s before it ends.
// kind: 2 rain, 3 snow, 0 none.
float PrecipitationIntensity(const WeatherRecord& now, const WeatherKey& next, float t, int* kind);
// a modulo 600 into 0..600, negative values wrapped up.
float PrecipitationWrap(float a);
