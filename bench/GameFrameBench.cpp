// The in-game frame (RenderGameFrame) of the demo mission m1 at 1024 x 768 from its start camera,
// on OpenGL headless (frames per second on llvmpipe; the CPU column is the whole process's, GL's
// worker threads included, which a loaded machine changes less than the wall time), on the
// recording device (the processor's milliseconds per frame outside the GL driver, the recording's
// own formatting included) and on the null device (the game's own milliseconds per frame: every
// call taken, nothing drawn or recorded): beside bench_WorldFrameBench, the difference is the
// cost of the overlays and the HUD. The crowd cases add to m1, through the game's creation path,
// a building of every class and 200 units on the ground the start camera looks at: the scene the
// 60 frames/s and 2 ms goals are set for. And the main menu built from the demo definition.
// Needs the demo archive: `make build` first (KORV_RUN_DIR, else build/run).
// With KORV_FRAME_DUMP set, the recording cases write the calls of their first measured frame
// (text, vertices, indices, matrices) to build/test-output/bench/GameFrame[Crowd].calls: two
// builds that draw the same thing write the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchRunDir.h"
#include "bench/BenchThreadTime.h"
#include "BenchDemoMission.h"
#include "core/RunFrame.h"
#include "gui/GuiDialog.h"
#include "gui/GuiManager.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/Cr2D.h"
#include "render/cr.h"
#include "screens/GameView.h"
#include "screens/MainMenu.h"
#include "screens/MenuCallbacks.h"
#include "screens/ScreenServices.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"
#include "tests/support/DemoDevice.h"

using namespace d3d7;

