#pragma once
// The tuning values of "data\\game\\GameConstants.def", in file-table order:
// X(variable, kind, default...). Colours give r, g, b; lists give one default per element.
// The variable name is also the key in the file.
#define KORV_GAME_CONSTANTS(X) \
  X(EAI_IsActive, INT, 0) \
  X(DestroyTubeConfiscationPerTile_Water, FLOAT, 20.0f) \
  X(DestroyTubeConfiscationPerTile_Iron, FLOAT, 20.0f) \
  X(DestroyTubeConfiscationPerTile_Aldinium, FLOAT, 20.0f) \
  X(DestroyTubeConfiscationPerTile_Steel, FLOAT, 20.0f) \
  X(DestroyTubeConfiscationPerTile_HighSteel, FLOAT, 20.0f) \
  X(DestroyTubeConfiscationPerTile_Energy, FLOAT, 20.0f) \
  X(Windmill_MinSpeed, FLOAT, 0.0f) \
  X(Windmill_MaxSpeed, FLOAT, 8.0f) \
  X(Windmill_SpeedChangeMultiplicator, FLOAT, 0.1f) \
  X(Windmill_SpeedChangeMin, FLOAT, 0.001f) \
  X(Windmill_HeadTurningSpeed, FLOAT, 0.16f) \
  X(Windmill_MaxEnergyPerSecond, FLOAT, 10.0f) \
  X(TubeCost_EWS_PerMeter, INT3, 2, 1, 1) \
  X(AldiniumMine_AldiniumPerSecond, FLOAT, 10.0f) \
  X(AldiniumMine_AldiniumInEmptyPlace, FLOAT, 0.1f) \
  X(IronMine_IronPerSecond, FLOAT, 10.0f) \
  X(IronMine_IronInEmptyPlace, FLOAT, 0.1f) \
  X(Tooltip_BuildingTypeNameColor, COLOUR, 128, 128, 128) \
  X(Tooltip_NeededItemsColor, COLOUR, 112, 112, 208) \
  X(Tooltip_NeededItemsReadyColor, COLOUR, 16, 208, 16) \
  X(Tooltip_NeededItemsAvailableColor, COLOUR, 208, 16, 16) \
  X(Tooltip_NeededItemsFutureColor, COLOUR, 128, 128, 128) \
  X(TidalPowerPlant_EnergyPerSecond, FLOAT, 1.0f) \
  X(SolarPowerPlant_EnergyPerSecond_Night, FLOAT, 0.0f) \
  X(SolarPowerPlant_EnergyPerSecond_SunnyDay, FLOAT, 10.0f) \
  X(SolarPowerPlant_EnergyPerSecond_CloudyDay, FLOAT, 8.0f) \
  X(SolarPowerPlant_EnergyPerSecond_RainyDay, FLOAT, 6.0f) \
  X(PumpingStation_WaterPerSecond, FLOAT, 10.0f) \
  X(PowerPlant_AldiniumPerSecond, FLOAT, 0.2f) \
  X(PowerPlant_EnergyPerAldinium, FLOAT, 10.0f) \
  X(SteelWorks_IronPerSecond, FLOAT, 1.0f) \
  X(SteelWorks_SteelPerIron, FLOAT, 10.0f) \
  X(Buildings_EnergyFullEfficiencyRatio, FLOAT, 0.98f) \
  X(Buildings_EnergyZeroEfficiencyRatio, FLOAT, 0.1f) \
  X(Buildings_EnergyMaxSlowdown, FLOAT, 10.0f) \
  X(Buildings_WaterFullEfficiencyRatio, FLOAT, 0.98f) \
  X(Buildings_WaterZeroEfficiencyRatio, FLOAT, 0.1f) \
  X(Buildings_WaterMaxSlowdown, FLOAT, 8.0f) \
  X(MinimumTurnTime, INT, 120) \
  X(MaximumTurnTime, INT, 600) \
  X(TurnTimePerUnit, INT, 20) \
  X(EntityBar_ActionPoints, COLOUR, 32, 32, 64) \
  X(EntityBar_Construction, COLOUR, 32, 64, 32) \
  X(EntityBar_ProgressBar, COLOUR, 64, 32, 64) \
  X(DefaultMessageColor, COLOUR, 255, 255, 255) \
  X(DefaultMessageShowLength, FLOAT, 2.0f) \
  X(DefaultMessageFade, FLOAT, 2.0f) \
  X(EconomyHQ_WaterPerSecond, FLOAT, 1.0f) \
  X(EconomyHQ_EnergyPerSecond, FLOAT, 10.0f) \
  X(EconomyHQ_SteelPerSecond, FLOAT, 0.06f) \
  X(EconomyHQ_HighSteelPerSecond, FLOAT, 0.04f) \
  X(EconomyHQ_IronPerSecond, FLOAT, 0.1f) \
  X(SpecSteelWorks_SpecSteelPerSteel, FLOAT, 0.6f) \
  X(SpecSteelWorks_SteelPerSecond, FLOAT, 0.6f) \
  X(SpecSteelWorks_WaterPerSecond, FLOAT, 10.0f) \
  X(SpecSteelWorks_UpgradeRatio, FLOAT3, 1.75f, 2.5f, 3.25f) \
  X(EAI_EnergyNet_MaxRailLength, INT, 200) \
  X(EconomyHQ_ReserveWater, INT4, 400, 400, 400, 800) \
  X(EconomyHQ_ReserveIron, INT4, 1000, 1000, 1000, 1000) \
  X(EconomyHQ_ReserveAldinium, INT4, 1000, 1000, 1000, 1000) \
  X(EconomyHQ_ReserveSteel, INT4, 3000, 5000, 5000, 5000) \
  X(EconomyHQ_ReserveHighSteel, INT4, 400, 400, 400, 800) \
  X(EconomyHQ_ReserveEnergy, INT4, 10000, 10000, 15000, 15000) \
  X(Warning_WaterReserveLow, INT2, 200, 300) \
  X(Warning_AldiniumReserveLow, INT2, 400, 440) \
  X(Warning_IronReserveLow, INT2, 400, 440) \
  X(Warning_SteelReserveLow, INT2, 400, 440) \
  X(Warning_HighSteelReserveLow, INT2, 200, 240) \
  X(Warning_EnergyReserveLow, INT2, 4000, 4400) \
  X(BuildingDestruction_SpeedRatio, FLOAT, 5.0f) \
  X(BuildingDestruction_EnergyRatio, FLOAT, 0.75f) \
  X(BuildingDestruction_SteelRatio, FLOAT, 0.75f) \
  X(BuildingDestruction_HighSteelRatio, FLOAT, 0.9f) \
  X(BuildingDestruction_WaterRatio, FLOAT, 0.1f) \
  X(Scrap_EnergyRatio, FLOAT, 0.1f) \
  X(Scrap_SteelRatio, FLOAT, 0.7f) \
  X(Scrap_HighSteelRatio, FLOAT, 0.8f) \
  X(Scrap_WaterRatio, FLOAT, 0.0f) \
  X(Max_MaitenancePerTurn, FLOAT, 40000.0f) \
  X(Commander_WorkDistance, FLOAT, 40.0f) \
  X(Keswin_WorkDistance, FLOAT, 60.0f) \
  X(Keswin_Bonus, FLOAT, 3.0f) \
  X(Commander_InaccRangeBonus, FLOAT, 0.8f) \
  X(Commander_InaccProbBonus, FLOAT, 0.8f) \
  X(Commander_AttackBonus, FLOAT, 1.2f) \
  X(Commander_DefenseBonus, FLOAT, 1.2f) \
  X(AirportHarborRepairSpeed, FLOAT, 10.0f) \
  X(AirportHarborRechargeSpeed, FLOAT, 50.0f) \
  X(EaiResourcesCheat, INT, 0) \
  X(LayMine_ActionPoints, INT, 70) \
  X(LayMine_Energy, INT, 90) \
  X(Mines_Efficiency_Bas, FLOAT, 0.1f) \
  X(Mines_Efficiency_Upg1, FLOAT, 0.3f) \
  X(Mines_Efficiency_Upg2, FLOAT, 0.6f) \
  X(Mines_Efficiency_Upg3, FLOAT, 0.9f) \
  X(Ant_RepairEnergyPerHealthPoint, INT, 25) \
  X(Ant_UpgradeEnergyPerUpgradePoint, INT, 10) \
  X(Ant_RangeFromERP, INT, 140) \
  X(StaticUnit_RangeFromERP, INT, 140) \
  X(Color_SightRangeBase, COLOUR, 128, 128, 128) \
  X(Color_SightRangeOver, COLOUR, 255, 0, 255) \
  X(Color_AttackRangeInnerBase, COLOUR, 128, 128, 128) \
  X(Color_AttackRangeInnerOver, COLOUR, 255, 0, 0) \
  X(Color_AttackRangeOuterBase, COLOUR, 128, 128, 128) \
  X(Color_AttackRangeOuterOver, COLOUR, 255, 255, 0) \
  X(Log_DisableGeneral, INT, 0) \
  X(Log_DisableEai, INT, 0) \
  X(Log_DisableTai, INT, 0) \
  X(Log_DisableNet, INT, 0) \
  X(Trace_DisableGeneral, INT, 0) \
  X(Trace_DisableEai, INT, 0) \
  X(Trace_DisableTai, INT, 0) \
  X(Trace_DisableNet, INT, 0) \
  X(TAI_TURN_MINIMAL_TIME, INT, 16) \
  X(AirUnit_Landing_ActionPoints, INT, 100) \
  X(AirUnit_TakeingOff_ActionPoints, INT, 100) \
  X(AirUnit_Landing_EnergyPoints, INT, 0) \
  X(AirUnit_TakeingOff_EnergyPoints, INT, 100) \
  X(Orca_Submerge_ActionPoints, INT, 100) \
  X(Orca_Emerge_ActionPoints, INT, 100) \
  X(Orca_Submerge_EnergyPoints, INT, 100) \
  X(Orca_Emerge_EnergyPoints, INT, 100) \
  X(Cam_Attack_Time_Attacker, FLOAT, 2.0f) \
  X(Cam_Attack_Time_Target, FLOAT, 4.0f) \
  X(CloseUp_Max_Move_Time, FLOAT, 4.0f) \
  X(CloseUp_Move_Speed, FLOAT, 150.0f) \
  X(CloseUp_Height, FLOAT, 4.0f) \
  X(CloseUp_Distance, FLOAT, 4.0f) \
  X(CloseUp_Angle, FLOAT, 1.0f) \
  X(GameMap_Color_Water_Dark, COLOUR, 0, 0, 128) \
  X(GameMap_Color_Water_Light, COLOUR, 0, 128, 255) \
  X(GameMap_Color_Beach, COLOUR, 0, 255, 255) \
  X(GameMap_Color_Low_Land, COLOUR, 0, 255, 0) \
  X(GameMap_Color_Mid_Land, COLOUR, 128, 240, 0) \
  X(GameMap_Color_High_Land, COLOUR, 224, 128, 0) \
  X(GameMap_Color_Snow_Land, COLOUR, 255, 255, 255) \
  X(CurrentLanguageIndex, INT, 0) \
  X(MemGuard_Enable, INT, 0) \
  X(MemGuard_LogEnable, INT, 0) \
  X(MaxUnitsToMove_Ground, INT, 15) \
  X(MaxUnitsToMove_Water, INT, 5) \
  X(MaxUnitsToMove_Air, INT, 5) \
  X(CachedSoundsLoading, INT, 0) \
  X(SpawningPointsActive, INT, 1) \
  X(MultiplayerSpeedup_Units, INT, 1) \
  X(MultiplayerSpeedup_Buildings, INT, 2) \
  X(MultiplayerSpeedup_Research, INT, 4)

