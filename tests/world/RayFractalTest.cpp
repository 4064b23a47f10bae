// Ray registration, expiry, endpoints and shapes; fractal files, drawing and retirement.
#include <cmath>
#include <cstring>

#include "WorldFixture.h"
#include "objects/Entity.h"
#include "platform/fs/Fs.h"

namespace {

// Kind 1 is a fixed point. Drift is scaled by the amplitude, so the default of 0 keeps the point
// still.
RayEndpoint Point(float x, float y, float z, float amplitude = 0.0f) {
  RayEndpoint e;
  e.kind = 1;
  e.point.x = x;
  e.point.y = y;
  e.point.z = z;
  e.point.amplitude = amplitude;
  return e;
}

class RayTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    MakeGrid();
    ASSERT_EQ(crBeginFrame(), 0);
    // Drops the calls that setup made, so that Draws() and Drawn() see only what the test draws.
    fake.ClearCalls();
  }
  void TearDown() override {
    // The frame has to end first, because the base TearDown shuts the render layer down.
    crEndFrame(false);
    WorldFixture::TearDown();
  }
};

TEST_F(RayTest, TimedRaysExpireAfterTheirEndAndTheirRecordsReturn) {
  RayEndpoint a = Point(0, 100, 50), b = Point(10, 100, 50);
  SetClock(10.0f, 0.0f);
  GridRay* timed = grid->add_ray(&a, &b, 0, 0xFFFFFF, 0.2f, 0, 1, 1);
  GridRay* still = grid->add_ray(&a, &b, 0, 0xFFFFFF, 0.0f, 0, 1, 1);
  GridRay* minus = grid->add_ray(&a, &b, 0, 0xFFFFFF, -1.0f, 0, 1, 1);
  // The end is the clock plus the duration, 10 + 0.2. A duration of 0 or below is stored as -1,
  // and such a ray never expires.
  EXPECT_FLOAT_EQ(timed->end, 10.2f);
  EXPECT_FLOAT_EQ(timed->start, 10.0f);
  EXPECT_FLOAT_EQ(still->end, -1.0f);
  EXPECT_FLOAT_EQ(minus->end, -1.0f);
  EXPECT_EQ(grid->active_rays(), minus);  // newest first
  SetClock(10.15f, 0.0f);
  grid->draw_rays();
  EXPECT_EQ(Draws(), 3);
  // The clock is now past 10.2, so this draw also takes the timed ray off the active list.
  SetClock(10.25f, 0.0f);
  grid->draw_rays();
  int active = 0;
  for (GridRay* r = grid->active_rays(); r; r = r->next) {
    EXPECT_NE(r, timed);
    ++active;
  }
  EXPECT_EQ(active, 2);
  SetClock(1000.0f, 0.0f);
  grid->draw_rays();
  // The new ray gets the address of the expired one, so a pointer kept past expiry can come to
  // name another ray.
  EXPECT_EQ(grid->add_ray(&a, &b, 0, 1, 1.0f, 0, 1, 1), timed);  // reused
}

TEST_F(RayTest, RemovingAnUnknownRayLogsAndChangesNothing) {
  LogCapture log;
  RayEndpoint a = Point(0, 100, 50), b = Point(10, 100, 50);
  GridRay* r = grid->add_ray(&a, &b, 0, 0xFFFFFF, -1.0f, 0, 1, 1);
  EXPECT_EQ(grid->remove_ray(r), 0);
  EXPECT_EQ(grid->active_rays(), nullptr);
  // The same pointer again: its record has left the active list, so the call reports -1 and logs
  // instead of unlinking twice.
  EXPECT_EQ(grid->remove_ray(r), -1);
  EXPECT_EQ(log.Count("FATAL: Grid::remove_ray: removing of unknown ray: "), 1);
  EXPECT_EQ(grid->active_rays(), nullptr);
}

