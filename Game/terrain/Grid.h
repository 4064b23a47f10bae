#pragma once
// The terrain of the running mission: 256 x 256 clusters, land from the isles' cluster files and
// sea around them, with the queries every subsystem asks of the ground.
#include <cstdint>
#include <string>
#include <vector>

#include "services/Vec3.h"
#include "terrain/GridCgd.h"
#include "terrain/GridCell.h"
#include "terrain/GridCluster.h"
#include "terrain/GridRay.h"
#include "terrain/GridSky.h"
#include "terrain/GridTextures.h"
#include "terrain/GridTypes.h"

class Entity;
struct Plane;
class ConstAnim;
struct UnitTemplate;
class AnimPose;
struct Particle;

// The grid's texture loads: the texture cache (crTGet), or a test's loader in its place (null puts
// the cache back).
using GridTextureLoader = int (*)(const char* directory, const char* name, int group);
void SetGridTextureLoader(GridTextureLoader loader);
int GridTextureGet(const char* directory, const char* name, int group);

// One sorted tile of a terrain pass: bits 0-1 column, 2-3 row, 4 diagonal, 5-8 atile layer,
// 9-10 atile rotation, 11 atile mirror, 12-25 atile record or detail texture.
struct TerrainDrawEntry {
  TerrainDrawEntry* next;
  GridCell* cell;
  uint32_t flags;
};
constexpr int kTerrainDrawPool = 65536;
constexpr int kMaxTexturePacks = 256;
constexpr int kWaterListSize = 1024;

// Overlay flags: bit 0 range overlay on, bit 1 the order at the marker is not possible.
constexpr uint32_t kGridOverlayRange = 1u << 0;
constexpr uint32_t kGridOverlayBlocked = 1u << 1;
// Marker flags: bit 0 the range is shown, bit 1 a move preview exists (both show the marker),
// bits 2-4 the preview's arrival direction.
constexpr uint32_t kGridMarkerRange = 1u << 0;
constexpr uint32_t kGridMarkerPreview = 1u << 1;
constexpr uint32_t kGridMarkerShown = kGridMarkerRange | kGridMarkerPreview;
constexpr int kGridMarkerDirShift = 2;

class Grid {
 public:
  Grid(const char* missionDir, const char* effectiveMissionDir, const char* tileSet);
  ~Grid();
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  // ---- Coordinates (no range checks) ----
  void grid_to_world(int gx, int gy, int* x, int* z) const;
  void world_to_offset(int x, int z, unsigned* ox, unsigned* oz) const;
  void world_to_grid(int x, int z, unsigned* gx, unsigned* gy) const;
  void grid_to_world_float(unsigned gx, unsigned gy, float* x, float* z) const;
  void float_grid_to_world(float gx, float gy, float* x, float* z) const;
  void world_to_grid_round(float x, float z, int* gx, int* gy) const;
  void world_to_grid_float(float x, float z, float* gx, float* gy) const;
  void get_world_bounds(float* minX, float* maxX, float* minZ, float* maxZ) const;

  // ---- Settings ----
  void set_view_distance(unsigned distance);
  int get_view_distance() const { return view_distance_; }
  void set_texture_filter(int mode) { texture_filter_ = mode; }
  int get_texture_filter() const { return texture_filter_; }
  void set_debug_overlay(int mode) { debug_overlay_ = mode; }
  int get_debug_overlay() const { return debug_overlay_; }
  void set_water_glint(int on) { water_glint_ = on; }
  int get_water_glint() const { return water_glint_; }
  float* get_wave_params() { return wave_params_; }
  float* get_weather_waves() { return wave_params_; }
  bool slope_overlay = false;
  // The playable rectangle of mission.def's "limit_border": x left, x right, y top, y bottom; -1 none.
  int limit_border[4] = {-1, -1, -1, -1};