namespace {

constexpr int kW = 1024, kH = 768;

using benchsupport::RunDir;

// The demo data on a device of its own; m1 started when asked.
struct Session {
  bool ok = false;
  std::string dir;
  Session(System* system, bool mission) {
    char tmpl[] = "/tmp/korv-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir = tmpl;
    pfs::SetProgramDir(dir);
    SetSystem(system);
    const int buffer = testsupport::StartDevice(kW, kH, reinterpret_cast<WindowHandle>(0x1234));
    if (buffer < 0) return;
    crBuildFogTable(4.0f);
    const std::string archive = RunDir() + "/data/system.fs";
    if (theFileLibrary().MountHostFile(archive.c_str(), 0) != 1) return;
    ok = mission ? PrepareDemoScenario("m1") : true;
    if (ok && mission) crSelectVertexBuffer(buffer);
  }
  ~Session() {
    if (theGrid) UnloadMission(true);
    theCurrentScenario() = nullptr;
    ReleaseGameData();
    theFileLibrary().UnmountAll();
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
    SetSystem(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The view's camera as the driver sets it, then one in-game frame.
void Frame() {
  const GameView& view = theGameView();
  const Vec3 eye = view.CameraPoint();
  const Vec3 target{eye.x + std::sin(view.yaw) * std::cos(view.pitch), eye.y - std::sin(view.pitch),
                    eye.z + std::cos(view.yaw) * std::cos(view.pitch)};
  crSetViewport(0, 0, kW, kH);
  testsupport::LookFromTo(eye, target, theCameraController().fieldOfView, 2.0f, float(theGrid->get_view_distance()));
  crBuildFrustum(Frustum);
  theGrid->update_visible_set();
  theGrid->update_sky();
  FrameClock& clk = theFrameClock();
  clk.gameTime += 0.02f;
  clk.realTime += 0.02f;
  RenderGameFrame();
}

// One template of every building class of the demo, and the land units the crowd cycles through.
constexpr const char* kBuildings[] = {
    "Academy",         "AirplaneFactory", "AldiniumMine",     "BigAirport",    "DummyBuilding",
    "ERPMilitary",     "EnergyRelayPost", "EconomyHQ",        "HQMilitary",    "Harbor",
    "demo_factory",    "IronOreMine",     "LightWeaponFactory", "MilitaryStructuresFactory", "Pillbox",
    "PowerPlant",      "PumpingStation",  "RailwayTube",      "Shipyard",      "SmallAirport",
    "SolarPowerPlant", "SpecialSteelWorks", "SteelWorks",     "TidalPowerPlant", "TubeCenter",
    "WallSegment",     "Windmill"};
constexpr const char* kUnits[] = {"buggy", "ranger", "nashorn", "samurai", "trogos", "pulsar", "orion",
                                  "magpie", "vulture", "ant", "archimedes", "comet", "dogster", "snake",
                                  "lightinfantry", "heavyinfantry", "grenadelauncher", "flamethrower",
                                  "commando", "alligator", "vulkanum", "bnr"};

struct Crowd {
  int buildings = 0, units = 0;
  std::vector<Entity*> placed;
};

// The ground point the start camera looks at, then the buildings in a ring around it and the
// units in a 20 x 10 block in front of them, all the local player's.
Crowd PlaceCrowd() {
  const GameView& view = theGameView();
  const Vec3 eye = view.CameraPoint();
  const float dx = std::sin(view.yaw) * std::cos(view.pitch), dz = std::cos(view.yaw) * std::cos(view.pitch);
  const float down = std::max(0.2f, std::sin(view.pitch));
  const float reach = std::min(600.0f, eye.y / down);
  const float cx = eye.x + dx * reach, cz = eye.z + dz * reach;
  const float ax = std::cos(view.yaw), az = -std::sin(view.yaw);  // across the view
  // The local player's: other players' units stay hidden where none of its units sees them.
  const int me = thePlayerTable().local_player;
  Crowd c;
  int i = 0;
  for (const char* b : kBuildings) {
    const float across = static_cast<float>(i % 9 - 4) * 90.0f, along = 160.0f + static_cast<float>(i / 9) * 110.0f;
    EntityCreateParams r;
    r.class_name = b;
    r.owner = me;
    r.x = static_cast<int>(cx + ax * across + dx * along);
    r.y = static_cast<int>(cz + az * across + dz * along);
    if (Entity* e = theGameServer().CreateEntity(r)) {
      ++c.buildings;
      c.placed.push_back(e);
    }
    ++i;
  }
  for (int n = 0; n < 200; ++n) {
    const float across = static_cast<float>(n % 20 - 10) * 26.0f, along = static_cast<float>(n / 20 - 5) * 26.0f;
    EntityCreateParams r;
    r.class_name = kUnits[n % (sizeof kUnits / sizeof *kUnits)];
    r.owner = me;
    r.direction = static_cast<uint8_t>(n % 8);
    r.x = static_cast<int>(cx + ax * across + dx * along);
    r.y = static_cast<int>(cz + az * across + dz * along);
    if (Entity* e = theGameServer().CreateEntity(r)) {
      ++c.units;
      c.placed.push_back(e);
    }
  }
  return c;
}

// Every call of the recording with its data, for a byte-for-byte comparison of two builds.
void DumpCalls(const RecordingSystem& fake, const char* name) {
  const std::filesystem::path dir = std::filesystem::absolute("build/test-output/bench");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  for (const Call& c : fake.calls()) {
    out << c.text << '\n';
    out.write(reinterpret_cast<const char*>(c.vertices.data()), std::streamsize(c.vertices.size()));
    out.write(reinterpret_cast<const char*>(c.indices.data()), std::streamsize(c.indices.size() * sizeof(uint16_t)));
    out.write(reinterpret_cast<const char*>(c.floats.data()), std::streamsize(c.floats.size() * sizeof(float)));
  }
}

void Run(benchmark::State& state, System* system, RecordingSystem* fake = nullptr, bool crowd = false) {
  Session s(system, true);
  if (!s.ok || !theGrid) {
    state.SkipWithError("no device, no demo archive or m1 did not start (make build)");
    return;
  }
  Crowd placed;
  if (crowd) {
    placed = PlaceCrowd();
    if (placed.units < 200 || placed.buildings < static_cast<int>(sizeof kBuildings / sizeof *kBuildings)) {
      state.SkipWithError("the crowd could not be placed");
      return;
    }
  }
  Frame();  // textures reach the device in the first frame
  int drawn = 0, placedInView = 0;
  for (Entity* e = theGrid->visible_objects(); e; e = e->nextVisible) {
    ++drawn;
    placedInView += std::find(placed.placed.begin(), placed.placed.end(), e) != placed.placed.end() ? 1 : 0;
  }
  if (fake) fake->ClearCalls();
  // Only the first session of a case: the later ones start from a clock the earlier ones moved.
  static bool dumpedPlain = false, dumpedCrowd = false;
  bool& done = crowd ? dumpedCrowd : dumpedPlain;
  const char* dump = std::getenv("KORV_FRAME_DUMP");
  bool dumped = done || !(fake && dump && *dump);
  done = true;
  const double mainStart = benchsupport::ThreadCpuSeconds();
  for (auto _ : state) {
    Frame();
    if (!dumped) {
      DumpCalls(*fake, crowd ? "GameFrameCrowd.calls" : "GameFrame.calls");
      dumped = true;
    }
    if (fake) fake->ClearCalls();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["main ms/frame"] =
      (benchsupport::ThreadCpuSeconds() - mainStart) * 1e3 / double(std::max<int64_t>(1, state.iterations()));
  state.counters["in view"] = drawn;
  if (crowd) {
    state.counters["placed"] = placed.units + placed.buildings;
    state.counters["placed in view"] = placedInView;
  }
}

void BM_GameFrameGl(benchmark::State& state) {
  GlInfo info;
  if (!QueryGlInfo(GlMode::Headless, &info)) {
    state.SkipWithError("no headless OpenGL");
    return;
  }
  Run(state, GlSystem(GlMode::Headless));
}

void BM_GameFrameRecording(benchmark::State& state) {
  RecordingSystem fake;
  Run(state, &fake, &fake);
}

void BM_GameFrameNull(benchmark::State& state) {
  NullSystem null;
  Run(state, &null);
}

void BM_GameFrameCrowdGl(benchmark::State& state) {
  GlInfo info;
  if (!QueryGlInfo(GlMode::Headless, &info)) {
    state.SkipWithError("no headless OpenGL");
    return;
  }
  Run(state, GlSystem(GlMode::Headless), nullptr, true);
}

void BM_GameFrameCrowdRecording(benchmark::State& state) {
  RecordingSystem fake;
  Run(state, &fake, &fake, true);
}

void BM_GameFrameCrowdNull(benchmark::State& state) {
  NullSystem null;
  Run(state, &null, nullptr, true);
}

void BM_BuildMainMenu(benchmark::State& state) {
  RecordingSystem fake;
  Session s(&fake, false);
  if (!s.ok) {
    state.SkipWithError("no device or no demo archive (make build)");
    return;
  }
  for (auto _ : state) {
    RegisterMainMenuCallbacks();
    GuiDialog* menu = BuildMainMenu();
    if (!menu) {
      state.SkipWithError("the demo definition built no main menu");
      return;
    }
    state.PauseTiming();
    delete menu;
    theGuiManager().RemoveAllWindows();
    fake.ClearCalls();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_GameFrameGl)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GameFrameRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameFrameNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameFrameCrowdGl)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GameFrameCrowdRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameFrameCrowdNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMainMenu)->Unit(benchmark::kMillisecond);
