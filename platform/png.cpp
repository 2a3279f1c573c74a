#include "platform/png.h"

#include <png.h>

#include <cstring>

namespace png {

std::string write_rgb(const std::string& path, int width, int height,
                      std::span<const uint8_t> rgb) {
  if (width <= 0 || height <= 0 || rgb.size() != std::size_t(width) * height * 3)
    return "wrong picture size";
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    std::string reason = image.message[0] ? image.message : "cannot write the file";
    png_image_free(&image);
    return reason;
  }
  return {};
}

std::string read_rgb(const std::string& path, int& width, int& height,
                     std::vector<uint8_t>& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return image.message[0] ? image.message : "cannot read the file";
  image.format = PNG_FORMAT_RGB;
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    std::string reason = image.message;
    png_image_free(&image);
    return reason;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return {};
}

}  // namespace png
