#pragma once
// The base of every building: its site on the terrain, the construction life cycle (waiting for a
// creator, clearing and levelling the site, construction from the owner's stocks, work,
// dismantling with refunds), the progress sync between machines and the building save line.
#include <cstdint>
#include <string>
#include <vector>

#include "objects/Entity.h"

class UnitCreator;
class ConstAnim;
class SidebarPage;
class GuiSidebar;
class GuiWidget;
struct MeshMaterial;

// The building states.
enum BuildingState {
  AwaitingCreator = 0,
  SiteClearing = 1,
  Levelling = 2,
  UnderConstruction = 3,
  Working = 4,
  DismantleOrdered = 5,
  Dismantling = 6,
};

// Bits of BuildingBase::flags.
constexpr uint32_t kBuildingSiteTilesLaid = 0x01;
constexpr uint32_t kBuildingCountedInTree = 0x02;
constexpr uint32_t kBuildingReadyMade = 0x04;       // carried in complete by a Klaywor
constexpr uint32_t kBuildingKlayworRemoved = 0x08;
constexpr uint32_t kBuildingNoTubeConnect = 0x10;

// The lack indicators: 0 none, 1 short, 2 empty or impossible.
enum BuildingLack {
  kLackWater = 0,
  kLackEnergy = 1,
  kLackIron = 2,
  kLackAldinium = 3,
  kLackHighSteel = 4,
  kLackSteel = 5,
  kLackPlacement = 6,
  kLackCount = 7,
};

class BuildingBase : public Entity {
 public:
  BuildingBase();
  ~BuildingBase() override;

  bool IsBuilding() const override { return true; }

