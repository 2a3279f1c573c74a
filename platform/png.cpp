#include "platform/png.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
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

// libpng reports an error by jumping back to the setjmp of the call that failed. Each
// call is therefore made in a routine of its own that holds no object with a destructor,
// and the message is kept here for the caller.
struct PaletteRows::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Sink sink;
  int width = 0, rows_left = 0;
  std::vector<uint8_t> packed;  // one row, two pixels a byte, the left one high
  bool failed = false;
  int sink_error = 0;
  char message[128] = "";
};

namespace {

void on_error(png_structp png, png_const_charp message) {
  auto* s = static_cast<PaletteRows::State*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* s = static_cast<PaletteRows::State*>(png_get_io_ptr(png));
  if (int code = s->sink(std::span<const uint8_t>(data, length))) {
    s->sink_error = code;
    png_error(png, "cannot write the file");
  }
}

void on_flush(png_structp) {}

bool write_header(PaletteRows::State* s, png_uint_32 width, png_uint_32 height,
                  const png_color* colours) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_set_write_fn(s->png, s, on_write, on_flush);
  png_set_IHDR(s->png, s->info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(s->png, s->info, colours, 16);
  png_write_info(s->png, s->info);
  return true;
}

bool write_packed_row(PaletteRows::State* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_write_row(s->png, s->packed.data());
  return true;
}

bool write_end(PaletteRows::State* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_write_end(s->png, nullptr);
  return true;
}

}  // namespace

PaletteRows::PaletteRows() : state(std::make_unique<State>()) {}

PaletteRows::~PaletteRows() {
  if (state->png) png_destroy_write_struct(&state->png, &state->info);
}

bool PaletteRows::start(Sink sink, int width, int height, const std::array<uint32_t, 16>& colours) {
  State& s = *state;
  if (s.png || width <= 0 || height <= 0) {
    std::snprintf(s.message, sizeof s.message, "%s", s.png ? "file already started" : "wrong picture size");
    s.failed = true;
    return false;
  }
  s.sink = std::move(sink);
  s.width = width;
  s.rows_left = height;
  s.packed.assign((static_cast<std::size_t>(width) + 1) / 2, 0);
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) {
    std::snprintf(s.message, sizeof s.message, "out of memory");
    s.failed = true;
    return false;
  }
  png_color table[16];
  for (int i = 0; i < 16; ++i) {
    table[i].red = static_cast<png_byte>(colours[i] >> 16);
    table[i].green = static_cast<png_byte>(colours[i] >> 8);
    table[i].blue = static_cast<png_byte>(colours[i]);
  }
  s.failed = !write_header(&s, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), table);
  return !s.failed;
}

bool PaletteRows::write_row(std::span<const uint8_t> entries) {
  State& s = *state;
  if (s.failed || !s.png) return false;
  if (s.rows_left <= 0 || entries.size() != static_cast<std::size_t>(s.width)) {
    std::snprintf(s.message, sizeof s.message, "%s", s.rows_left <= 0 ? "too many rows" : "wrong row width");
    s.failed = true;
    return false;
  }
  std::fill(s.packed.begin(), s.packed.end(), 0);
  for (std::size_t j = 0; j < entries.size(); ++j)
    s.packed[j / 2] |= static_cast<uint8_t>((entries[j] & 15) << (j % 2 ? 0 : 4));
  --s.rows_left;
  s.failed = !write_packed_row(&s);
  return !s.failed;
}

bool PaletteRows::finish() {
  State& s = *state;
  if (s.failed || !s.png) return false;
  if (s.rows_left != 0) {
    std::snprintf(s.message, sizeof s.message, "rows missing");
    s.failed = true;
    return false;
  }
  s.failed = !write_end(&s);
  return !s.failed;
}

int PaletteRows::sink_error() const { return state->sink_error; }
std::string PaletteRows::problem() const { return state->message; }

}  // namespace png
