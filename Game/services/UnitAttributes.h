#pragma once
// Attribute keywords of the template command upgrade (level, keyword, value).
constexpr int kUnitAttributeCount = 40;  // index 0 stands for no attribute

// 1-39 for a keyword of the table (compared without case), 0 otherwise.
int GetUnitAttributeIndex(const char* keyword);
// The keyword of an index 1-39; null otherwise.
const char* GetUnitAttributeKeyword(int index);