TEST_F(RayTest, DriftingEndpointsWalkUnlessPaused) {
  RayEndpoint e = Point(100, 60, 200, 2.0f);
  SetClock(1.0f, 0.0f);
  theGameStateStruct().paused = 1;
  Vec3 p = grid->resolve_ray_endpoint(&e, 5);
  EXPECT_FLOAT_EQ(p.x, 100.0f);
  EXPECT_FLOAT_EQ(p.z, 200.0f);
  theGameStateStruct().paused = 0;
  // g = 5 + 10: x moves by (42753 / 32768 - 1) x 2 and z by (60864 / 32768 - 1) x 2.
  p = grid->resolve_ray_endpoint(&e, 5);
  // The sum starts from 100 again, so the paused call must have left the stored point unmoved as
  // well as returning it.
  EXPECT_NEAR(p.x, 100.0f + 0.6094360f, 1e-4f);
  EXPECT_NEAR(p.z, 200.0f + 1.7148438f, 1e-4f);
  EXPECT_FLOAT_EQ(p.y, 60.0f);
  EXPECT_FLOAT_EQ(e.point.x, p.x);  // the walk keeps the move
  RayEndpoint none;
  none.kind = 7;
  p = grid->resolve_ray_endpoint(&none, 1);
  EXPECT_EQ(p.x + p.y + p.z, 0.0f);
}

TEST_F(RayTest, ObjectEndpointsFollowInStepsOrOnce) {
  Entity ent;
  ent.props.owner = 2;
  ent.props.anim_position.x = 10;
  ent.props.anim_position.y = 50;
  ent.props.anim_position.z = 20;
  RayEndpoint e;
  e.kind = 2;
  e.object.entity = &ent;
  e.object.node = -1;
  // A refresh time of 0 is already past, so the first call reads the entity at once and sets the
  // next reading to 1.0 + 0.2.
  e.object.refresh = 0.0f;
  e.object.flags = kRayFollow;
  SetClock(1.0f, 0.0f);
  EXPECT_FLOAT_EQ(grid->resolve_ray_endpoint(&e, 0).x, 10.0f);
  EXPECT_FLOAT_EQ(e.object.refresh, 1.2f);
  ent.props.anim_position.x = 30;
  SetClock(1.1f, 0.0f);
  EXPECT_FLOAT_EQ(grid->resolve_ray_endpoint(&e, 0).x, 10.0f);  // cached until 1.2
  // Exactly 1.2 already counts as due.
  SetClock(1.2f, 0.0f);
  EXPECT_FLOAT_EQ(grid->resolve_ray_endpoint(&e, 0).x, 30.0f);
  // This flag forces a reading although the clock has not moved since the last one, then clears
  // itself. The later move to 50 is therefore not followed.
  e.object.flags = kRayResolveOnce;
  ent.props.anim_position.x = 40;
  EXPECT_FLOAT_EQ(grid->resolve_ray_endpoint(&e, 0).x, 40.0f);
  EXPECT_EQ(e.object.flags, 0u);
  ent.props.anim_position.x = 50;
  EXPECT_FLOAT_EQ(grid->resolve_ray_endpoint(&e, 0).x, 40.0f);
  // Colour 0 takes the owner's colour.
  RayEndpoint b = Point(0, 0, 0);
  EXPECT_EQ(grid->add_ray(&e, &b, 0, 0, -1, 0, 1, 1)->colour, 0x0000FFu);
}

TEST_F(RayTest, AnEndpointOnADeletedEntityStaysWhereItLastWas) {
  Grid* const saved = theGrid;
  // Deleting the entity has to reach the rays of this test's grid, so the global points at it
  // until the end of the test.
  theGrid = grid.get();
  auto* ent = new Entity;
  ent->props.anim_position = {10, 50, 20};
  RayEndpoint on = RayEndpoint::OnNode(ent, -1);
  RayEndpoint b = Point(0, 0, 0);
  GridRay* r = grid->add_ray(&on, &b, 0, 0xFFFFFF, 5.0f, 0, 1, 1);
  SetClock(1.0f, 0.0f);
  EXPECT_FLOAT_EQ(grid->resolve_ray_endpoint(&r->a, r->identity).x, 10.0f);
  delete ent;  // the beam outlives its unit
  // The object endpoint has become a fixed point at the entity's last position, so resolving it no
  // longer needs the entity.
  EXPECT_EQ(r->a.kind, 1);
  const Vec3 p = grid->resolve_ray_endpoint(&r->a, r->identity);
  EXPECT_FLOAT_EQ(p.x, 10.0f);
  EXPECT_FLOAT_EQ(p.y, 50.0f);
  EXPECT_FLOAT_EQ(p.z, 20.0f);
  EXPECT_EQ(grid->remove_ray(r), 0);
  theGrid = saved;
}