  // ---- Clusters and cluster files ----
  int load_cluster(int x, int y, const char* directory, const char* name, int isleId, bool fromSave);
  int save_cluster(int x, int y);
  int save_clusters();
  int get_cluster_isle(int x, int y) const;
  void mark_area_dirty(int gx, int gy, int radius);
  void ensure_cluster(int x, int y);
  int set_tile_set(const char* name);
  int apply_detail_list(const char* path);
  bool cluster_has_deposits(int x, int y) const;
  uint8_t get_dirty(int x, int y) const { return dirty_[(x & 255) * 256 + (y & 255)]; }

  // ---- Accessors ----
  GridCluster* get_cluster(unsigned gx, unsigned gy) const;
  GridCluster* get_cluster_at(int cx, int cy) const { return clusters_[cx * 256 + cy]; }
  GridCell* get_cell(unsigned gx, unsigned gy) const;
  GridTile* get_tile(unsigned tx, unsigned ty) const;
  uint8_t* get_height_ptr(unsigned gx, unsigned gy) const;
  int get_height(unsigned gx, unsigned gy) const;
  int invalidate_area(float x, float z, float radius);

  // ---- Visited marks of the path search (all clear while no search runs) ----
  // The pass mask of the coarse cell holding (x, y); null where there is no cluster.
  GridCellPassMask* get_pass_mask(unsigned x, unsigned y) const;
  void clear_cell_search_mark(unsigned x, unsigned y);
  // Tile marks live in the cluster's tile scratch map; without one nothing is set and a test is false.
  void set_tile_search_mark(unsigned x, unsigned y);
  bool test_tile_search_mark(unsigned x, unsigned y) const;
  // Clears the whole byte that holds the tile's bit: four tiles of one row.
  void clear_tile_search_marks(unsigned x, unsigned y);

  // ---- Terrain queries ----
  float sample_height(int x, int z) const;
  float ground_height_at(float x, float z) const;
  float height_at(float x, float z) const;
  float cursor_height_at(float x, float z) const;
  Vec3* terrain_normal(Vec3* out, int x, int z) const;
  void smooth_heights(int gx, int gy, int size);
  int get_tile_terrain(unsigned tx, unsigned ty) const;
  int get_tile_slope(unsigned tx, unsigned ty) const;
  int compute_terrain_kind(unsigned gx, unsigned gy) const;
  int intersect_segment(const Vec3* from, const Vec3* to, Vec3* hit, float step, float* distance) const;
  int intersect_segment_water(const Vec3* from, const Vec3* to, Vec3* hit, float step, float* distance) const;
  int segment_blocked(const Vec3* from, const Vec3* to) const;
  // Bit 31 when the terrain stands between the point and the sun (against the shade direction);
  // else 0 with the far end of the tested segment, its y set to 0, in end.
  uint32_t in_terrain_shadow(const Vec3* point, Vec3* end) const;
  int highest_on_segment(const Vec3* from, const Vec3* to, float length, float step, float* height,
                         float* distance) const;
  int clip_segment_to_square(const Vec3* from, const Vec3* to, float cx, float cz, float half, Vec3* entry,
                             Vec3* exit) const;
  // Bilinear height of the samples at a float grid point; with water: at least the cell's water.
  float bilinear_height(float gx, float gy) const;
  float smoothed_height_water(float gx, float gy) const;

  // ---- Lights and objects ----
  void add_light(Particle* light);
  void remove_light(Particle* light);
  int add_object(Entity* e);
  void insert_object(Entity* e);
  void remove_object(Entity* e);
  int set_object_mode(Entity* e, int mode);
  const std::vector<Entity*>& moving_objects() const { return moving_; }
  int find_objects_at_tile(unsigned tx, unsigned ty, Entity** list, int maximum, bool withMoving) const;
  bool tile_has_object(unsigned tx, unsigned ty, bool countTubes, bool withMoving) const;
  bool tile_has_blocking_object(unsigned tx, unsigned ty) const;
  bool tile_occupied(unsigned tx, unsigned ty) const;

