// The building's lines of its saved block: the work switch, the automatic switch and the
// construction state, and the clocks moved to the loaded game's time.
#include <algorithm>
#include <bit>
#include <cmath>

#include "buildings/BuildingBase.h"
#include "objects/ObjectTextBlock.h"
#include "services/CLogManager.h"
#include "services/DefBlock.h"
#include "terrain/GridTypes.h"

namespace {
constexpr int kBuildingDataValues = 32;

unsigned Bit(uint32_t flags, uint32_t bit) { return (flags & bit) ? 1u : 0u; }
unsigned Hex(int v) { return static_cast<unsigned>(v); }
}  // namespace

void BuildingBase::Save(std::string* out) {
  Entity::Save(out);
  if (!out) return;
  AppendSavedLine(out, SAVED_WORK_STATE, " %d", props.work_state);
  AppendSavedLine(out, SAVED_BUILDING_DATA2, " %d", static_cast<int>((props.flags >> 28) & 1));
  // The spawn delay is never read back (a load sets it to 0), so 0 is written: a save of a loaded
  // game gives the same line.
  AppendSavedLine(out, SAVED_BUILDING_DATA,
                  " 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x %f %f %f %f 0x%08x 0x%08x 0x%08x "
                  "0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x %f 0x%08x 0x%08x %f %f %f",
                  Bit(flags, kBuildingSiteTilesLaid), Bit(flags, kBuildingCountedInTree), Bit(flags, kBuildingReadyMade),
                  Bit(flags, kBuildingKlayworRemoved), Bit(flags, kBuildingNoTubeConnect), build_time, levelling_total,
                  target_level, levelling_done, SavedFloat(state_start_time), SavedFloat(last_step_time),
                  SavedFloat(progress), 0.0, Hex(level_x), Hex(level_y), level_w, level_h, cursor_col, cursor_row,
                  Hex(state), Hex(working_creators), Hex(moving_creators), area_x0, area_y0, area_w, area_h,
                  SavedFloat(last_beam_time), Hex(first_creator), Hex(last_creator), SavedFloat(sync_countdown),
                  SavedFloat(remote_fraction), SavedFloat(last_work_time));
}

void BuildingBase::LoadCommand(const DefCommand* c) {
  if (!c) return;
  switch (c->KeywordIndex()) {
    case SAVED_WORK_STATE:
      if (const DefToken* t = c->Param(0); t && t->IsNumber()) props.work_state = static_cast<uint8_t>(t->Trunc());
      return;
    case SAVED_BUILDING_DATA2:
      if (const DefToken* t = c->Param(0); t && t->IsNumber()) {
        if (t->Float() != 0.0f)
          props.flags |= kEntityFlagSwitchedOn;
        else
          props.flags &= ~kEntityFlagSwitchedOn;
      }
      return;
    case SAVED_BUILDING_DATA:
      LoadBuildingData(c);
      return;
    default:
      Entity::LoadCommand(c);
  }
}

// Each value's 32 bits go into its field unchanged, as the line's writer meant them: a decimal
// number in an integer place gives its float bits.
void BuildingBase::LoadBuildingData(const DefCommand* c) {
  uint32_t v[kBuildingDataValues];
  for (int i = 0; i < kBuildingDataValues; ++i) {
    const DefToken* t = c->Param(i);
    if (!t || !t->IsNumber()) {
      LogGeneral("Building %08x: building_data needs %d numbers, line ignored\n", props.id, kBuildingDataValues);
      return;
    }
    v[i] = t->Int();
  }
  const auto F = [&](int i) { return std::bit_cast<float>(v[i]); };
  const auto I = [&](int i) { return static_cast<int>(v[i]); };
  const uint32_t bits[5] = {kBuildingSiteTilesLaid, kBuildingCountedInTree, kBuildingReadyMade, kBuildingKlayworRemoved,
                            kBuildingNoTubeConnect};
  for (int i = 0; i < 5; ++i) flags = (v[i] & 1) ? (flags | bits[i]) : (flags & ~bits[i]);
  build_time = v[5];
  levelling_total = v[6];
  target_level = v[7];
  levelling_done = v[8];
  state_start_time = F(9);
  last_step_time = F(10);
  progress = F(11);
  spawn_delay = 0.0f;
  level_x = I(13);
  level_y = I(14);
  level_w = v[15];
  level_h = v[16];
  cursor_col = v[17];
  cursor_row = v[18];
  state = I(19);
  working_creators = I(20);
  moving_creators = I(21);
  area_x0 = v[22];
  area_y0 = v[23];
  area_w = v[24];
  area_h = v[25];
  last_beam_time = F(26);
  first_creator = I(27);
  last_creator = I(28);
  sync_countdown = F(29);
  remote_fraction = F(30);
  last_work_time = F(31);
  ValidateLoadedState();
}

// A damaged or hand-written line must not leave a state the frame cannot run: T divides the
// construction frame, the cursor indexes the levelling rectangle.
namespace {
constexpr uint32_t kMaxSiteTiles = 64;
}  // namespace

void BuildingBase::ValidateLoadedState() {
  const auto Fix = [this](const char* what, auto& field, auto fixed) {
    if (field == fixed) return;
    LogGeneral("Building %08x: building_data %s %lld out of range, %lld used\n", props.id, what,
               static_cast<long long>(field), static_cast<long long>(fixed));
    field = fixed;
  };
  Fix("state", state, std::clamp(state, static_cast<int>(AwaitingCreator), static_cast<int>(Dismantling)));
  Fix("build time", build_time, std::max<uint32_t>(build_time, 1));
  Fix("working creators", working_creators, std::max(working_creators, 0));
  Fix("moving creators", moving_creators, std::max(moving_creators, 0));
  Fix("levelling done", levelling_done, std::min(levelling_done, levelling_total));
  // The site and levelling rectangles are walked tile by tile: they stay on the grid and no larger
  // than a building's site can be.
  Fix("area x", area_x0, std::min<uint32_t>(area_x0, kGridTiles - 1));
  Fix("area y", area_y0, std::min<uint32_t>(area_y0, kGridTiles - 1));
  Fix("area width", area_w, std::min<uint32_t>(area_w, std::min(kMaxSiteTiles, kGridTiles - area_x0)));
  Fix("area height", area_h, std::min<uint32_t>(area_h, std::min(kMaxSiteTiles, kGridTiles - area_y0)));
  Fix("levelling width", level_w, std::min<uint32_t>(level_w, 2 * kMaxSiteTiles + 2));
  Fix("levelling height", level_h, std::min<uint32_t>(level_h, 2 * kMaxSiteTiles + 2));
  Fix("levelling column", cursor_col, cursor_col < std::max<uint32_t>(level_w, 1) ? cursor_col : 0u);
  Fix("levelling row", cursor_row, cursor_row < std::max<uint32_t>(level_h, 1) ? cursor_row : 0u);
  const float T = static_cast<float>(build_time);
  if (!(progress >= 0.0f && progress <= T)) {
    const float fixed = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, T);
    LogGeneral("Building %08x: building_data progress %f out of range, %f used\n", props.id,
               static_cast<double>(progress), static_cast<double>(fixed));
    progress = fixed;
  }
}

void BuildingBase::RebaseTimers(float now) {
  if (prev_time >= 0.0f) {
    const float delta = now - prev_time;
    state_start_time += delta;
    last_step_time += delta;
    last_beam_time += delta;
    last_work_time += delta;
  }
  Entity::RebaseTimers(now);
}