TEST_F(RayTest, BeyondTheFadeRangeARayIsSkippedButStays) {
  // 3000 lies beyond the fade range of 1500 but within the far plane of 5000, so it is the fade
  // that skips the ray, not clipping.
  RayEndpoint a = Point(0, 100, 3000), b = Point(10, 100, 3000);
  grid->add_ray(&a, &b, 0, 0xFFFFFF, -1.0f, 0, 1, 1);
  grid->draw_rays();
  EXPECT_EQ(Draws(), 0);
  EXPECT_NE(grid->active_rays(), nullptr);
}

TEST_F(RayTest, ShapesOfTheTypes) {
  // Type 2 half a unit long: one segment, two pairs with no jagged inside.
  RayEndpoint a = Point(0, 100, 50), b = Point(0.5f, 100, 50);
  GridRay* r = grid->add_ray(&a, &b, 2, 0xFFFFFF, -1.0f, 0, 1, 1);
  grid->draw_rays();
  EXPECT_EQ(Drawn().size(), 4u);
  grid->remove_ray(r);
  // An end thrown off the world (a broken node offset): a long ray has at most 200 segments.
  fake.ClearCalls();
  // The square of 3e38 overflows a float, so a length computed that way is infinite. The limit of
  // 200 segments still has to hold, giving 201 pairs.
  b = Point(3e38f, 100, 50);
  r = grid->add_ray(&a, &b, 2, 0xFFFFFF, -1.0f, 0, 1, 1);
  grid->draw_rays();
  EXPECT_EQ(Drawn().size(), 2u * 201u);
  grid->remove_ray(r);
  fake.ClearCalls();
  // Type 9 with an arc of 128: the middle sample stands 16 above the straight line.
  a = Point(-50, 100, 100);
  b = Point(50, 100, 100);
  r = grid->add_ray(&a, &b, 9, 0xFFFFFF, -1.0f, 128.0f, 1, 0.0f);
  grid->draw_rays();
  std::vector<StdVertex> v = Drawn();
  // 512 segments have 513 pairs. Pair i starts at vertex 2i, so the middle is pair 256 and the
  // last is pair 512, at vertices 1024 and 1025.
  ASSERT_EQ(v.size(), 2u * 513u);
  const StdVertex& m0 = v[2 * 256];
  const StdVertex& m1 = v[2 * 256 + 1];
  // The mean of a pair is the ray's centre line, whatever its width: 100 + 128 / 8 = 116.
  EXPECT_NEAR((m0.y + m1.y) / 2, 116.0f, 0.01f);
  EXPECT_NEAR((v[0].y + v[1].y) / 2, 100.0f, 0.01f);
  EXPECT_NEAR((v[1024].y + v[1025].y) / 2, 100.0f, 0.01f);
  grid->remove_ray(r);
  // Types 10 to 12 draw 513 pairs; 13 draws untextured two pairs.
  for (int type : {10, 11, 12, 13}) {
    fake.ClearCalls();
    SetClock(5.0f, 0.0f);
    r = grid->add_ray(&a, &b, type, 0xFF8040, 1.0f, 0, 1, 1);
    // Draws at 0.3 of the one-second life, while the ray is still active.
    SetClock(5.3f, 0.0f);
    grid->draw_rays();
    EXPECT_EQ(Drawn().size(), type == 13 ? 4u : 1026u) << type;
    grid->remove_ray(r);
  }
}

