// Rocket courses: where they start, where and when they end, what they switch on the way, and
// what a save keeps.
#include "units/UnitRocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/EngineServices.h"
#include "core/RunFrame.h"
#include "objects/EntityWorldFixture.h"
#include "services/DefFileParser.h"
#include "services/LogCapture.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace {

struct Course {
  const char* name;
  float speed, acceleration, w[4], gravitation;
  std::vector<int> states;  // the phases it passes, in order
};

const Course kCourses[] = {
    {"rocket", 15.0f, 0.5f, {1, 1, 0, 0}, 2.0f, {2, 3, 6}},
    {"bomb", 15.0f, 0.5f, {1, 0, 20, 0}, 20.0f, {2, 4, 6}},
    {"torpedo", 55.0f, 0.5f, {10, 0, 10, 80}, 100.0f, {2, 4, 5, 6}},
    {"ship rocket", 55.0f, 0.5f, {20, 20, 60, 0}, 100.0f, {2, 3, 4, 6}},
};

constexpr float kTick = 1.0f / 80.0f;

float Distance(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class UnitRocketTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    theGameServer().recordCreations = &created;
  }
  void TearDown() override {
    theGameServer().recordCreations = nullptr;
    EntityWorld::TearDown();
  }
  UnitRocket* Rocket() { return Make<UnitRocket>(11, Template(45, 2)); }
  // The rocket lines of a saved block read into a fresh rocket.
  UnitRocket* Loaded(const std::string& lines) {
    UnitRocket* r = Rocket();
    LoadSavedLines(r, lines);
    return r;
  }
  std::vector<EntityCreateParams> created;
  const Vec3 start = {100.0f, 60.0f, 200.0f};
  const Vec3 direction = {1.0f, 2.0f, 0.5f};
  const Vec3 target = {700.0f, 45.0f, 1000.0f};
};

TEST_F(UnitRocketTest, EveryWeaponsCourseLeavesTheLauncherAndEndsAtTheTargetInTime) {
  for (const Course& course : kCourses) {
    SCOPED_TRACE(course.name);
    created.clear();
    UnitRocket* r = Rocket();
    const float total = 4.0f, t0 = 10.0f;
    ASSERT_TRUE(r->Launch(start, direction, course.speed, course.acceleration, target, total, course.w[0],
                          course.w[1], course.w[2], course.w[3], course.gravitation));
    EXPECT_EQ(r->state, 1);
    const float t1 = total * course.w[0] / (course.w[0] + course.w[1] + course.w[2] + course.w[3]);
    const float n = direction.Length();
    EXPECT_NEAR(r->coef_c.x, direction.x / n * course.speed * t1, 1e-3f);
    EXPECT_NEAR(r->coef_c.y, direction.y / n * course.speed * t1, 1e-3f);
    EXPECT_NEAR(r->coef_c.z, direction.z / n * course.speed * t1, 1e-3f);

    r->Update(t0);
    EXPECT_EQ(r->state, 2);
    EXPECT_LT(Distance(r->props.anim_position, start), 1e-4f);
    EXPECT_TRUE(r->move_smoke_on && r->start_smoke_on);

    std::vector<int> states = {2};
    Vec3 before = r->props.anim_position;
    float now = t0;
    while (created.empty() && now < t0 + 2 * total) {
      before = r->props.anim_position;
      now += kTick;
      const int was = r->state;
      r->Update(now);
      if (r->state == was) continue;
      states.push_back(r->state);
      // The switches of the phase table; a straight flight into the hit leaves its smoke to the
      // destruction.
      const bool moveSmoke = r->state == 3 || r->state == 5 || (r->state == 6 && was == 3);
      EXPECT_EQ(r->move_smoke_on != 0, moveSmoke) << "into " << r->state;
      EXPECT_EQ(r->start_smoke_on, 0);
      if (r->state == 5) {
        // The fall has brought it down on the water surface.
        EXPECT_LT(Distance(r->props.anim_position, r->balistic_end_point), 1e-2f);
        EXPECT_FLOAT_EQ(r->balistic_end_point.y,
                        theEngineServices().GetSurfaceHeight(r->balistic_end_point.x, r->balistic_end_point.z));
      }
      if (r->state == 6 && course.w[3] == 0) {
        EXPECT_LT(Distance(r->props.anim_position, target), 1e-2f);
        EXPECT_TRUE(created.empty());  // the hit comes at the next update
      }
    }
    EXPECT_EQ(states, course.states);
    // Each phase change may cost up to one tick.
    EXPECT_GE(now - t0, total);
    EXPECT_LE(now - t0, total + 5 * kTick);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].class_name, "ex_shotdetect_rocket_bighead");
    EXPECT_EQ(created[0].owner, 11);
    EXPECT_EQ(created[0].x, 700);
    EXPECT_EQ(created[0].y, 1000);
    EXPECT_TRUE(r->props.BeingDestroyed());
    if (course.w[3] > 0) {
      // The run follows the surface to the target's ground position.
      EXPECT_NEAR(before.x, target.x, 2.0f);
      EXPECT_NEAR(before.z, target.z, 2.0f);
    }
  }
}

