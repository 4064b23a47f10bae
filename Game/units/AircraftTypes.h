#pragma once
// The five aircraft types. Flight, landing and planning are the aircraft class's; each type adds
// its altitude, buttons, what it carries, its shots (gatlings, rockets, a beam or a bomb), how it
// poses while attacking and the debris it leaves when it dies.
#include <cstdint>

#include "units/AircraftUnit.h"

// The transport: no weapon, takes ground units only when landed.
class UnitCrux : public AircraftUnit {
 public:
  UnitCrux();
  ~UnitCrux() override;
  void RegisterCommands() override;
  int InitModel() override;
  bool HasCargoSpaceFor(const UnitTemplate* t) override;
  int GetFlightAltitude() const override { return 60; }
};

// The gunship with two gatlings; ordinary radar never shows it.
class UnitEID : public AircraftUnit {
 public:
  UnitEID();
  ~UnitEID() override;
  void BindMeshNodes() override;
  void RegisterCommands() override;
  int InitModel() override;
  void FireShot(float time, int targetId) override;
  void FlightFrameHook(float now, AttackFrame* frame) override;
  int GetFlightAltitude() const override { return 40; }

  int32_t gatling1_node = -1, gatling2_node = -1;
};

// The beam bomber: it climbs while it aims and burns the ground straight below.
class UnitExterminator : public AircraftUnit {
 public:
  static constexpr float kClimb = 50.0f;

  UnitExterminator();
  ~UnitExterminator() override;
  int InitModel() override;
  void FireShot(float time, int targetId) override;
  void FlightFrameHook(float now, AttackFrame* frame) override;
  int GetFlightAltitude() const override { return 60; }
};

// Rockets against aircraft, gatlings against everything else.
class UnitGenom : public AircraftUnit {
 public:
  UnitGenom();
  ~UnitGenom() override;
  int InitModel() override;
  void FireShot(float time, int targetId) override;
  void FlightFrameHook(float now, AttackFrame* frame) override;
  int GetFlightAltitude() const override { return 48; }
};

// The bomber: a bomb falls on every target that is not an aircraft.
class UnitGhost : public AircraftUnit {
 public:
  UnitGhost();
  ~UnitGhost() override;
  int InitModel() override;
  void FireShot(float time, int targetId) override;
  int GetFlightAltitude() const override { return 48; }
};

// Registers the five types with the factory.
void RegisterAircraftTypeClasses();
