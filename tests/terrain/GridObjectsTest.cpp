/*
 * Exercises what the grid keeps about the things placed on it: objects in cells and on the moving
 * list, point lights, rays through the cells, and the pool of cached geometry. SetUp makes two
 * neighbouring land clusters of height 50 and one shared template. Make only builds an entity, so
 * a test has to pass it to add_object before the grid knows of it. Expected values follow from the
 * scale: a grid point is 8 units, a tile 2 points, a cell 8 points or 64 units, and a cluster 8
 * cells.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "GridFixture.h"
#include "objects/Entity.h"
#include "render/ConstAnim.h"
#include "render/Particle.h"
#include "render/VertexLighting.h"
#include "scenario/UnitTemplate.h"
#include "support/BoxModel.h"
#include "support/TemplateFixture.h"

namespace {

using testsupport::BoxModel;

class GridObjects : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    MakeGrid();
    Land(100, 64, 50);
    Land(101, 64, 50);
    testsupport::GiveFootprint(&tmpl, 16, 1);
    tmpl.footprint.length = tmpl.footprint.width = 16;
    tmpl.footprint.height = 10;
    tmpl.footprint.size = 12;
    tmpl.kind = 0;
    tmpl.flags = kTemplateFlagBlocksTiles;
    // Shares bit 0 with the seen_mask that Make sets, so the local player, index 0, sees the
    // entities.
    thePlayerTable().records[0].visibility_mask = 1;
  }
  // An entity at the integer world position, seen by the local player.
  Entity* Make(int x, int z, int mode) {
    auto e = std::make_unique<Entity>();
    e->tmpl = &tmpl;
    e->props.x = x;
    // The entity's integer y is the world z; height appears only in anim_position.y, which matches
    // the land made in SetUp.
    e->props.y = z;
    e->props.anim_position.x = static_cast<float>(x);
    e->props.anim_position.y = 50.0f;
    e->props.anim_position.z = static_cast<float>(z);
    e->props.seen_mask = 1;
    e->props.mesh = box.anim.get();
    e->props.SetGridMode(mode);
    entities.push_back(std::move(e));
    return entities.back().get();
  }
  // Undoes the grid conversion: point 8192 is world 0, and point 0 is -65536.
  static int WorldOfGrid(unsigned g) { return static_cast<int>(g) * 8 - 65536; }

  UnitTemplate tmpl;
  BoxModel box{6.0f};
  // Held by pointer, so the addresses given to the grid stay valid while the vector grows.
  // TearDown drops the grid while these entities still live.
  std::vector<std::unique_ptr<Entity>> entities;
};

}  // namespace

TEST_F(GridObjects, RegistrationMovesBetweenCellsAndTheMovingList) {
  // A 16-unit footprint at the corner of four cells covers all four.
  int x = WorldOfGrid(100 * 64 + 16), z = WorldOfGrid(64 * 64 + 16);
  Entity* e = Make(x, z, GRID_MODE_STATIC);
  ASSERT_EQ(grid->add_object(e), 0);
  // The footprint reaches 8 units, one grid point, to each side of point 16. Cells change at
  // multiples of 8, so points 15 and 16 lie in different cells on both axes.
  GridCell* cells[4] = {grid->get_cell(100 * 64 + 15, 64 * 64 + 15), grid->get_cell(100 * 64 + 16, 64 * 64 + 15),
                        grid->get_cell(100 * 64 + 15, 64 * 64 + 16), grid->get_cell(100 * 64 + 16, 64 * 64 + 16)};
  for (GridCell* c : cells) {
    ASSERT_EQ(c->objects.size(), 1u);
    // Ground height 50 plus the footprint height of 10.
    EXPECT_EQ(c->object_top, 60);
    EXPECT_EQ(c->top, 60);
  }
  EXPECT_TRUE(grid->moving_objects().empty());
  // Adding the same object to a cell twice must leave a single entry.
  cells[0]->add_static_object(e);
  EXPECT_EQ(cells[0]->objects.size(), 1u);

  // Mode 1 takes the object out of its cells, whose object_top falls back to 0, and puts it on the
  // moving list. Setting the same mode again succeeds without a second entry.
  EXPECT_EQ(grid->set_object_mode(e, 1), 0);
  for (GridCell* c : cells) {
    EXPECT_TRUE(c->objects.empty());
    EXPECT_EQ(c->object_top, 0);
  }
  ASSERT_EQ(grid->moving_objects().size(), 1u);
  EXPECT_EQ(grid->set_object_mode(e, 1), 0);
  EXPECT_EQ(grid->moving_objects().size(), 1u);
  // An unknown mode is refused and the old one stays in force.
  EXPECT_EQ(grid->set_object_mode(e, 3), -1);
  EXPECT_EQ(e->props.GridMode(), 1);
  // In mode 2 the object is on neither list, and add_object refuses it; going back to mode 0
  // registers it in its cells again.
  EXPECT_EQ(grid->set_object_mode(e, 2), 0);
  EXPECT_TRUE(grid->moving_objects().empty());
  EXPECT_EQ(grid->add_object(e), -1);
  EXPECT_EQ(grid->set_object_mode(e, 0), 0);
  EXPECT_EQ(cells[3]->objects.size(), 1u);

  // Removal from the moving list keeps the order; from a cell the last entry moves up.
  Entity* m[4];
  for (Entity*& p : m) {
    p = Make(x, z, GRID_MODE_MOVING);
    grid->add_object(p);
  }
  grid->remove_object(m[1]);
  ASSERT_EQ(grid->moving_objects().size(), 3u);
  EXPECT_EQ(grid->moving_objects()[0], m[0]);
  EXPECT_EQ(grid->moving_objects()[1], m[2]);
  EXPECT_EQ(grid->moving_objects()[2], m[3]);
  GridCell* c = cells[0];
  // The cell now holds e, m[0], m[2]. Taking out e moves the last entry, m[2], into its place, so
  // code that walks this list can't rely on its order.
  c->add_static_object(m[0]);
  c->add_static_object(m[2]);
  ASSERT_EQ(c->remove_static_object(e), 1);
  EXPECT_EQ(c->objects[0], m[2]);
  EXPECT_EQ(c->objects[1], m[0]);
  EXPECT_EQ(c->remove_static_object(e), 0);
}

TEST_F(GridObjects, ObjectsOnTiles) {
  int x = WorldOfGrid(100 * 64 + 16), z = WorldOfGrid(64 * 64 + 16);
  Entity* e = Make(x, z, GRID_MODE_STATIC);
  grid->add_object(e);
  unsigned tx = 100 * 32 + 8, ty = 64 * 32 + 8;  // the tile whose corner is the entity's position
  Entity* list[8];
  EXPECT_EQ(grid->find_objects_at_tile(tx, ty, list, 8, true), 1);
  // The footprint covers half a tile on each side of the corner, so the tile before it is touched
  // as well, while the one at tx + 1 starts 16 units away and is clear.
  EXPECT_EQ(grid->find_objects_at_tile(tx - 1, ty - 1, list, 8, true), 1);
  EXPECT_EQ(grid->find_objects_at_tile(tx + 1, ty, list, 8, true), 0);
  EXPECT_TRUE(grid->tile_has_object(tx, ty, false, false));
  EXPECT_TRUE(grid->tile_has_blocking_object(tx, ty));
  EXPECT_TRUE(grid->tile_occupied(tx, ty));
  tmpl.type_id = 72;  // a selectable tube centre: not counted unless asked, not blocking, not occupying
  e->SetSelectable(true);
  EXPECT_FALSE(grid->tile_has_object(tx, ty, false, false));
  EXPECT_TRUE(grid->tile_has_object(tx, ty, true, false));
  EXPECT_FALSE(grid->tile_has_blocking_object(tx, ty));
  EXPECT_FALSE(grid->tile_occupied(tx, ty));
  // Back to an ordinary type, so that the destruction time alone is what hides the object below.
  tmpl.type_id = 0;
  e->props.destruction_time = 1.0f;
  EXPECT_EQ(grid->find_objects_at_tile(tx, ty, list, 8, true), 0);
  EXPECT_FALSE(grid->tile_occupied(tx, ty));
}

TEST_F(GridObjects, PointLightCellSquares) {
  Land(127, 127, 10);
  Land(128, 128, 10);
  Entity* e = Make(-8, -8, GRID_MODE_STATIC);
  grid->add_object(e);
  Particle light;
  light.outer_radius = 100.0f;
  light.inner_radius = 50.0f;
  light.color = 0xFF8000;
  grid->add_light(&light);
  // The light sits at the world origin, cell 1024. Its near edge is (65536 - 100) / 64 = 1022.4,
  // cell 1022; the far edge falls in cell 1025, and the square takes one cell more, which makes 5.
  EXPECT_EQ(light.cell_x, 1022u);
  EXPECT_EQ(light.cell_y, 1022u);
  EXPECT_EQ(light.cell_n, 5u);
  EXPECT_FLOAT_EQ(light.inner_sq, 2500.0f);
  // One over the difference of the squared radii: 10000 - 2500 = 7500.
  EXPECT_FLOAT_EQ(light.falloff, 1.0f / 7500.0f);
  EXPECT_FLOAT_EQ(light.colour[1], 128.0f / 255.0f);
  GridCell* c = grid->get_cell(1023 * 8, 1023 * 8);
  ASSERT_EQ(c->lights.size(), 1u);
  EXPECT_TRUE(c->flags & kCellColorsDirty);
  // Cell 1026 is the last of the square. The square also crosses clusters (127, 128) and (128,
  // 127), which get no land here, so add_light has to cope with places without cells.
  EXPECT_EQ(grid->get_cell(1024 * 8, 1026 * 8)->lights.size(), 1u);
  grid->remove_light(&light);
  EXPECT_TRUE(c->lights.empty());

  // At the low edges the square starts at cell 0 instead of wrapping; at the high edges it ends
  // at cell 2047.
  Land(0, 0, 10);
  Land(255, 255, 10);
  Particle low;
  low.position = {-65530.0f, 0.0f, -65530.0f};
  low.outer_radius = 100.0f;
  grid->add_light(&low);
  EXPECT_EQ(low.cell_x, 0u);
  EXPECT_EQ(low.cell_y, 0u);
  EXPECT_EQ(low.cell_n, 3u);
  EXPECT_EQ(grid->get_cell(0, 0)->lights.size(), 1u);
  Particle high;
  high.position = {65530.0f, 0.0f, 65530.0f};
  high.outer_radius = 100.0f;
  grid->add_light(&high);
  // The square starts at (65430 + 65536) / 64, cell 2046, and must not run past the 2048 cells of
  // a side.
  EXPECT_LE(high.cell_x + high.cell_n, 2048u);
  EXPECT_EQ(grid->get_cell(16383, 16383)->lights.size(), 1u);
  grid->remove_light(&low);
  grid->remove_light(&high);
  EXPECT_TRUE(grid->get_cell(0, 0)->lights.empty());
}

// Registered lights land in the cells; the lighting gathers them from the cells under an area,
// each once.
TEST_F(GridObjects, RegisteredLightsAreGatheredFromTheCells) {
  Particle a, b;
  a.position = {static_cast<float>(WorldOfGrid(100 * 64 + 20)), 0.0f, static_cast<float>(WorldOfGrid(64 * 64 + 20))};
  // 400 units further on is the next cluster, so the wide query below has to gather across a
  // cluster border.
  b.position = {a.position.x + 400.0f, 0.0f, a.position.z};
  for (Particle* p : {&a, &b}) {
    p->inner_radius = p->outer_radius = 30.0f;  // equal radii: a hard edge, no division by zero
    RegisterPointLight(p);
  }
  EXPECT_EQ(a.falloff, 0.0f);
  const PointLight* out[16];
  float x = a.position.x, z = a.position.z;
  ASSERT_EQ(GatherPointLights(x - 10, z - 10, x + 10, z + 10, out, 16), 1);
  EXPECT_EQ(out[0], &a);
  EXPECT_EQ(GatherPointLights(x - 100, z - 100, x + 500, z + 100, out, 16), 2);
  EXPECT_EQ(GatherPointLights(x - 100, z - 100, x + 500, z + 100, out, 1), 1);
  // Areas from broken positions: an infinite one holds every cell, a NaN one the first.
  const float inf = HUGE_VALF, nan = std::nanf("");
  EXPECT_EQ(GatherPointLights(-inf, -inf, inf, inf, out, 16), 2);
  EXPECT_EQ(GatherPointLights(nan, nan, nan, nan, out, 16), 0);
  // The grid holds pointers to these local particles, so they have to be taken out before they go
  // out of scope.
  UnregisterPointLight(&a);
  UnregisterPointLight(&b);
  EXPECT_EQ(GatherPointLights(x - 100, z - 100, x + 500, z + 100, out, 16), 0);
  // Without a grid nothing is registered.
  grid.reset();
  RegisterPointLight(&a);
  EXPECT_EQ(GatherPointLights(x - 10, z - 10, x + 10, z + 10, out, 16), 0);
}

TEST_F(GridObjects, CellsOnSegment) {
  GridCell* list[128];
  float x = static_cast<float>(WorldOfGrid(100 * 64 + 2)), z = static_cast<float>(WorldOfGrid(64 * 64 + 2));
  Vec3 a = {x, 0.0f, z}, b = {x + 30.0f, 0.0f, z + 20.0f};
  // The start is 16 units into its cell on both axes; 30 and 20 more stay below 64, so one cell is
  // enough.
  EXPECT_EQ(grid->cells_on_segment(&a, &b, list, 128), 1);
  Vec3 c = {x + 64.0f * 5 + 10.0f, 0.0f, z};
  // 16 + 330 = 346 units reach into the sixth cell, and the list runs in order from the start.
  ASSERT_EQ(grid->cells_on_segment(&a, &c, list, 128), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list[i], grid->get_cell(100 * 64 + 8 * i, 64 * 64)) << i;
  // The 26 clusters give 208 cells in a row, enough for the 200 that the long segment crosses.
  for (int cx = 90; cx < 116; ++cx) Land(cx, 64, 10);
  LogCapture logs;
  Vec3 from = {static_cast<float>(WorldOfGrid(90 * 64 + 4)), 0.0f, z};
  Vec3 to = {static_cast<float>(WorldOfGrid(90 * 64 + 4 + 199 * 8)), 0.0f, z};
  EXPECT_EQ(grid->cells_on_segment(&from, &to, list, 128), 128);
  EXPECT_EQ(list[0], grid->get_cell(90 * 64, 64 * 64));
  // 200 cells: 72 beyond the list, each reported once.
  EXPECT_EQ(logs.Count("grs_write: out of items\n"), 72);
}

TEST_F(GridObjects, PickObjectWithExclusion) {
  float y = 50.0f, z0 = static_cast<float>(WorldOfGrid(64 * 64 + 20));
  int x0 = WorldOfGrid(100 * 64 + 10);
  Entity* nearE = Make(x0 + 40, static_cast<int>(z0), GRID_MODE_STATIC);
  Entity* farE = Make(x0 + 120, static_cast<int>(z0), GRID_MODE_STATIC);
  Entity* moving = Make(x0 + 200, static_cast<int>(z0), GRID_MODE_MOVING);
  for (Entity* e : {nearE, farE, moving}) grid->add_object(e);
  Vec3 from = {static_cast<float>(x0), y, z0}, to = {static_cast<float>(x0 + 400), y, z0};
  float d = 0;
  EXPECT_EQ(grid->pick_object(&from, &to, &d, 0, nullptr, 0), nearE);
  // The distance is a fraction of the segment, not world units: 34 / 400 = 0.085.
  EXPECT_NEAR(d, 34.0f / 400.0f, 1e-4f);  // the box's near face at 40 - 6
  Entity* ex1[] = {nearE};
  EXPECT_EQ(grid->pick_object(&from, &to, &d, 0, ex1, 1), farE);
  EXPECT_NEAR(d, 114.0f / 400.0f, 1e-4f);
  Entity* ex2[] = {nearE, farE};
  // With both static entities excluded, the ray still has to find the one on the moving list.
  EXPECT_EQ(grid->pick_object(&from, &to, &d, 0, ex2, 2), moving);
  Entity* ex3[] = {nearE, farE, moving};
  EXPECT_EQ(grid->pick_object(&from, &to, &d, 0, ex3, 3), nullptr);
  // A miss still writes the distance, as a huge value.
  EXPECT_FLOAT_EQ(d, 1e20f);
  // Not seen by the local player, or being destroyed: not picked.
  nearE->props.seen_mask = 0;
  // Even a destruction time of 0 counts as being destroyed.
  farE->props.destruction_time = 0.0f;
  EXPECT_EQ(grid->pick_object(&from, &to, &d, 0, nullptr, 0), moving);
  // A ray that passes above every box.
  Vec3 hi0 = {from.x, 80.0f, z0}, hi1 = {to.x, 80.0f, z0};
  EXPECT_EQ(grid->pick_object(&hi0, &hi1, &d, 0, nullptr, 0), nullptr);
  // The sphere pick counts the scaled radius only.
  nearE->props.seen_mask = 1;
  EXPECT_EQ(grid->pick_object_by_sphere(&from, &to, &d, 1.0f, nullptr, 0), nearE);
  // The footprint size of 12 is the radius here, so the hit comes at 40 - 12 = 28, ahead of the
  // box face.
  EXPECT_NEAR(d, 28.0f / 400.0f, 1e-4f);
  // Each channel is scaled on its own and stops at 255: 0x80 doubled would be 256 and becomes
  // 0xFF, while 0x40 and 0x20 double exactly.
  EXPECT_EQ(ScaleColor(0x804020, 2.0f), 0xFF8040u);
  EXPECT_EQ(ScaleColor(0x804020, 0.0f), 0u);
}

TEST_F(GridObjects, GeometryCachePool) {
  GridCluster* a = grid->get_cluster_at(100, 64);
  GridCluster* b = grid->get_cluster_at(101, 64);
  GridCgd* ra = grid->acquire_cgd(a);
  EXPECT_EQ(a->cgd, ra);
  EXPECT_EQ(ra->countdown, 1);
  // Still counting: a second cluster gets a new record.
  GridCgd* rb = grid->acquire_cgd(b);
  EXPECT_NE(ra, rb);
  // Aged out: the record moves to the next cluster, whose old owner loses it.
  grid->touch_cgd(b, 5);
  grid->age_cgd();
  GridCluster* c = Land(102, 64, 10);
  EXPECT_EQ(grid->acquire_cgd(c), ra);
  EXPECT_EQ(a->cgd, nullptr);
  EXPECT_EQ(rb->countdown, 4);
  // Released records are handed out first.
  grid->release_cgd(b);
  EXPECT_EQ(b->cgd, nullptr);
  EXPECT_EQ(grid->acquire_cgd(a), rb);
  // Heights refresh the cached positions of the cell's vertices.
  GridCell* cell = a->cell(1, 2);
  cell->update_heights();
  // A row holds 33 vertices, two grid points apart, and a cell spans 4 of them. Cell (1, 2) plus
  // one vertex each way is column 5, row 9, which is grid offset (10, 18).
  const Vec3& v = rb->positions[(2 * 4 + 1) * 33 + 1 * 4 + 1];
  EXPECT_FLOAT_EQ(v.x, static_cast<float>((100 * 64 + 10) * 8 - 65536));
  EXPECT_FLOAT_EQ(v.y, 50.0f);
  EXPECT_FLOAT_EQ(v.z, static_cast<float>((64 * 64 + 18) * 8 - 65536));
  LogCapture logs;
  // Destroying the pool must also clear the pointers in the clusters, or a and c would keep
  // records that are gone.
  grid->destroy_cgd();
  EXPECT_NE(logs.Text().find("Grid::destroy_cgd: 2 items used\n"), std::string::npos);
  EXPECT_EQ(a->cgd, nullptr);
  EXPECT_EQ(c->cgd, nullptr);
}