TEST(RayBolt, DisplacementIsFixedForASeed) {
  float D[65];
  // Six octaves give 2^6 = 64 steps and so 65 values, which the caller's array must hold. Both
  // ends are 0, so a bolt still meets its endpoints.
  RayBoltDisplacement(6, 1.0f, 12345, D);
  EXPECT_EQ(D[0], 0.0f);
  EXPECT_EQ(D[64], 0.0f);
  // Values from an independent rendering of the octave sum.
  EXPECT_NEAR(D[1], -0.18103831f, 1e-4f);
  EXPECT_NEAR(D[16], -2.34323912f, 1e-4f);
  EXPECT_NEAR(D[32], -4.20327368f, 1e-4f);
  EXPECT_NEAR(D[48], -2.49386429f, 1e-4f);
  EXPECT_NEAR(D[63], -0.10468580f, 1e-4f);
  float E[65];
  RayBoltDisplacement(6, 1.0f, 12346, E);
  EXPECT_NE(D[32], E[32]);
}

class FractalTest : public RayTest {
 protected:
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
  // on.
  void WriteFile(const char* name, const std::string& text) {
    ASSERT_TRUE(pfs::WriteFileAtomic(name, text.data(), text.size()));
  }
  // n halving maps towards (0, k, 0) for k = 0 .. n-1, colours towards 200.
  static std::string Halving(int n) {
    // The layout is a count, a skipped line, then for each map three position rows, three colour
    // rows and a separator. The fourth number of a row is its offset: map 1 sends y to 0.5y + 10.
    std::string s = std::to_string(n) + "\nignored\n";
    for (int k = 0; k < n; ++k)
      s += "0.5 0 0 0\n0 0.5 0 " + std::to_string(10 * k) + "\n0 0 0.5 0\n0.5 0 0 100\n0 0.5 0 100\n0 0 0.5 100\n--\n";
    return s;
  }
};

TEST_F(FractalTest, FilesFillColumnsAndBadOnesGiveNothing) {
  WriteFile("a.frc", Halving(2));
  std::vector<FractalTransform> t;
  ASSERT_EQ(Grid::load_fractal_file("a.frc", &t), 2);
  EXPECT_FLOAT_EQ(t[1].position.m[0], 0.5f);
  // A file row is spread across the matrix with a stride of 4, so the offset of row 1 lands in
  // m[13] and that of row 2 in m[14].
  EXPECT_FLOAT_EQ(t[1].position.m[13], 10.0f);  // row 3 of column 1: the y offset
  EXPECT_FLOAT_EQ(t[1].position.m[3], 0.0f);    // the fourth column is zero
  EXPECT_FLOAT_EQ(t[0].colour.m[14], 100.0f);
  EXPECT_EQ(Grid::load_fractal_file("missing.frc", &t), 0);
  WriteFile("empty.frc", "");
  EXPECT_EQ(Grid::load_fractal_file("empty.frc", &t), 0);
  // Three maps are promised but not even the first is complete, so none counts.
  WriteFile("short.frc", "3\nx\n1 0 0 0\n0 1 0 0\n");
  EXPECT_EQ(Grid::load_fractal_file("short.frc", &t), 0);
  // With two matrices to a map, storage reserved by this count would run to hundreds of gigabytes;
  // the load has to give 0 instead.
  WriteFile("huge.frc", "2000000000\nx\n");
  EXPECT_EQ(Grid::load_fractal_file("huge.frc", &t), 0);
  // "%f" reads "nan" and "inf": the transforms end before the first map holding one.
  for (const char* word : {"nan", "-inf", "infinity"}) {
    std::string text = Halving(2);
    // The last match is the first colour row of the second map, so the first map stays whole and
    // the load returns 1.
    text.replace(text.rfind("0.5 0 0 100"), 3, word);
    WriteFile("bad.frc", text);
    LogCapture log;
    EXPECT_EQ(Grid::load_fractal_file("bad.frc", &t), 1) << word;
    EXPECT_EQ(log.Count("ends after 1 of 2 transforms"), 1) << word;
  }
}

