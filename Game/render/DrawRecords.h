#pragma once
// Queued opaque mesh parts: one bucket per texture slot, drawn at the end of the object passes in
// batches of up to 64 records and 3,000 vertices with one texture bind each. Detail records
// (the detail-texture pass) have their own buckets.
#include <cstdint>

#include "render/CrFrame.h"
#include "services/Matrix4.h"

class ConstMesh;

constexpr uint32_t DRAW_RECORD_END = 0xFFFF;
constexpr uint32_t DRAW_RECORD_LINK_MASK = 0xFFFF;
constexpr uint32_t DRAW_RECORD_MIRRORED = 1u << 16;
constexpr uint32_t DRAW_RECORD_FOG_SHIFT = 17;  // bits 17-24
constexpr uint32_t DRAW_RECORD_SCROLL = 1u << 8;  // pass word; bits 0-7 the detail intensity
enum {
  DRAW_RECORD_BUCKETS = 1024,
  DRAW_BATCH_VERTICES = 3000,
  DRAW_BATCH_RECORDS = 64,
  // Links are 16 bits and 65535 ends a list: at most this many records of one kind per frame.
  DRAW_RECORD_LIMIT = 65535,
};

struct DrawRecord {
  const ConstMesh* mesh;
  Matrix4 world;
  const uint32_t* colours;  // the part's cached ARGB colours; null for detail records
  uint32_t state;           // link, mirrored bit, fog level
  uint32_t pass;            // detail intensity, scroll bit
  float u_offset, v_offset;
  float u_scale, v_scale;

  uint32_t fog() const { return (state >> DRAW_RECORD_FOG_SHIFT) & 0xFF; }
  bool mirrored() const { return (state & DRAW_RECORD_MIRRORED) != 0; }
};

// Null for a slot outside 0..1023. The record is linked at the front of the slot's bucket; the
// caller fills everything but the link.
DrawRecord* AllocDrawRecord(TextureSlot texture);
DrawRecord* AllocDetailRecord(TextureSlot texture);
void FlushDrawRecords();
// The caller has set the blending and the texture stages of the detail pass.
void FlushDrawRecordsEnv();
// Base-record requests since the last call, refused ones included; the counter restarts at 0.
int ResetDrawRecords();

// Records queued and not yet flushed (base, detail).
int GetDrawRecordCount();
int GetDetailRecordCount();
// The head of a bucket (DRAW_RECORD_END when empty) and a record by index.
uint32_t GetDrawRecordHead(TextureSlot texture, bool detail);
const DrawRecord* GetDrawRecord(uint32_t index, bool detail);
// Frees the record arrays (program exit, tests).
void FreeDrawRecords();