  // ---- Picking ----
  Entity* pick_object(const Vec3* from, const Vec3* to, float* distance, int unused, Entity* const* exclude,
                      int excludeCount);
  Entity* pick_object_by_sphere(const Vec3* from, const Vec3* to, float* distance, float scale,
                                Entity* const* exclude, int excludeCount);
  int cells_on_segment(const Vec3* from, const Vec3* to, GridCell** list, int maximum) const;
  float pick_mesh(const ConstAnim* anim, const AnimPose* pose, int frame, int node, const Vec3* from,
                  const Vec3* direction, int* hitNode) const;
  // The nearest hit of the ray o + t d (t in 0..1) on the visible cells' surface: 1 with the point
  // and its distance from o in world units, else 0 with both untouched.
  int pick_visible_terrain(float ox, float oy, float oz, float dx, float dy, float dz, Vec3* point,
                           float* distance) const;

  // ---- Visible cells, the geometry cache and the visible object set ----
  void update_visible_set();
  int select_visible_cluster(GridCluster* cluster);
  int select_visible(GridCluster* cluster, int x, int y, int level);
  int is_object_visible(Entity* e);
  // 1 when any corner of the box lies on the front side of the plane.
  static int box_in_front(const Plane* plane, float x, float z, float half, float y0, float y1);
  GridCell* visible_cells() const { return visible_cells_; }
  Entity* visible_objects() const { return visible_objects_; }
  const std::vector<uint32_t>& sea_list() const { return sea_list_; }
  const std::vector<uint32_t>& water_list() const { return water_list_; }
  int grid_time() const { return grid_time_; }
  int camera_grid_x() const { return camera_gx_; }
  int camera_grid_y() const { return camera_gy_; }
  int camera_height() const { return camera_height_; }
  int view_range2() const { return view_range2_; }
  // Tests set the range and camera without a frame (update_visible_set sets them per frame).
  void set_view_state(int gx, int gy, int height, int range2, int time) {
    camera_gx_ = gx;
    camera_gy_ = gy;
    camera_height_ = height;
    view_range2_ = range2;
    grid_time_ = time;
  }
  void set_tile_color(unsigned tx, unsigned ty, uint8_t* rgb);
  void get_tile_color(unsigned tx, unsigned ty, uint8_t* rgb) const;
  void sample_tile_color(float x, float z, uint8_t* rgb) const;

  // ---- Render entry and terrain tile passes ----
  int render_frame();
  void render_grid();
  int collect_base_tiles(TerrainDrawEntry** lists, int* counter);
  void draw_base_tiles(TerrainDrawEntry** lists);
  int collect_atiles(TerrainDrawEntry** lists, int* counter);
  void draw_atiles(TerrainDrawEntry** lists);
  void draw_land_shadows();
  void draw_debug_overlay();
  void draw_texture_test(GridCell* cell);
  void update_cell_fog(GridCell* cell);
  // The four corner (u, v) pairs of a tile image in its pack; one static buffer.
  static const float* get_pack_tile_uv(int rotation, int mirror, const PackTile* tile);
  // A tile record's picture as the choosers show it: the corners top-left, top-right,
  // bottom-right, bottom-left into uv, with the record's own rotation and mirroring; returns its
  // pack texture, -1 when the record names no pack of this grid.
  int GetTileUV(const PackTile* tile, float* uv) const;
  TerrainDrawEntry* draw_pool() { return draw_pool_.data(); }

  // ---- The steepness display around the cursor ----
  void draw_slope_overlay();

  // ---- Environment-sound map ----
  void add_env_sound_source(int index);
  void rebuild_env_sound_map(int tx, int ty, int radius);
  void renumber_env_sound_source(int oldIndex, int newIndex);
  static int compare_sound_distance(const void* a, const void* b);

