#pragma once
// STUB: the view distance of the distance fade table belongs to the render utilities, set by the
// per-frame driver; these stand in until they land. Delete with FadeRangeStub.cpp then.
extern float crFadeRange;  // view distance, world units
extern float crFadeScale;  // 256 / view distance