  // Root operations.
  bool GetTooltipText(std::string* text) override;
  void Save(std::string* text) override;
  void LoadCommand(const DefCommand* command) override;
  void RegisterCommands() override;
  int InitModel() override;
  void BindMeshNodes() override;
  void UpdateSightRange() override;
  int Update(float now) override;
  void UpdateUpgradeLevel() override;
  // By state: pulsing while placed, the flickering overlay while built.
  void Render(int pass) override;
  // The area follows the footprint.
  void SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) override;
  void SetDirection(int d, bool turnModel) override;
  void RebaseTimers(float now) override;
  // The panel (BuildingPanel.cpp): the working panel, or the construction panel while the
  // building is not working; the lack icons and the work state in the info lines; the
  // construction or production bar over the local player's building.
  void BuildActionPanel() override;
  void UpdateInfoPanel() override;
  bool GetStatusBar(float* value, uint32_t* colour) override;

  // The building's own operations.
  // Recharges and repairs a unit at a working, connected and supplied building.
  virtual void ServiceUnit(int unitId);
  // The supply slowdown: 0 no work, 1 full speed, above 1 the elapsed time is divided by it.
  virtual float GetWorkRate();
  // A building placed by its player starts its construction site.
  virtual void StartConstruction();
  // 0 orders the demolition; 1 cancels a dismantle order that no creator has taken up yet.
  virtual void AdvanceBuildState(int arg);
  // Creator request and release (parameters 4 and 5).
  virtual void RequestCreator(int arg);
  virtual void ReleaseCreators(int arg);
  virtual float ReservedFloat() { return 0.0f; }

  // 1 when working, the share of T done while under construction, else 0.
  float GetBuildProgress() const;
  // The upgrade model of level 1-3.
  void ShowUpgradeModel(int level);
  void ClearLackIndicators();
  // Construction progress sent by the controlling machine (parameter 2); it only grows.
  void SetRemoteProgress(float fraction);
  void MarkUnpowered();
  // Mask bits: water 1, iron 2, aldinium 4, energy 8, steel 16, high steel 32.
  void AutoSwitch(uint32_t mask);

  // Production (BuildingProduction.cpp).
  void ProductionStep(float now);
  // The start of a production or research step; false when the step ends here: the building is
  // off, unfinished, unconnected or unpowered, or its queue is empty (*idle), and then what the
  // nets delivered for the work goes back to the owner.
  bool StartWorkStep(float now, bool* idle = nullptr);
  void OnProductionClick(int command, int listType, unsigned index);
  void FillQueueList(SidebarPage* page, bool research);
  // Elapsed / time of the first queue item; 0 when the queue is empty or the time is 0.
  float GetProductionProgress(bool research, float* time = nullptr) const;
  void SetDefaultCreationTarget();
  // The upgrade level a product leaves the factory with: 1-3 when the owner's tree has its
  // upgrade done, else 0.
  int GetProductUpgradeLevel(const UnitTemplate* item) const;

  // The levelling rectangle around the area, one sample wider on each side.
  void RecomputeLevellingRect();

  // Models, overlay and site tiles (BuildingModels.cpp).
  // The area in tiles from the footprint, the position and the direction.
  void ComputeArea();
  // Tiles of a footprint of extents (length, width) turned to direction d and centred on world
  // (x, z): x0, y0, width, height.
  static void AreaOf(int length, int width, int x, int z, int d, uint32_t out[4]);
  // The area with a one-tile border: x min, x max, y min, y max.
  void GetAreaRect(int* xMin, int* xMax, int* yMin, int* yMax) const;
  // Covers the site and its border with construction tiles (flag 0x01); the argument is unused.
  void BuildSiteParts(float unused);
  // The transparent copy of the current model drawn while the building is built.
  void RenderOverlay(float now);
  bool IsReadyMade() const { return (flags & kBuildingReadyMade) != 0; }
  bool ControlledHere() const { return is_local != 0; }

  // The fields, in order.
  uint32_t flags = 0;
  int overlay_texture = -1;
  uint32_t build_time = 1;  // T, seconds of the current construction or dismantling
  uint32_t levelling_total = 0;
  uint32_t target_level = 0;
  uint32_t levelling_done = 0;
  float state_start_time = 0.0f;
  float last_step_time = 0.0f;
  float spawn_delay = 0.0f;
  ConstAnim* construction_anim = nullptr;
  ConstAnim* upgrade_models[3] = {};
  int level_x = 0, level_y = 0;  // the levelling rectangle, in height samples
  uint32_t level_w = 0, level_h = 0;
  uint32_t cursor_col = 0, cursor_row = 0;
  int state = Working;
  int working_creators = 0, moving_creators = 0;
  int light_count = 0;
  std::vector<int> light_nodes;
  int target_node = -1;
  uint8_t target_effect_started = 0;
  uint32_t area_x0 = 0, area_y0 = 0, area_w = 0, area_h = 0;  // terrain tiles
  float last_beam_time = 0.0f;
  float overlay_offset[2] = {};
  float overlay_timer = 0.0f;
  int first_creator = -1, last_creator = -1;
  int smoke_node[4] = {-1, -1, -1, -1};
  uint8_t smoke_on[4] = {};
  float next_explosion_mark = -1.0f;
  float base_height = 0.0f;
  float progress = 0.0f;  // seconds of T done
  int work_delay = 4;
  uint8_t demolish_asked = 0;
  float sync_countdown = 0.0f;
  float remote_fraction = 0.0f;
  uint8_t lack[kLackCount] = {};
  uint32_t anim_start_frame = 0;
  float anim_start_time = 0.0f;
  int work_light_node = -1;
  float last_work_time = -1.0f;
  float last_panel_refresh = -1.0f;

  // The creators flying to and working at this building, chained newest first through their
  // previous_creator (BuildingCreators.cpp). Each sets the panel-refresh request.
  void AddMovingCreator(UnitCreator* drone);
  void AddWorkingCreator(UnitCreator* drone);
  // The newest creator leaves the chain.
  void RemoveWorkingCreator();
  // The construction panel's creator page: '+' and '-' in the grid, the working, moving and
  // requested counts in list row 0; and its clicks ('+' at grid index 0, '-' at 4).
  void FillCreatorPage(SidebarPage* page);
  void OnCreatorPageClick(int kind, int index);

  // The panel (BuildingPanel.cpp).
  enum { kWorkingPanel, kFactoryPanel, kConstructionPanel };
  // The factories' panel: only the products the owner's tree allows, the destinations of finished
  // units and the creation queue.
  void BuildFactoryPanel();
  // The common start: the old panel goes (its name field is kept when it was this building's), a
  // new one opens with the info lines and the name field.
  GuiSidebar* OpenPanel();
  // The turn-on/off, tube, demolish, confirm and cancel buttons the variant shows now.
  void ShowExtraButtons(GuiSidebar* panel, int variant);
  // The tab of the page at index (none when index < 0): its icon, and the texts of the key with
  // its "hl" help, or of the icon's command when key is null.
  static void AddTab(GuiSidebar* panel, int index, int icon, const char* key);
  // The panel's callbacks; data is the building's id.
  static int PanelTabCallback(GuiSidebar* panel, void* data);
  static int PanelListCallback(GuiSidebar* panel, int page, int kind, int index, void* data);
  static int CreatorListCallback(GuiSidebar* panel, int page, int kind, int index, void* data);
  static int ButtonCallback(GuiWidget* button, void* data);
  // What an extra button's command does.
  void OnExtraButton(int command);
  // Starts the player's tube drawing at the building; a shore building gets its exit tile.
  void ConnectTubes();

 protected:
  // The finished head of the queue leaves the factory: false when it cannot be placed and the
  // step goes on to accumulate, true when the step ends here.
  bool PlaceProduct(const UnitTemplate* item, float f, float now);
  // Gives the construction animation the frame of the given share, backwards when dismantling.
  void ShowConstructionFrame(float share);
  void ConstructionStep(float now);
  void DismantlingStep(float now);
  void LevellingStep(float now);
  void ClearSite();
  void SendProgress();
  void EnterState(int s, float now);
  void LoadBuildingData(const DefCommand* c);
  void ValidateLoadedState();
  void SetModelAt(ConstAnim* model, uint32_t frame);
  void ClosePanelIfMine();

  // Per-frame effects (BuildingEffects.cpp).
  // Smoke by damage, unloading and the collapse: the start of every Update.
  void UpdateDamageEffects(float now);
  void UpdateCollapse(float t, float sink);
  // The beam from the first creator to a levelled sample.
  void LevellingBeam(int sx, int sy);
  // Four beams to a point of the site every 0.3 s.
  void ConstructionBeams(float now);
  // The work animation and the light and target nodes of a built building.
  void UpdateWorkEffects(float now);

  void BuildWorkingPanel(bool factory);
  void BuildConstructionPanel();
  SidebarPage* MakeUnitPage(bool factory);
  // List row 0 of the unit page: no destination, then the local player's working headquarters,
  // big airports and harbours; the candidates go to the creation targets.
  void FillDestinations(SidebarPage* page);
  void RestorePageScrolls(GuiSidebar* panel);
  void FinishPanel(GuiSidebar* panel, int (*listCallback)(GuiSidebar*, int, int, int, void*));
};

// The material every construction overlay is drawn with.
MeshMaterial& ConstructionOverlayMaterial();

// The per mille sent with parameter 2 at completion.
constexpr int kBuildingProgressDone = 10000;