  // ---- Per-frame work and the view overlays' state ----
  void update_sky();
  // Clears the highlight bit of every moving object.
  void clear_moving_highlights();
  // Switches the range overlay on, centred on the unit.
  void place_range_overlay(Entity* unit);
  void hide_range_overlay() {
    overlay_flags &= ~kGridOverlayRange;
    marker_flags &= ~kGridMarkerRange;
  }
  // Both range bits: the overlay's and the marker's.
  bool range_overlay_on() const { return (overlay_flags & kGridOverlayRange) && (marker_flags & kGridMarkerRange); }
  // The move preview's costs at the target, for the chosen arrival direction.
  uint16_t preview_cost1 = 0, preview_cost2 = 0, preview_value = 0;

  // ---- Sky ----
  void load_sky();
  void load_weather_objects();
  void release_sky();
  void set_cloud_cover();
  void render_sky();
  GridSky& sky() { return sky_; }
  float get_sun_cover() const { return sky_.sun_cover; }

  // ---- Rays and fractals ----
  GridRay* add_ray(const RayEndpoint* a, const RayEndpoint* b, int type, uint32_t colour, float duration, float p1,
                   float p2, float p3);
  int remove_ray(GridRay* ray);
  // Endpoints on an entity that is going away stay where it last was; the ray runs out as it would.
  void pin_rays_of(const Entity* entity);
  // identity seeds the drift of a kind-1 endpoint.
  Vec3 resolve_ray_endpoint(RayEndpoint* e, uint32_t identity);
  void draw_rays();
  GridRay* active_rays() const { return rays_; }
  GridFractal* add_fractal(const char* fileA, const char* fileB, float duration, float x, float y, float z,
                           float decay);
  static int load_fractal_file(const char* name, std::vector<FractalTransform>* out);
  int remove_fractal(GridFractal* fractal);
  void draw_fractals();
  GridFractal* active_fractals() const { return fractals_; }
  TextureSlot dir_arrow_texture() const { return tex_dir_arrow_[0]; }

  // ---- Geometry cache pool ----
  GridCgd* acquire_cgd(GridCluster* cluster);
  void age_cgd();
  void release_cgd(GridCluster* cluster);
  void touch_cgd(GridCluster* cluster, int countdown);
  void destroy_cgd();

  // ---- Tile sets and detail textures ----
  PackTile* find_tile_pack(const char* name);
  PackTile* find_atile_pack(const char* name);
  TileTextureEntry* tile_texture_entry(const char* name);
  AtileTextureEntry* atile_texture_entry(const char* name);
  void clear_texture_tables();
  void free_texture_tables();
  void init_pack_table();
  void free_pack_tables();
  int get_pack_count() const { return pack_count_; }
  int get_pack_texture(int pack) const { return pack >= 0 && pack < pack_count_ ? pack_textures_[pack] : -1; }
  int get_tile_pack_count() const { return tile_pack_count_; }
  int get_atile_pack_count() const { return atile_pack_count_; }
  const PackTile* get_tile_pack(int i) const { return i >= 0 && i < tile_pack_count_ ? &tile_packs_[static_cast<size_t>(i)] : nullptr; }
  const PackTile* get_atile_pack(int i) const { return i >= 0 && i < atile_pack_count_ ? &atile_packs_[static_cast<size_t>(i)] : nullptr; }
  void init_isles();
  int get_isle_count() const { return static_cast<int>(isles_.size()); }
  const GridIsle* get_isle(int index) const;
  void free_isles();
  void render_isle_texture(int index);
  void set_snow_textures(bool on);
  void set_detail_mode(int mode);
  int get_detail_mode() const { return detail_mode_; }
  void set_tile_detail(unsigned tx, unsigned ty, const char* name);
  const char* get_tile_detail(unsigned tx, unsigned ty) const;
  int get_tile_detail_index(unsigned tx, unsigned ty) const;
  void free_detail_names();