// A colour map that grows past every float: bright sprites saturate, those past infinity are black.
TEST_F(FractalTest, DivergingColoursStayColours) {
  // Each colour step is 10c + 100: 0, 100, 1100, 11100, and past the largest float after 38 steps.
  // Sprite 10 is thus huge but finite, and sprite 4000 is not.
  WriteFile("g.frc", "1\nx\n0.5 0 0 0\n0 0.5 0 0\n0 0 0.5 0\n10 0 0 100\n0 10 0 100\n0 0 10 100\n");
  SetClock(2.0f, 0.0f);
  GridFractal* f = grid->add_fractal("g.frc", "g.frc", 1.0f, 10.0f, 100.0f, 60.0f, -1.0f);
  ASSERT_EQ(f->count, 1);
  grid->draw_fractals();
  std::vector<StdVertex> v = Drawn();
  ASSERT_EQ(v.size(), 4u * 4096u);
  EXPECT_EQ(v[4 * 10].diffuse & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(v[4 * 4000].diffuse & 0xFFFFFFu, 0u);
  EXPECT_EQ(grid->remove_fractal(f), 0);
}

TEST_F(FractalTest, DrawsFourThousandSpritesFromItsPositionAndRetires) {
  WriteFile("a.frc", Halving(3));
  SetClock(2.0f, 0.0f);
  GridFractal* f = grid->add_fractal("a.frc", "a.frc", 1.0f, 10.0f, 100.0f, 60.0f, -1.0f);
  ASSERT_EQ(f->count, 3);
  SetClock(2.5f, 0.0f);
  grid->draw_fractals();
  std::vector<StdVertex> v = Drawn();
  // Each of the 4096 sprites has four vertices, so sprite i starts at v[4 * i].
  ASSERT_EQ(v.size(), 4u * 4096u);
  // The first sprite sits on the position itself, black; later ones are lit.
  EXPECT_NEAR((v[0].x + v[3].x) / 2, 10.0f, 1e-3f);
  // Vertices 0 and 3 are opposite corners, so their mean is the sprite's centre.
  EXPECT_NEAR((v[0].y + v[3].y) / 2, 100.0f, 1e-3f);
  EXPECT_EQ(v[0].diffuse & 0xFFFFFFu, 0u);
  EXPECT_NE(v[4 * 100].diffuse & 0xFFFFFFu, 0u);
  fake.ClearCalls();
  // Added at 2.0 for one second, the fractal is over at 3.01, and the draw call itself retires it.
  SetClock(3.01f, 0.0f);
  grid->draw_fractals();
  EXPECT_EQ(Draws(), 0);
  EXPECT_EQ(grid->active_fractals(), nullptr);
  // The record can still be read after retirement, but both of its transform lists have been
  // emptied.
  EXPECT_TRUE(f->a.empty());
  EXPECT_TRUE(f->b.empty());
  LogCapture log;
  EXPECT_EQ(grid->remove_fractal(f), -1);
  EXPECT_EQ(log.Count("FATAL: Grid::remove_fractal: removing of unknown fractal: "), 1);
}

TEST_F(FractalTest, NoTransformsOrFullDecayDrawNothing) {
  WriteFile("a.frc", Halving(2));
  SetClock(1.0f, 0.0f);
  GridFractal* missing = grid->add_fractal("a.frc", "nothing.frc", 5.0f, 0, 100, 60, -1);
  // One file without transforms is enough to bring the count to 0, although the other holds two.
  EXPECT_EQ(missing->count, 0);
  // Both files load here; it is the last argument, 0 instead of -1, that leaves nothing to draw.
  GridFractal* decay0 = grid->add_fractal("a.frc", "a.frc", 5.0f, 0, 100, 60, 0.0f);
  grid->draw_fractals();
  EXPECT_EQ(Draws(), 0);
  // Drawing nothing is not retirement: both fractals are still active, so removing them succeeds.
  EXPECT_EQ(grid->remove_fractal(missing), 0);
  EXPECT_EQ(grid->remove_fractal(decay0), 0);
}

}  // namespace
