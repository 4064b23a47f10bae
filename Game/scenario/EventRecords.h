#pragma once
// STUB: the event manager's records as the event-flag files read and write them; the in-mission
// events replace this with their event table. Until then there are no events.
#include <cstdint>

void ClearEventRecords();
int GetEventCount();
uint32_t GetEventFlags(int event);
void SetEventFlags(int event, uint32_t flags);
// kind 0: activation conditions, 1: start conditions.
int GetEventConditionCount(int event, int kind);
uint32_t GetEventConditionMark(int event, int kind, int condition);
void SetEventConditionMark(int event, int kind, int condition, uint32_t mark);
