#pragma once
// Textures by directory and name: the cached lookup over the directory and the shared "common"
// directories, and the loaders of TGA, FXT1 ("CXET"), cube map and bump map files.
#include <cstdint>

#include "render/CrTexture.h"

TextureSlot crTGet(const char* dir, const char* name, uint32_t group);
TextureSlot crTGetBumpmap(const char* dir, const char* name, uint32_t group, int type,
                          float scale);
TextureSlot crTFind(const char* dir, const char* name);
TextureSlot crTLoad(const char* dir, const char* name, uint32_t group, TextureSlot slot);
TextureSlot crTReload(TextureSlot slot, const char* dir, const char* name);
TextureSlot crTCreateTga(const char* path, uint32_t group, TextureSlot slot);
TextureSlot crTCreateFxt(const char* path, uint32_t group, TextureSlot slot);
TextureSlot crTCreateEnv(const char* path, uint32_t group, TextureSlot slot);
// type 1 normal map from an 8-bit height image, type 0 du/dv map from a 24-bit one; -2 wrong
// depth, -3 no texture, -1 otherwise.
TextureSlot crTCreateBumpmap(const char* dir, const char* name, uint32_t group, int type,
                             float scale, TextureSlot slot);
// Replaces sub-directory suffix 0..3 ("", "common", "..\\common", "..\\..\\common").
void crTSetSubdir(const char* text, int index);
void crTLoadTestTextures();
// Removes "component\\.." pairs that follow a backslash (data\textures\..\common becomes
// data\common).
void crTNormalisePath(char* path);
