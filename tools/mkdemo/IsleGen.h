#pragma once
// The demo isle: a few terrain clusters written with the grid's own cluster writer into
// "data\\isles\\demo" below the program directory, and its first shape for the duel's and the
// skirmish's copies. Returns the number of files written, -1 on failure.
int GenerateDemoIsle();

// Where the demo isle of the campaign lives and the clusters it covers.
constexpr const char* kDemoIsleDir = "data\\isles\\demo";
constexpr int kDemoIsleX = 0x80, kDemoIsleY = 0x80, kDemoIsleW = 4, kDemoIsleH = 2;
// The demo isle's first shape, without the campaign's land east of the peak, on the first three of
// those clusters: the AI duel's west isle is a copy of it.
constexpr const char* kFirstDemoIsleDir = "data\\isles\\demo_first";
constexpr int kFirstDemoIsleW = 3;
// The skirmish's shape: the first one with room to build at its south-west corner and south of the
// peak, on the same clusters; the skirmish's isles are copies of its parts.
constexpr const char* kSkirmishIsleDir = "data\\isles\\multi_first";
// m1's terrain_change: one replacement cluster whose land (above 48) lies kDemoQuakeDrop lower.
constexpr const char* kDemoQuakeDir = "data\\scenarios\\demo\\m1\\quake";
constexpr int kDemoQuakeX = 0x81, kDemoQuakeY = 0x80, kDemoQuakeDrop = 8;