TEST_F(UnitRocketTest, TheLaunchDirectionsLengthDoesNotChangeTheCourse) {
  UnitRocket* unit = Rocket();
  UnitRocket* scaled = Rocket();
  const Vec3 longer = {direction.x * 37.0f, direction.y * 37.0f, direction.z * 37.0f};
  unit->Launch(start, direction, 55, 0.5f, target, 3, 20, 20, 60, 0, 100);
  scaled->Launch(start, longer, 55, 0.5f, target, 3, 20, 20, 60, 0, 100);
  for (auto member : {&UnitRocket::coef_a, &UnitRocket::coef_b, &UnitRocket::coef_c, &UnitRocket::work_speed,
                      &UnitRocket::maneuver_end_point, &UnitRocket::active_end_point}) {
    EXPECT_NEAR((unit->*member).x, (scaled->*member).x, 1e-3f);
    EXPECT_NEAR((unit->*member).y, (scaled->*member).y, 1e-3f);
    EXPECT_NEAR((unit->*member).z, (scaled->*member).z, 1e-3f);
  }
}

TEST_F(UnitRocketTest, ALaunchWithoutACourseIsRefusedAndTheRocketEnds) {
  const Vec3 zero = {0, 0, 0};
  struct Case {
    const char* name;
    const Vec3* dir;
    float total, w[4];
  } cases[] = {
      {"zero direction", &zero, 4, {1, 1, 0, 0}}, {"no time", &direction, 0, {1, 1, 0, 0}},
      {"negative time", &direction, -2, {1, 1, 0, 0}}, {"no manoeuvre", &direction, 4, {0, 1, 1, 0}},
      {"no weights", &direction, 4, {0, 0, 0, 0}}, {"negative weight", &direction, 4, {1, -1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    UnitRocket* r = Rocket();
    EXPECT_FALSE(r->Launch(start, *c.dir, 15, 0.5f, target, c.total, c.w[0], c.w[1], c.w[2], c.w[3], 2));
    EXPECT_EQ(r->state, 0);
    EXPECT_TRUE(r->props.BeingDestroyed());
    EXPECT_EQ(log.Count("rocket refused"), 1);
    EXPECT_TRUE(created.empty());
  }
}

TEST_F(UnitRocketTest, SavedLinesRoundTripAndALoadedLaunchStartsAtTheNextUpdate) {
  UnitRocket* r = Rocket();
  r->Launch(start, direction, 55, 0.5f, target, 3, 10, 0, 10, 80, 100);
  r->phase_start = 12.5f;
  std::string saved;
  r->Save(&saved);
  const size_t first = saved.find("\trocket_state 1;\n");
  ASSERT_NE(first, std::string::npos);
  const std::string lines = saved.substr(first);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 15);
  EXPECT_NE(lines.find("\trocket_timeline 12.500000 0.300000 0.000000 0.300000 2.400000;\n"), std::string::npos);

  UnitRocket* back = Loaded(lines);
  std::string again;
  back->Save(&again);
  EXPECT_EQ(again.substr(again.find("\trocket_state")), lines);

  // It was saved before its first update: the manoeuvre starts now, at the launch point.
  back->Update(50.0f);
  EXPECT_EQ(back->state, 2);
  EXPECT_FLOAT_EQ(back->phase_start, 50.0f);
  EXPECT_LT(Distance(back->props.anim_position, start), 1e-2f);
}

// A game saved while the rocket flies and loaded 1000 s of game time later (the clock of the
// loaded game): the flight goes on from where it was, however often the loader rebases.
TEST_F(UnitRocketTest, AFlightSavedMidwayGoesOnFromWhereItWas) {
  UnitRocket* r = Rocket();
  r->Launch(start, direction, 15, 0.5f, target, 3, 1, 1, 0, 0, 2);
  r->Update(10.0f);
  const float clock = theFrameClock().gameTime;
  theFrameClock().gameTime = 11.0f;  // the save time
  r->Update(11.0f);
  ASSERT_EQ(r->state, UnitRocket::kManeuver);
  std::string saved;
  r->Save(&saved);
  r->Update(11.25f);
  const Vec3 expected = r->props.anim_position;

  UnitRocket* back = Loaded(saved);
  back->RebaseTimers(1011.0f);
  back->RebaseTimers(1011.0f);
  EXPECT_FLOAT_EQ(back->phase_start, 1010.0f);
  back->Update(1011.25f);
  EXPECT_EQ(back->state, UnitRocket::kManeuver);
  EXPECT_LT(Distance(back->props.anim_position, expected), 1e-2f);
  theFrameClock().gameTime = clock;
}

TEST_F(UnitRocketTest, SavedLinesWithoutAManoeuvreTimeAreRefused) {
  for (const char* lines : {"\trocket_state 2;\n\trocket_timeline 5 0 1 1 0;\n",
                            "\trocket_state 3;\n\trocket_timeline 5 1 -1 0 0;\n", "\trocket_state 9;\n"}) {
    SCOPED_TRACE(lines);
    LogCapture log;
    UnitRocket* r = Loaded(std::string("\trocket_timeline 5 1 1 0 0;\n") + lines);
    r->Update(6.0f);
    EXPECT_TRUE(r->props.BeingDestroyed());
    EXPECT_EQ(log.Count("rocket refused"), 1);
    EXPECT_TRUE(std::isfinite(r->props.anim_position.x));
  }
}

// The four courses to one target: the side view (distance along the ground, height) above, the
// top view below; the launch point and the target are marked white.
TEST_F(UnitRocketTest, TheFourCoursesArePlottedSideAndTop) {
  const uint32_t colours[] = {0xFFFF4040u, 0xFF40FF40u, 0xFF4080FFu, 0xFFFFD040u};
  std::vector<std::vector<Vec3>> paths;
  for (const Course& course : kCourses) {
    UnitRocket* r = Rocket();
    r->Launch(start, direction, course.speed, course.acceleration, target, 4.0f, course.w[0], course.w[1],
              course.w[2], course.w[3], course.gravitation);
    std::vector<Vec3> path;
    for (float now = 10.0f; created.size() < paths.size() + 1 && now < 20.0f; now += kTick) {
      r->Update(now);
      if (!r->props.BeingDestroyed()) path.push_back(r->props.anim_position);
    }
    paths.push_back(path);
  }
  constexpr int W = 640, H = 640, kMargin = 20;
  std::vector<uint32_t> pixels(W * H, 0xFF202020u);
  const float gx = target.x - start.x, gz = target.z - start.z, ground = std::sqrt(gx * gx + gz * gz);
  float low = start.y, high = start.y;
  for (const auto& path : paths)
    for (const Vec3& p : path) low = std::min(low, p.y), high = std::max(high, p.y);
  // Side: x along the ground toward the target, y the height; top: x and y of the world.
  auto side = [&](const Vec3& p, int* px, int* py) {
    const float along = ((p.x - start.x) * gx + (p.z - start.z) * gz) / ground;
    *px = kMargin + static_cast<int>(along / ground * (W - 2 * kMargin));
    *py = H / 2 - kMargin - static_cast<int>((p.y - low) / (high - low) * (H / 2 - 2 * kMargin));
  };
  auto top = [&](const Vec3& p, int* px, int* py) {
    *px = kMargin + static_cast<int>((p.x - start.x) / gx * (W - 2 * kMargin));
    *py = H - kMargin - static_cast<int>((p.z - start.z) / gz * (H / 2 - 2 * kMargin));
  };
  auto dot = [&](int x, int y, uint32_t c, int r) {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (x + dx >= 0 && x + dx < W && y + dy >= 0 && y + dy < H) pixels[(y + dy) * W + x + dx] = c;
  };
  for (int x = 0; x < W; ++x) pixels[(H / 2) * W + x] = 0xFF808080u;
  for (const Vec3* mark : {&start, &target}) {
    int x, y;
    side(*mark, &x, &y);
    dot(x, y, 0xFFFFFFFFu, 4);
    top(*mark, &x, &y);
    dot(x, y, 0xFFFFFFFFu, 4);
  }
  for (size_t i = 0; i < paths.size(); ++i)
    for (const Vec3& p : paths[i]) {
      int x, y;
      side(p, &x, &y);
      dot(x, y, colours[i], 1);
      top(p, &x, &y);
      dot(x, y, colours[i], 1);
    }
  ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/rockets.png", W, H, pixels.data()));
  // Every course ends on the target's mark; the last one drawn covers it.
  int tx, ty;
  side(target, &tx, &ty);
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(kCourses[i].name);
    int x, y;
    top(paths[i].back(), &x, &y);
    int mx, my;
    top(target, &mx, &my);
    EXPECT_LE(std::abs(x - mx) + std::abs(y - my), 4);
    // The torpedo runs on the water, below the target's height.
    if (kCourses[i].w[3] > 0) continue;
    side(paths[i].back(), &x, &y);
    EXPECT_LE(std::abs(x - tx) + std::abs(y - ty), 4);
  }
  EXPECT_EQ(pixels[ty * W + tx], colours[3]);
  EXPECT_EQ(pixels[0], 0xFF202020u);
}

}  // namespace
