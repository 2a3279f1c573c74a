// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Where a member's decoded bytes go, chosen once per member by the driver: a file, the
// console (page by page or not), the printer, nothing (test mode) or memory. Each output
// is a write function with the state it needs in one record; the disk-call scan looks at
// the bytes on their way to any of them.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "unbale/console.h"

namespace unbale {

struct MemberOutput {
  void (*write)(MemberOutput& out, std::span<const uint8_t> bytes) = nullptr;
  std::string path;               // the path messages name
  dos::Handle handle = kNoHandle;
  bool file_open = false;         // a created file (or the null device) is open
  bool scan_disk_calls = false;
  uint8_t disk_call_flags = 0;    // bit 0: interrupt 13h seen; bit 1: interrupt 26h
  uint8_t last_byte = 0;          // the last byte delivered, for a call split between blocks
  int page_column = 0;            // paged display: column of the next character
  int page_line = 0;              // paged display: lines shown since the last prompt
  bool skip_display = false;      // paged display: Esc was pressed
  std::vector<uint8_t>* memory = nullptr;
};

// The outputs' write functions.
void write_file(MemberOutput& out, std::span<const uint8_t> bytes);    // a full disk ends the program
void write_device(MemberOutput& out, std::span<const uint8_t> bytes);  // the console or the printer
void write_paged(MemberOutput& out, std::span<const uint8_t> bytes);   // the console, a screen at a time
void write_nothing(MemberOutput& out, std::span<const uint8_t> bytes);
void write_memory(MemberOutput& out, std::span<const uint8_t> bytes);

// Hands a block of a member's bytes to its output, through the disk-call scan when that
// is asked for.
void deliver(MemberOutput& out, std::span<const uint8_t> bytes);
// Flags "int 13h" (BIOS disk) and "int 26h" (absolute disk write) in data.
uint8_t disk_calls_in(const uint8_t* data, std::size_t length);
// The file being written never takes its name: a file of that name stays as it was.
void discard_output_file(MemberOutput& out);

}  // namespace unbale
