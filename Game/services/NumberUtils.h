#pragma once
// Small number and colour helpers.
#include <cstdint>

// Float-to-int conversions for values that come from files or are computed from them: a plain
// cast of NaN, an infinity or a number beyond the target's range is undefined.
// Truncation toward zero, clamped to [lo, hi]; NaN gives the value of the range nearest 0.
int TruncToRange(double v, int lo, int hi);
// The same over the whole int range.
int TruncToInt(double v);
// The low 32 bits of the truncated value, for indices masked into a table (an angle into the sine
// table); 0 for NaN and infinities.
int TruncWrap(double v);

// Smallest power of two >= n (1 for n <= 1); 0 when none fits in 32 bits.
uint32_t NextPowerOfTwo(uint32_t n);

// Floor and ceiling by truncation: Ceil(x >= 0) = trunc(x + 1 - 2^-23),
// Floor(x < 0) = trunc(x - 1 + 2^-23). Results are clamped to the int range.
int FloorTrunc(float x);
int CeilTrunc(float x);

uint32_t ReverseBits32(uint32_t v);

// A unit vector as three signed bytes: x in bits 16-23, y in 8-15, z in 0-7, each trunc(c * 127).
uint32_t PackUnitVector24(float x, float y, float z);

// 0xRRGGBB colours; the top byte of each result is 0.
uint32_t ScaleColour(uint32_t rgb, uint32_t b);  // each channel * b >> 8
uint32_t AddColoursSaturated(uint32_t a, uint32_t b);
