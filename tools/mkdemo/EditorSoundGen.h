#pragma once
// The samples the map editor's sound windows offer: one file each under data\sounds\_environment
// and data\sounds\_random. Returns the files written, -1 on failure.
int GenerateEditorSounds();
