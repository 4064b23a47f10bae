#include "units/AircraftUnit.h"

#include "core/ObjectFactory.h"
#include "scenario/UnitTemplate.h"
#include "units/RangePlanning.h"
#include "units/UnitProjection.h"

namespace {

const RangeProfile& Profile() { return RangeProfile::Aircraft(); }
constexpr int kInTheAir = 2;

bool InCell(int x, int y) { return x >= 0 && x < kRangeMapSide && y >= 0 && y < kRangeMapSide; }

}  // namespace

// STUB: the aircraft's landing-place search replaces this fixed answer.
bool AircraftUnit::CheckLandingPlace(int, int, int) { return landingAllowed; }

void AircraftUnit::ComputeMoveRange() { ComputeProfileRange(*this, Profile(), MOVE_AIR, air_status == kInTheAir); }

UnitPath* AircraftUnit::MakePath(int x, int y, int arrivalDir) {
  const float body = tmpl && tmpl->projection ? static_cast<float>(tmpl->projection->height) : 0.0f;
  return MakeProfilePath(*this, Profile(), x, y, arrivalDir, false, static_cast<float>(GetFlightAltitude()) + body);
}

UnitPath* AircraftUnit::MakePathWithSighting(int x, int y, int arrivalDir) {
  const float body = tmpl && tmpl->projection ? static_cast<float>(tmpl->projection->height) : 0.0f;
  return MakeProfilePath(*this, Profile(), x, y, arrivalDir, true, static_cast<float>(GetFlightAltitude()) + body);
}

ReachInfo* AircraftUnit::GetReachInfo(int x, int y) { return ProfileReachInfo(*this, Profile(), x, y); }
ReachInfo* AircraftUnit::GetReachInfoAtCell(int cellX, int cellY) { return ProfileReachInfoAtCell(*this, Profile(), cellX, cellY); }
int AircraftUnit::GetArrivalDir(int x, int y) { return ProfileArrivalDir(*this, Profile(), x, y); }
int AircraftUnit::RTFindRangeRun1() { return ProfileRangeRun1(*this, Profile()); }
int AircraftUnit::RTFindRangeRun2() { return ProfileRangeRun2(*this, Profile()); }

void AircraftUnit::BuildFootprintMask(const UnitTemplate* t) {
  if (!t) t = tmpl;
  if (!footprint_mask || !t) return;
  BuildAircraftFootprintMask(footprint_mask, t->footprint.length, t->footprint.width, t->type_id);
}

void AircraftUnit::BuildExitFootprintMask(const UnitTemplate* t) { BuildFootprintMask(t); }

void AircraftUnit::SetRangeCell(int f, int w, int ap, int energy, int cellX, int cellY) {
  if (!range_map || !range_bytes || !InCell(cellX, cellY)) return;
  RangeSearch(Profile(), range_map, range_bytes, MOVE_AIR).StoreRangeCell(cellX, cellY, f & 7, w & 15, ap, energy);
}

void AircraftUnit::RelaxRangeCell(int cellX, int cellY, int f, int, int ap, int energy) {
  if (!range_map || !range_bytes || !InCell(cellX, cellY)) return;
  RangeSearch(Profile(), range_map, range_bytes, MOVE_AIR).SetRangeCell(cellX, cellY, f & 7, ap, energy);
}
