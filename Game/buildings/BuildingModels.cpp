// A building's models by life stage, the flickering construction overlay, its area on the tiles
// and the construction tiles of its site.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "buildings/BuildingBase.h"
#include "core/EngineServices.h"
#include "render/ConstAnim.h"
#include "render/CrTransform.h"
#include "render/MeshMaterial.h"
#include "render/ModelDrawing.h"
#include "render/TransparentObject.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"
#include "services/StrFormat.h"
#include "terrain/Grid.h"
#include "terrain/GridCell.h"
#include "terrain/GridCluster.h"
#include "terrain/GridTypes.h"

MeshMaterial& ConstructionOverlayMaterial() {
  // Grey colours, no textures, blend pairs (One, Zero), (SrcAlpha, InvSrcAlpha), (DestColor,
  // SrcColor) until the first building gives it the overlay texture.
  static MeshMaterial material;
  return material;
}

int BuildingBase::InitModel() {
  BindMeshNodes();
  target_effect_started = 0;
  construction_anim = nullptr;
  for (ConstAnim*& m : upgrade_models) m = nullptr;
  const ConstAnim* first = tmpl ? tmpl->FirstModel() : nullptr;
  if (!first) return Entity::InitModel();
  // The construction and upgrade models carry the file name of the normal one, in their folders.
  EngineServices& services = theEngineServices();
  const std::string build = tmpl->def_dir + "\\build";
  construction_anim = services.GetAnimation(build.c_str(), first->name());
  for (int n = 1; n <= 3; ++n) {
    const std::string dir = StrFormat("%s\\upgd%d", tmpl->def_dir.c_str(), n);
    upgrade_models[n - 1] = services.GetAnimation(dir.c_str(), first->name());
  }
  return Entity::InitModel();
}

void BuildingBase::BindMeshNodes() {
  light_nodes.clear();
  light_count = 0;
  target_effect_started = 0;
  const ConstAnim* anim = props.mesh;
  if (anim) {
    work_light_node = anim->find_node("NLight");
    target_node = anim->find_node("Target");
    for (int i = 0; i < anim->node_count(); ++i)
      if (const char* name = anim->node_name(i); name && strncasecmp(name, "Korona", 6) == 0) light_nodes.push_back(i);
    light_count = static_cast<int>(light_nodes.size());
  }
  UpdateSightRange();
  static const char* const kSmoke[4] = {"sm_01", "sm_02", "sm_03", "sm_04"};
  for (int i = 0; i < 4; ++i) smoke_node[i] = anim ? anim->find_node(kSmoke[i]) : -1;
  Entity::BindMeshNodes();
}

void BuildingBase::UpdateSightRange() {
  const bool day = theGameStateStruct().IsDay();
  for (int node : light_nodes) {
    // By night the lights start again, so that they blink from the start of their cycle.
    SetNodeEffect(node, false, -1.0f);
    if (!day) SetNodeEffect(node, true, -1.0f);
  }
  Entity::UpdateSightRange();
}

void BuildingBase::Render(int pass) {
  const float now = theEngineServices().GetGameTime();
  switch (state) {
    case AwaitingCreator:
      // Pulses between 64 and 128.
      RenderTinted(pass, 96 + static_cast<int>(32.0f * std::sin(4.0f * now)));
      break;
    case SiteClearing:
      break;
    case Levelling:
      RenderOverlay(now);
      break;
    case UnderConstruction:
    case Dismantling:
      Entity::Render(pass);
      if (!IsReadyMade()) RenderOverlay(now);
      break;
    default:
      Entity::Render(pass);
      break;
  }
}

