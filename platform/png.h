// PNG files of 8-bit RGB pixels, through libpng.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace png {

// Writes width x height pixels given as R, G, B bytes row after row. Returns an empty
// string on success, else the reason of the failure.
std::string write_rgb(const std::string& path, int width, int height,
                      std::span<const uint8_t> rgb);

// Reads any PNG file as 8-bit R, G, B bytes. Returns an empty string on success.
std::string read_rgb(const std::string& path, int& width, int& height,
                     std::vector<uint8_t>& rgb);

}  // namespace png
