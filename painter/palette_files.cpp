// Save and load of palettes: the current palette as one 17-byte record.
#include "formats/picture_files.h"
#include "painter/state.h"
#include "painter/storage.h"

namespace painter {

int save_palette_file(std::string_view base) {
  pic.io_error = int16_t(formats::write_palette(formats::palette_file_name(base), pic.current_palette));
  return pic.io_error;
}

int load_palette_file(std::string_view base) {
  pic.io_error = int16_t(formats::read_palette(formats::palette_file_name(base), pic.current_palette));
  return pic.io_error;
}

void save_palette(std::string_view base) {
  if (int r = save_palette_file(base)) io_error_dialog(r);
}

void load_palette(std::string_view base) {
  if (int r = load_palette_file(base)) io_error_dialog(r);
}

}  // namespace painter
