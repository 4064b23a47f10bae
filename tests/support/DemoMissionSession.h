#pragma once
// m1 on the headless GL device at a given screen size, with the fog table built before the
// mission starts and the vertex buffer and fade range set up for drawing.
#include <string>

#include "core/GameState.h"
#include "net/GameServer.h"
#include "platform/d3d7/GlSystem.h"
#include "render/Cr2D.h"
#include "render/CrFrame.h"
#include "render/cr.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "terrain/Grid.h"

namespace testsupport {

struct DemoMissionSession : DemoMission {
  DemoMissionSession(std::string* captured, int width, int height)
      : DemoMission(d3d7::GlSystem(d3d7::GlMode::Headless), captured, width, height, nullptr,
                    [] { crBuildFogTable(4.0f); }) {
    if (!started) return;
    crSelectVertexBuffer(buffer);
    crFadeRange = float(theGrid->get_view_distance());
    crFadeScale = 256.0f / crFadeRange;
  }
};

}  // namespace testsupport
