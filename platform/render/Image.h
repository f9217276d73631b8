#pragma once
// PNG files in and out (libpng's simplified API). Pixels are RGBA8, rows top-down.

#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Image {

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// False (and `error` filled) when the file is missing or not a readable PNG; `out` is left empty.
bool ReadPng(const std::string& path, Pixels& out, std::string& error);
// False plus one log line on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace Engine::Image