namespace {

// Queues every mesh of the node tree with the overlay material.
void QueueOverlayNodes(const ConstAnim* anim, int node, uint32_t frame, const BuildingBase* b, uint32_t fog) {
  const Matrix4* m = anim->node_matrix(node, static_cast<int>(frame));
  if (!m) return;
  crPushMatrix();
  crMultMatrix(m);
  if (const ConstMesh* mesh = anim->node_mesh(node)) {
    if (TransparentObject* o = AddTransparentObject()) {
      std::memset(static_cast<void*>(o), 0, sizeof *o);
      const Matrix4* world = crGetMatrix();
      o->material = &ConstructionOverlayMaterial();
      o->mesh = mesh;
      o->world = *world;
      o->texture = -1;
      const Vec3 at = {world->m[12], world->m[13], world->m[14]};
      o->camera.Subtract(&crCameraPos, &at);
      o->colours = nullptr;
      o->offset[0] = b->overlay_offset[0];
      o->offset[1] = b->overlay_offset[1];
      o->distance = o->camera.LengthSquared();
      // Own texture offsets, triangles as stored, the fog level as brightness.
      o->flags = TRANSP_SCROLL | uint32_t(TRANSP_TRI_STORED) << TRANSP_TRI_SHIFT | (fog & 0xFF) << TRANSP_LEVEL_SHIFT;
      o->owner = nullptr;
    }
  }
  for (int j = 0; j < anim->child_count(node); ++j) QueueOverlayNodes(anim, anim->child(node, j), frame, b, fog);
  crPopMatrix();
}

}  // namespace

void BuildingBase::RenderOverlay(float now) {
  // The texture jumps about ten times a second.
  if (overlay_timer + 0.1f < now) {
    overlay_timer += 0.1f;
    overlay_offset[0] = static_cast<float>(korv::rand()) / 32767.0f;
    overlay_offset[1] = static_cast<float>(korv::rand()) / 32767.0f;
  }
  const ConstAnim* anim = props.mesh;
  if (!anim || anim->root_node() < 0) return;
  Vec3 toCamera;
  toCamera.Subtract(&props.anim_position, &crCameraPos);
  const uint32_t fog = static_cast<uint32_t>(DistanceFade(toCamera.Length()));
  const int previous = crMatrixMode(0);
  crLoadIdentity();
  crTranslate(&props.anim_position);
  crRotate(&props.orientation);
  crApplyAxisSwap();
  QueueOverlayNodes(anim, anim->root_node(), props.frame, this, fog);
  crMatrixMode(previous);
}

void BuildingBase::SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) {
  Entity::SetPosition(x, y, height, setDrawingPosition, regrid);
  ComputeArea();
}

void BuildingBase::SetDirection(int d, bool turnModel) {
  Entity::SetDirection(d, turnModel);
  ComputeArea();
}

void BuildingBase::AreaOf(int length, int width, int x, int z, int d, uint32_t out[4]) {
  if (d & 2) std::swap(length, width);
  length = std::max(length, 0);
  width = std::max(width, 0);
  out[2] = static_cast<uint32_t>((length + 15) / 16);
  out[3] = static_cast<uint32_t>((width + 15) / 16);
  // The grid position of the corner (two samples a tile), as Grid::world_to_grid gives it.
  out[0] = (static_cast<uint32_t>(x - length / 2 + kGridWorldHalf) >> 3) / 2;
  out[1] = (static_cast<uint32_t>(z - width / 2 + kGridWorldHalf) >> 3) / 2;
}

void BuildingBase::ComputeArea() {
  uint32_t a[4];
  AreaOf(tmpl ? tmpl->footprint.length : 0, tmpl ? tmpl->footprint.width : 0, props.x, props.y, props.direction, a);
  area_x0 = a[0];
  area_y0 = a[1];
  area_w = a[2];
  area_h = a[3];
}

void BuildingBase::GetAreaRect(int* xMin, int* xMax, int* yMin, int* yMax) const {
  *xMin = static_cast<int>(area_x0) - 1;
  *xMax = static_cast<int>(area_x0 + area_w);
  *yMin = static_cast<int>(area_y0) - 1;
  *yMax = static_cast<int>(area_y0 + area_h);
}

