// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter's storage formats, shared with the slideshow:
// - picture file (base name + "." + type letter + "GR"): five records of 22500 bytes,
//   record k the image block of screen rows 70k to 70k + 69 followed by filler;
// - parameter file (base name + "." + type letter + "DT"): 26 bytes, Left, Down, Right
//   and Up as 6-byte reals, then the depth as a signed little-endian word;
// - palette file (base name + ".PAL"): the 17-byte palette record;
// - icon file "KOLDAR.SPR": five records of 1401 bytes, each an image block and filler.
// The operations follow the rule of record_file.h and return the result code.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/record_file.h"
#include "platform/graphics.h"

namespace formats {

constexpr int kPictureRecords = 5;
constexpr int kPictureRecordRows = 70;
// A 640 x 70 image block (22404 bytes) and filler.
constexpr std::size_t kPictureRecordBytes = 22500;
constexpr std::size_t kPictureFileBytes = kPictureRecords * kPictureRecordBytes;  // 112500
constexpr std::size_t kParameterBytes = 26;
constexpr std::size_t kPaletteBytes = 17;
constexpr int kIconRecords = 5;
// A 48 x 49 image block (1180 bytes) and filler.
constexpr std::size_t kIconRecordBytes = 1401;
constexpr int kIconWidth = 48, kIconHeight = 49;
constexpr const char* kIconFileName = "KOLDAR.SPR";

using Strips = std::array<std::vector<uint8_t>, kPictureRecords>;
using Icons = std::array<std::array<uint8_t, kIconRecordBytes>, kIconRecords>;

struct Parameters {
  double left = 0, down = 0, right = 0, up = 0;
  int16_t depth = 0;
};

// The picture on the active page and back: strip k is the image block of screen rows
// 70k to 70k + 69. get_strips makes each strip a record long.
void put_strips(const Strips& strips);
void get_strips(Strips& strips);

// File names from a base name and a type letter (M, K, G or Z).
std::string picture_file_name(std::string_view base, char type_letter);    // "X.MGR"
std::string parameter_file_name(std::string_view base, char type_letter);  // "X.MDT"
std::string palette_file_name(std::string_view base);                      // "X.PAL"

std::array<uint8_t, kParameterBytes> encode_parameters(const Parameters& p);
Parameters decode_parameters(std::span<const uint8_t, kParameterBytes> bytes);

// Creates both files, writes the five strips and the parameter record, closes both.
// Strips shorter than a record are written padded with zero filler.
int write_picture(std::string_view picture_name, std::string_view parameter_name,
                  const Strips& strips, const Parameters& parameters);

// Opens both files, reads five records into the strips (each made a record long) and
// the parameter record, closes both. parameters is changed only when the parameter
// record was read in full, which parameters_read tells.
int read_picture(std::string_view picture_name, std::string_view parameter_name,
                 Strips& strips, Parameters& parameters, bool& parameters_read);

// The picture file alone, as the slideshow reads it: open, five records, close. These
// reads of files the program cannot do without stop at the first failing step, so a
// missing file gives 2 and a short one 100.
int read_picture_records(std::string_view picture_name, Strips& strips);
// The parameter file alone in the same way; parameters is changed only when the record
// was read in full.
int read_parameter_record(std::string_view parameter_name, Parameters& parameters);
int read_palette_record(std::string_view name, gfx::Palette& palette);

// Palette file: create, 17 bytes, close; and open, 17 bytes, close. A short file leaves
// the bytes it held in the first bytes of the palette (size byte first).
int write_palette(std::string_view name, const gfx::Palette& palette);
int read_palette(std::string_view name, gfx::Palette& palette);

// The icon file at a path: open, five records, close, stopping at the first failing
// step (2 when missing, 100 when short).
int read_icon_file(std::string_view path, Icons& icons);
int write_icon_file(std::string_view path, const Icons& icons);
// "KOLDAR.SPR" of the current directory or, when there is none, the one in the folder
// of the running program or, when there is none there either, the one in the installed
// data folder (share/koldar beside the programs' bin folder). searched, when given, receives every path tried, in order;
// the last one gave the result.
int read_program_icon_file(Icons& icons, std::vector<std::string>* searched = nullptr);

// What a result code means, for the programs' reports: "FILE NOT FOUND" (2), "PATH NOT
// FOUND" (3), "ACCESS DENIED" (5), "FILE TOO SHORT" (100), "DISK FULL" (101) and so on;
// nullptr for a code without a name of its own.
const char* io_error_meaning(int code);
// A reading code as the reports of files the programs cannot do without name it: "FILE
// NOT FOUND" (2), "FILE TOO SHORT" (100), otherwise "CANNOT READ".
const char* read_error_meaning(int code);

}  // namespace formats
