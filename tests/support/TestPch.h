#pragma once
// The headers that most of the game's test files include, precompiled once for all the game's test
// programs (KORV_PCH). Each test file still includes what it uses: a build with KORV_PCH=OFF
// compiles without this header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/fs/Fs.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