  // ---- Detail pass ----
  void set_detail_distance(float d);
  float get_detail_distance() const { return detail_distance_; }
  // 255 at the camera, falling linearly to 0 at the detail distance.
  int detail_fade_at(const Vec3* p) const;
  bool update_detail_fade(GridCell* cell);
  // The detail pass of render_grid: entries of the draw pool, one list per detail slot.
  int collect_detail_tiles(TerrainDrawEntry** lists, int* counter);
  void draw_detail_tiles(TerrainDrawEntry** lists);
  void draw_detail_bump(TerrainDrawEntry** lists);
  void draw_detail_mode3(TerrainDrawEntry**) {}
  const GridDetailSlot& detail_slot(int i) const { return detail_slots_[i & 63]; }

  // ---- Water surfaces ----
  void draw_water();
  // The sea surface: 40 plus the two crossed wave terms.
  float sea_height_at(float x, float z, float t) const;
  uint32_t water_glint_at(float x, float z, float y, float t, bool useWaves) const;
  Vec3 water_normal_at(float x, float z, float t) const;
  // The water lists of the visible-cell selection: bits 0-10 cell column, 11-21 row, 22-23 kind,
  // 24-31 level.
  std::vector<uint32_t>& sea_list() { return sea_list_; }
  std::vector<uint32_t>& water_list() { return water_list_; }

  // ---- Precipitation ----
  void draw_precipitation();

  // ---- Land-shadow cache ----
  void setup_land_shadows(int size, int samples, int count, int budget);
  void free_land_shadows();
  void clear_land_shadows();
  int get_land_shadow(GridCluster* cluster, int cellX, int cellY);
  void step_land_shadows();
  void rebuild_land_shadows(float x, float z, float radius);
  int point_shadow(float x, float z) const;
  int get_land_shadow_size() const { return shadow_size_; }
  int land_shadow_samples() const { return shadow_samples_; }

  // ---- Ground decals and the placement preview ----
  void draw_ground_quad(float x, float z, float sizeX, float sizeZ, uint32_t colour, int onWater, float angle,
                        float minHeight);
  void draw_ground_quad_sub(float x, float z, float sizeX, float sizeZ, uint32_t colour, float ua, float ub,
                            float va, float vb);
  void draw_ground_ring(const Vec3* centre, float radius, uint32_t colour, float v);
  void draw_ground_patch(float x0, float x1, float z0, float z1);
  // Indices of a lattice of 16-unit quads from (x0, z0), each split along its tile's diagonal.
  void put_lattice_indices(int x0, int z0, int columns, int rows) const;
  void render_overlays();
  bool can_afford(const UnitTemplate* t) const;
  void draw_tube_plan();

  // ---- Direction rose, move marker, range overlay, tube cost label ----
  int load_rose(const char* dir);
  void show_rose(float x, float z);
  void hide_rose() { rose_flags &= ~kRoseShown; }
  void pick_rose();
  void draw_rose();
  void draw_move_marker();
  void draw_range_overlay();
  void draw_markers();
  void draw_overlay_hook() {}
  void add_terrain_line(const Vec3* from, const Vec3* to, uint32_t colour);
  void draw_cell_lattice(const GridCell* cell);
  void draw_height_line(float x0, float z0, float x1, float z1);
  static constexpr uint32_t kRoseShown = 1u << 18;
  ConstAnim* rose = nullptr;
  Vec3 rose_pos{0, 0, 0};
  uint32_t rose_flags = 16u << 8;  // bits 0-3 unavailable, 8-12 under the mouse, 13-17 chosen - 8
  uint32_t overlay_flags = 0;      // kGridOverlay...
  uint32_t marker_flags = 0;       // kGridMarker...
  int marker_x = 0, marker_z = 0;  // the move target
  int range_x = 0, range_z = 0;
  int range_texture = -1;          // 128 x 128, painted by the selected unit's range display

