#pragma once
// The unit classes give the entity factory their constructors. Start-up calls this once, before
// any template loads.
void RegisterUnitClasses();
