// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "formats/picture_files.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "formats/real6.h"

// The installed data folder as seen from the installed programs' folder, so that an
// installation moved as a whole still finds its data.
#ifndef KOLDAR_DATA_FROM_PROGRAM
#define KOLDAR_DATA_FROM_PROGRAM "../share/koldar"
#endif

namespace formats {

// Strip k goes at row kPictureRecordRows * k, the same row get_strips takes it from, so the two
// must change together.
void put_strips(const Strips& strips) {
  for (int k = 0; k < kPictureRecords; ++k) gfx::PutImage(0, kPictureRecordRows * k, strips[k]);
}

void get_strips(Strips& strips) {
  for (int k = 0; k < kPictureRecords; ++k) {
    const int y = kPictureRecordRows * k;
    // Sizing the buffer to a full record before GetImage fills it also lets write_strip write the
    // strip as it is, without padding.
    strips[k].resize(kPictureRecordBytes);
    // The corners are inclusive, hence the - 1: a strip ends on the row just above the next one's
    // first.
    gfx::GetImage(0, y, gfx::kWidth - 1, y + kPictureRecordRows - 1, strips[k]);
  }
}

// The suffix is added to the base as given, so the base must come without an extension: "SEA" with
// 'M' gives "SEA.MGR", and the parameter file beside it is "SEA.MDT".
std::string picture_file_name(std::string_view base, char type_letter) {
  return std::string(base) + "." + type_letter + "GR";
}
std::string parameter_file_name(std::string_view base, char type_letter) {
  return std::string(base) + "." + type_letter + "DT";
}
std::string palette_file_name(std::string_view base) { return std::string(base) + ".PAL"; }

// The record is four 6-byte reals at offsets 0, 6, 12 and 18, in the order left, down, right, up,
// then the depth in bytes 24 and 25. decode_parameters relies on the same offsets.
std::array<uint8_t, kParameterBytes> encode_parameters(const Parameters& p) {
  std::array<uint8_t, kParameterBytes> b{};
  const double values[4] = {p.left, p.down, p.right, p.up};
  for (int i = 0; i < 4; ++i) {
    Real6 r = to_real6(values[i]);
    std::memcpy(b.data() + 6 * i, r.data(), 6);
  }
  // Low byte first: depth 1000 (0x03E8) is stored as E8 03. The unsigned cast keeps the bit
  // pattern of a negative depth, so -1 becomes FF FF.
  b[24] = uint8_t(uint16_t(p.depth));
  b[25] = uint8_t(uint16_t(p.depth) >> 8);
  return b;
}

Parameters decode_parameters(std::span<const uint8_t, kParameterBytes> b) {
  Parameters p;
  p.left = from_real6(b.subspan<0, 6>());
  p.down = from_real6(b.subspan<6, 6>());
  p.right = from_real6(b.subspan<12, 6>());
  p.up = from_real6(b.subspan<18, 6>());
  // Going back through int16_t restores the sign: FF FF is read as -1, not 65535.
  p.depth = int16_t(uint16_t(b[24] | (b[25] << 8)));
  return p;
}

namespace {

// Every strip fills exactly one record, or the strips after it would land at the wrong offset: a
// shorter one is padded with zeros, a longer one is cut.
int write_strip(RecordFile& f, const std::vector<uint8_t>& strip) {
  if (strip.size() == kPictureRecordBytes) return f.write(strip);
  std::vector<uint8_t> record(kPictureRecordBytes, 0);
  std::memcpy(record.data(), strip.data(), std::min(strip.size(), kPictureRecordBytes));
  return f.write(record);
}

}  // namespace

// No step returns early: each code passes through keep into the result, and both files get their
// close even when a write has failed.
int write_picture(std::string_view picture_name, std::string_view parameter_name,
                  const Strips& strips, const Parameters& parameters) {
  int result = 0;
  RecordFile picture, parameter;
  keep(result, picture.create(picture_name));
  keep(result, parameter.create(parameter_name));
  for (const auto& strip : strips) keep(result, write_strip(picture, strip));
  keep(result, parameter.write(encode_parameters(parameters)));
  keep(result, picture.close());
  keep(result, parameter.close());
  return result;
}

// Runs through all its steps like write_picture. parameters_read reports the parameter record on
// its own, so a caller can still use the window when the picture failed.
int read_picture(std::string_view picture_name, std::string_view parameter_name,
                 Strips& strips, Parameters& parameters, bool& parameters_read) {
  int result = 0;
  RecordFile picture, parameter;
  keep(result, picture.open(picture_name));
  keep(result, parameter.open(parameter_name));
  for (auto& strip : strips) {
    strip.resize(kPictureRecordBytes);
    keep(result, picture.read(strip));
  }
  std::array<uint8_t, kParameterBytes> record{};
  // Held apart from result, which may already carry a code from the picture file.
  int step = parameter.read(record);
  keep(result, step);
  parameters_read = step == 0;
  // On a failed read the caller's parameters keep their old values.
  if (parameters_read) parameters = decode_parameters(record);
  keep(result, picture.close());
  keep(result, parameter.close());
  return result;
}

namespace {

// Open, read the records in order, close; the first failing step ends the reading.
int read_all_or_stop(std::string_view name, std::span<const std::span<uint8_t>> records) {
  RecordFile f;
  if (int r = f.open(name)) return r;
  for (std::span<uint8_t> record : records)
    if (int r = f.read(record)) return r;
  return f.close();
}

}  // namespace

// The records are spans into the strips themselves, so each strip is resized before its span is
// taken; a later resize could move the data. After a failure the strips may be partly filled.
int read_picture_records(std::string_view picture_name, Strips& strips) {
  std::array<std::span<uint8_t>, kPictureRecords> records;
  for (int k = 0; k < kPictureRecords; ++k) {
    strips[k].resize(kPictureRecordBytes);
    records[k] = strips[k];
  }
  return read_all_or_stop(picture_name, records);
}

int read_parameter_record(std::string_view parameter_name, Parameters& parameters) {
  std::array<uint8_t, kParameterBytes> record{};
  std::span<uint8_t> records[] = {record};
  const int r = read_all_or_stop(parameter_name, records);
  // The parameters change only if open, read and close all succeeded.
  if (r == 0) parameters = decode_parameters(record);
  return r;
}

int read_palette_record(std::string_view name, gfx::Palette& palette) {
  uint8_t bytes[kPaletteBytes];
  // The buffer starts as the palette's own bytes because it is copied back even after an error:
  // whatever was not read keeps its former value.
  std::memcpy(bytes, &palette, kPaletteBytes);
  std::span<uint8_t> record(bytes);
  int r = read_all_or_stop(name, std::span<const std::span<uint8_t>>(&record, 1));
  std::memcpy(&palette, bytes, kPaletteBytes);
  return r;
}

// The file holds the palette's bytes as they lie in memory, so a change to the layout of
// gfx::Palette changes the file format.
int write_palette(std::string_view name, const gfx::Palette& palette) {
  uint8_t bytes[kPaletteBytes];
  std::memcpy(bytes, &palette, kPaletteBytes);
  int result = 0;
  RecordFile f;
  keep(result, f.create(name));
  keep(result, f.write(bytes));
  keep(result, f.close());
  return result;
}

int read_palette(std::string_view name, gfx::Palette& palette) {
  uint8_t bytes[kPaletteBytes];
  std::memcpy(bytes, &palette, kPaletteBytes);
  int result = 0;
  RecordFile f;
  keep(result, f.open(name));
  keep(result, f.read(bytes));
  // A short read leaves the rest of the buffer as it was: the palette's own bytes.
  std::memcpy(&palette, bytes, kPaletteBytes);
  keep(result, f.close());
  return result;
}

// Reads straight into the caller's icons, so a failure partway can leave the earlier ones already
// replaced.
int read_icon_file(std::string_view path, Icons& icons) {
  std::array<std::span<uint8_t>, kIconRecords> records;
  for (int k = 0; k < kIconRecords; ++k) records[k] = icons[k];
  return read_all_or_stop(path, records);
}

int write_icon_file(std::string_view path, const Icons& icons) {
  int result = 0;
  RecordFile f;
  keep(result, f.create(path));
  for (const auto& icon : icons) keep(result, f.write(icon));
  keep(result, f.close());
  return result;
}

namespace {

std::string program_folder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink adds no terminating zero, so the length has to come from its return value.
  std::string path(buf, std::size_t(n));
  std::size_t slash = path.rfind('/');
  // The slash stays on, so a file name can be appended directly: "/opt/k/bin/koldar" gives
  // "/opt/k/bin/".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Tries the bare file name, then the program's folder, then the data folder.
int read_program_icon_file(Icons& icons, std::vector<std::string>* searched) {
  std::vector<std::string> paths = {kIconFileName};
  int r = read_icon_file(paths.back(), icons);
  const std::string folder = program_folder();
  if (!folder.empty()) {
    // The ".." is resolved in the text alone, without touching the disk: with the default setting,
    // "/opt/k/bin/" leads to "/opt/k/share/koldar/".
    const std::string data_folder =
        std::filesystem::path(folder + KOLDAR_DATA_FROM_PROGRAM "/").lexically_normal();
    for (const std::string& place : {folder, data_folder}) {
      // Only a missing file moves the search on. Success ends it, and so does any other error, so
      // an unreadable icon file is reported rather than passed over for one further along.
      if (r != dos::kFileNotFound) break;
      paths.push_back(place + kIconFileName);
      r = read_icon_file(paths.back(), icons);
      // No data folder at all (a program that was never installed) is one more place
      // without the file.
      if (r == dos::kPathNotFound) r = dos::kFileNotFound;
    }
  }
  // Filled on success too; the last path is then the one that was read.
  if (searched) *searched = std::move(paths);
  return r;
}

// Returns null for a code not listed, 0 included, so callers must check before printing.
const char* io_error_meaning(int code) {
  switch (code) {
    case dos::kFileNotFound: return "FILE NOT FOUND";
    case dos::kPathNotFound: return "PATH NOT FOUND";
    case dos::kTooManyOpenFiles: return "TOO MANY OPEN FILES";
    case dos::kAccessDenied: return "ACCESS DENIED";
    case dos::kInsufficientMemory: return "NOT ENOUGH MEMORY";
    case dos::kWriteFault: return "WRITE FAULT";
    case dos::kReadFault: return "READ FAULT";
    case kShortRead: return "FILE TOO SHORT";
    case kShortWrite: return "DISK FULL";
    case kNotOpen: return "FILE NOT OPEN";
    default: return nullptr;
  }
}

// Never null: the two codes passed on both have a text in io_error_meaning, and the rest share one
// general message.
const char* read_error_meaning(int code) {
  return code == dos::kFileNotFound || code == kShortRead ? io_error_meaning(code) : "CANNOT READ";
}

}  // namespace formats