  // ---- State read by the other terrain parts ----
  const std::string& mission_dir() const { return mission_dir_; }
  void set_mission_dir(const char* dir) { mission_dir_ = dir ? dir : ""; }
  const std::string& effective_mission_dir() const { return effective_dir_; }
  // The save output directory: while a save runs, the clusters are written there and nowhere else.
  const std::string& output_dir() const { return output_dir_; }
  void set_output_dir(const char* dir) { output_dir_ = dir ? dir : ""; }
  const std::string& tile_set() const { return tile_set_; }
  const std::string& tiles_dir() const { return tiles_dir_; }
  const std::string& atiles_dir() const { return atiles_dir_; }
  unsigned bound_min_x() const { return min_x_; }
  unsigned bound_max_x() const { return max_x_; }
  unsigned bound_min_y() const { return min_y_; }
  unsigned bound_max_y() const { return max_y_; }
  int loaded_cluster_count() const { return loaded_count_; }
  bool get_snow_textures() const { return snow_textures_; }

 private:
  void set_directories(const char* tileSet);
  GridCluster* new_sea_cluster(int x, int y);
  void assign_isle_id(int x, int y);
  void read_names(GridCluster* c, const uint8_t* data, uint32_t size, bool atiles);
  int save_cluster_to(int x, int y, const std::string& dir, const char* name);
  float surface_for_segment(float gx, float gy, float t) const;
  int segment_hit(const Vec3* from, const Vec3* to, Vec3* hit, float step, float* distance, bool water) const;
  void light_cells(Particle* light, bool add);
  struct SegmentCells {
    GridCell** list;
    int count;
    int maximum;
    GridCell* dropped;
    void write(GridCell* cell);
  };
  void subdivide_segment(float ax, float ay, float bx, float by, int budget, SegmentCells* out) const;
  bool passes_pick_filter(const Entity* e) const;
  void set_additive_effect_state(int texture);
  std::vector<Entity*> cell_pick_candidates(const Vec3* from, const Vec3* to, Entity* const* exclude,
                                            int excludeCount);
  float pick_entity(Entity* e, const Vec3* from, const Vec3* d) const;
  template <typename F>
  void for_each_object_cell(const Entity* e, F f) const;
  void move_list_remove(Entity* e);
  void read_texture_list(const std::string& dir, const char* name, int* kind, uint16_t* mask);
  void read_pack_index(const std::string& dir, std::vector<PackTile>& table, int* count, int* kb, int* files);
  void store_env_list(unsigned tx, unsigned ty, const int16_t* list);
  int detail_texture_load(const char* name) const;

  GridCluster* clusters_[256 * 256] = {};
  std::vector<GridCluster*> retired_;  // replaced records the geometry cache may still point to
  uint8_t dirty_[256 * 256] = {};
  unsigned sea_border_[4] = {8, 8, 8, 8};
  unsigned move_border_[4] = {2, 2, 2, 2};
  unsigned min_x_ = 0, max_x_ = 0, min_y_ = 0, max_y_ = 0;
  int loaded_count_ = 0;

  std::string mission_dir_, effective_dir_, tile_set_, tiles_dir_, atiles_dir_, output_dir_;
  std::string textures_text_;  // the last "__textures__" read

  int view_distance_ = 1500;
  int texture_filter_ = 0;
  int water_glint_ = 0;
  int debug_overlay_ = 0;
  bool snow_textures_ = false;
  float wave_params_[16] = {};

  int vertex_buffer_ = -1;
  int tex_steepness_ = -1, tex_brush_ = -1, tex_construction_ = -1, tex_construction_ne_ = -1;
  int tex_water_[6] = {-1, -1, -1, -1, -1, -1};  // ocean, river, lake, shallow, frozen, water_env
  int tex_ray_ = -1, tex_lightning_ = -1, tex_fractal_ = -1, tex_dir_arrow_[2] = {-1, -1};
  int tex_sea_env_ = -1, tex_sea_border_ = -1;

  std::vector<Entity*> moving_;  // capacity and growth 64

