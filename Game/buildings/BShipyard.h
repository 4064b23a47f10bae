#pragma once
// The shipyard: a factory of ships with a dock that must be clear of ships, a launch animation per
// ship type that opens the dock, lets the ship out and closes it again, and buoys that ride the
// waves. It covers its second footprint ("\proj2.tga") while a ship lies in the dock.
#include <memory>
#include <vector>

#include "buildings/BFactories.h"
#include "services/Vec3.h"
#include "units/UnitProjection.h"

class ConstAnim;

class BShipyard : public BuildingBase {
 public:
  static constexpr int kLaunchAnimations = 6;
  // The dock's strip on the +x side of the footprint that ships never touch.
  static constexpr int kDockQuayWidth = 30;
  // Seconds of an order's time that the opening and the closing take each.
  static constexpr float kDoorSeconds = 4.0f;

  BShipyard();
  ~BShipyard() override;

  void DoWork(float now) override;
  void OnUnitTabClick(int command, int kind, int index) override;
  void BuildActionPanel() override { BuildFactoryPanel(); }
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float now) override;
  void SetDirection(int d, bool turnModel) override;
  // After a load: *launched* is not saved, it follows from the order's elapsed time.
  void RebaseTimers(float now) override;

  // The finished ship of the first order slides into the water at the "Center" node, once per order.
  void Launch();
  // Whether the ship of an order is out at share (elapsed / order time) of an order of total
  // seconds: the launch comes once the opening has ended and the closing has begun.
  static bool IsPastLaunch(float share, float total);
  // No ship overlaps the dock.
  bool IsDockFree() const;
  // The dock's four corners in world x and z (y unused).
  void GetDockCorners(Vec3 out[4]) const;
  // The shipyard's own footprint map; null when it could not be loaded.
  const UnitProjection* GetProjection() const { return footprint_.get(); }
  // A footprint given in place of the file's.
  void UseSecondFootprint(std::unique_ptr<UnitProjection> p) { footprint_ = std::move(p); }
  // The launch animation of a ship template, by its name; null when there is none.
  ConstAnim* LaunchAnimationOf(const UnitTemplate* ship) const;
  // Finds the buoy group of the model and the rest positions of its children.
  void BindBuoys(const ConstAnim* model);

  ConstAnim* launch_anims[kLaunchAnimations] = {};
  uint32_t reserved = 0;
  std::vector<Vec3> buoys;  // rest positions relative to the building, at frame 0
  int buoy_group = -1;      // "bojkynebojtesa"
  uint8_t launched = 0;

 private:
  // The model shown: switching it rebinds the buoys and the owner's energy links.
  void ShowModel(ConstAnim* model);
  void FollowWaves(float now);

  std::unique_ptr<UnitProjection> footprint_;
};
