#pragma once
// The headers that most benchmarks include, precompiled once for all of them (KORV_PCH). Each
// benchmark still includes what it uses: a build with KORV_PCH=OFF compiles without this header.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/fs/Fs.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"
