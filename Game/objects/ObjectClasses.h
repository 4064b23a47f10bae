#pragma once
// The object model's classes give the entity factory their constructors. Start-up calls this once,
// before any template loads.
void RegisterObjectClasses();
