#pragma once
// The render layer: plain functions over one renderer state. 0 is success, negative codes are
// failures, lookups return -1 for none.
#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
