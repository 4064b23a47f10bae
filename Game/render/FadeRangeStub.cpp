// STUB: replaced by the render utilities' globals.
#include "render/FadeRangeStub.h"

float crFadeRange = 4096.0f;
float crFadeScale = 256.0f / 4096.0f;
