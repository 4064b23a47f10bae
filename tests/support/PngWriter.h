#pragma once
// Writes pictures drawn by tests as PNG files for a person to look at.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// pixels: width x height u32 ARGB values, rows top-down. Written as RGBA. False on failure.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const uint32_t* pixels);
// Reads a PNG file as width x height u32 ARGB values, rows top-down. False when it cannot.
bool ReadPng(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels);

}  // namespace testsupport