namespace {

// Types whose sites keep their ground: mines, shipyard, wind, solar and tidal plants, harbour,
// relay posts, railway tube, military headquarters, pillbox, wall, small airport, tube centre.
bool KeepsItsGround(int type) { return type == 48 || type == 49 || type == 53 || (type >= 58 && type <= 60) || (type >= 65 && type <= 72) || type == 79; }

struct SiteRule {
  int column, row;  // kAny, kLast (width or height), kLastIn (width - 1 or height - 1) or a number
  const char* name;
  int rotation;
};
constexpr int kAny = -100, kLast = -101, kLastIn = -102, kEdge = -103;  // kEdge: -1 or the last

// First rule that applies and whose texture the cluster takes.
constexpr SiteRule kSiteRules[] = {
    {-1, kLast, "build_corner", 1},      {-1, -1, "build_corner", 2},      {-1, kAny, "build_side", 3},
    {kLast, kLast, "build_corner", 0},   {kLast, -1, "build_corner", 3},   {kLast, kAny, "build_side", 3},
    {kAny, kEdge, "build_side", 0},      {0, kLastIn, "build_sld", 1},     {0, 0, "build_sru", 1},
    {0, kAny, "build_sl", 3},            {kLastIn, kLastIn, "build_sru", 3}, {kLastIn, 0, "build_sld", 3},
    {kLastIn, kAny, "build_sl", 3},      {kAny, 0, "build_su", 3},         {kAny, kLastIn, "build_su", 3},
    {kAny, kAny, "_1panel_0000", 0},
};

bool Matches(int want, int value, int size) {
  switch (want) {
    case kAny: return true;
    case kLast: return value == size;
    case kLastIn: return value == size - 1;
    case kEdge: return value == -1 || value == size;
    default: return value == want;
  }
}

}  // namespace

void BuildingBase::BuildSiteParts(float) {
  if (!theGrid || !tmpl || KeepsItsGround(tmpl->type_id)) return;
  Grid& grid = *theGrid;
  const int w = static_cast<int>(area_w), h = static_cast<int>(area_h);
  for (int r = -1; r <= h; ++r)
    for (int c = -1; c <= w; ++c) {
      const int tx = static_cast<int>(area_x0) + c, ty = static_cast<int>(area_y0) + r;
      if (tx < 0 || ty < 0 || tx >= static_cast<int>(kGridTiles) || ty >= static_cast<int>(kGridTiles)) continue;
      const unsigned gx = static_cast<unsigned>(tx) * 2, gy = static_cast<unsigned>(ty) * 2;
      GridCluster* cluster = grid.get_cluster(gx, gy);
      GridCell* cell = grid.get_cell(gx, gy);
      GridTile* tile = grid.get_tile(static_cast<unsigned>(tx), static_cast<unsigned>(ty));
      if (!cluster || !cell || !tile) continue;
      uint8_t white[3] = {255, 255, 255};
      grid.set_tile_color(static_cast<unsigned>(tx), static_cast<unsigned>(ty), white);
      for (const SiteRule& rule : kSiteRules) {
        if (!Matches(rule.column, c, w) || !Matches(rule.row, r, h)) continue;
        const int index = cluster->add_tile_texture(rule.name);
        if (index < 0) continue;  // a full texture list: the next rule
        const int before = TileTextureIndex(*tile);
        *tile = static_cast<GridTile>((*tile & 0xE000) | (index << 2) | rule.rotation);
        if (before != index) cluster->release_tile_texture(before);
        break;
      }
      while (cell->remove_atile(tx % 4, ty % 4) != -1) {
      }
      grid.set_tile_detail(static_cast<unsigned>(tx), static_cast<unsigned>(ty), "2panel");
    }
  const int radius = std::max(tmpl->footprint.length, tmpl->footprint.width);
  grid.invalidate_area(static_cast<float>(props.x), static_cast<float>(props.y), static_cast<float>(radius));
  flags |= kBuildingSiteTilesLaid;
}
