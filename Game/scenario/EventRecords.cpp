/*
 * An event table that stays empty: counts and reads give 0 and writes are dropped.
 */
#include "scenario/EventRecords.h"

void ClearEventRecords() {}
int GetEventCount() { return 0; }
uint32_t GetEventFlags(int) { return 0; }
void SetEventFlags(int, uint32_t) {}
int GetEventConditionCount(int, int) { return 0; }
uint32_t GetEventConditionMark(int, int, int) { return 0; }
void SetEventConditionMark(int, int, int, uint32_t) {}
