#include "platform/png.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_replace.h"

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
  // The picture goes to a temporary file that takes the name when it is complete: a
  // failed write leaves whatever had the name as it was.
  files::Replacement r;
  if (int code = files::begin_replacement(path, r); code != 0) return files::replacement_error(code);
  std::FILE* f = ::fdopen(::dup(r.fd), "wb");
  if (f == nullptr) {
    const int code = errno;
    files::abandon_replacement(r);
    return std::strerror(code);
  }
  const bool written = png_image_write_to_stdio(&image, f, 0, rgb.data(), 0, nullptr) != 0;
  std::string reason = written ? "" : image.message[0] ? image.message : "cannot write the file";
  png_image_free(&image);
  errno = 0;
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  const int flush_error = errno;
  const bool closed = std::fclose(f) == 0;
  if (written && !(flushed && closed)) reason = flush_error != 0 ? std::strerror(flush_error) : "cannot write the file";
  if (!reason.empty()) {
    files::abandon_replacement(r);
    return reason;
  }
  if (int code = files::finish_replacement(r); code != 0) return files::replacement_error(code);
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
