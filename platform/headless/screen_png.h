// The picture as a PNG file. Only the headless runner and the tests write
// them, so only they link libpng.
#pragma once

// Writes the picture as an RGB PNG; false on failure.
bool WriteScreenPng(const char* path);