  // Render work lists: the pool of the terrain passes, the sea and the inland water lists.
  std::vector<TerrainDrawEntry> draw_pool_;
  std::vector<uint32_t> sea_list_, water_list_;
  bool pool_full_logged_ = false, packs_logged_ = false;

  // Per-frame view state.
  GridCell* visible_cells_ = nullptr;
  Entity* visible_objects_ = nullptr;
  int grid_time_ = 0;
  int camera_gx_ = 0, camera_gy_ = 0, camera_height_ = 0;
  int view_range2_ = 0;

  int pack_textures_[kMaxTexturePacks] = {};
  int pack_count_ = 0;
  std::vector<GridIsle> isles_;

  GridCgd* cgd_free_ = nullptr;
  GridCgd* cgd_used_ = nullptr;

  std::vector<PackTile> tile_packs_, atile_packs_;
  int tile_pack_count_ = 0, atile_pack_count_ = 0;
  std::vector<TileTextureEntry> tile_tex_;
  std::vector<AtileTextureEntry> atile_tex_;
  int tile_tex_count_ = 0, atile_tex_count_ = 0;

  int detail_mode_ = 0;
  GridDetailSlot detail_slots_[64];

  static ConstAnim* SkyAnimation(const char* dir, const char* name);
  void free_rays_and_fractals();
  GridSky sky_;
  GridRay* rays_ = nullptr;
  GridRay* free_rays_ = nullptr;
  GridFractal* fractals_ = nullptr;
  GridFractal* free_fractals_ = nullptr;
  uint32_t next_identity_ = 1;
  float detail_distance_ = 0.0f, detail_distance2_ = 0.0f, detail_scale_ = 0.0f;
  int tex_embm_env_ = -1;


  struct LandShadowTexture {
    int slot = -1;
    GridCluster* owner = nullptr;
    int age = 0;
    uint8_t lit[64] = {};  // cell x * 8 + cell y
  };
  void build_shadow_cell(int texture, int cellX, int cellY);
  int shadow_ground(int fx, int fz) const;
  int shadow_size_ = 0, shadow_samples_ = 0, shadow_count_ = 0, shadow_budget_ = 0;
  std::vector<LandShadowTexture> shadow_tex_;
  std::vector<uint8_t> shadow_buffer_;
  int shadow_cursor_tex_ = 0, shadow_cursor_x_ = 0, shadow_cursor_y_ = 0, shadow_replace_ = 0;

  void rose_node(int node);
  void ground_quad(float x, float z, float sizeX, float sizeZ, uint32_t colour, int onWater, float angle,
                   float minHeight, bool sub, float ua, float ub, float va, float vb);
};

// The grid of the running mission; null outside a mission.
extern Grid* theGrid;

// Cluster coordinates of a cluster file name: true only for "xcl" and four hexadecimal digits.
bool ParseClusterFileName(const char* name, int* x, int* y);
// grs_write: appends a cell unless it is null or repeats the last entry; logs when full.
void grs_write(GridCell* cell, GridCell** list, int* count, int maximum);
// Alpha of the shore foam over ground height h: 0 above 35 and at 0, strongest between.
int WaterFoamAlpha(float h);
// Repeats of a detail texture per tile from the first character of its name, kept to 1..10.
int DetailTiling(const char* name);
// The 16-unit lattice range of a ground overlay of the given size around a centre.
void GroundRange(float centre, float size, int* lo, int* hi);
// Land-shadow texel of b x b samples (b 1-4) starting at s with the given row stride.
int LandShadowTexel(const uint8_t* s, int stride, int b);
// The tube plan's cost: trunc(2 x length), trunc(length x 0.1), length weighted by the free share.
void TubePlanCost(int* energy, int* steel);
// Each channel of 0xRRGGBB scaled, rounded and kept at most 255; 0 for a factor not above 0.
uint32_t ScaleColor(uint32_t color, float factor);
