// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Files of fixed-size records, and the result code of a file operation made of several
// steps. Every step of such an operation is carried out even after one has failed; a
// step that fails records its code, replacing a code recorded before, so the result is
// the code of the last failing step (0 when none failed). The codes are DOS error codes
// for create, open and close, and these three of the painter's own:
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos.h"

namespace formats {

constexpr int kShortRead = 100;   // a read delivered fewer bytes than a whole record
constexpr int kShortWrite = 101;  // a write stored fewer bytes than a whole record
constexpr int kNotOpen = 103;     // read, write or close of a file whose create/open failed

// Keeps the code of a failing step: keep(result, file.write(...)).
inline void keep(int& result, int step) {
  if (step != 0) result = step;
}

// A handle and whether it is open. Each call is one step and returns its code. The file
// is closed when the object goes, should an operation leave it open.
// A created file whose write fell short (a full disk) or failed is dropped at its close:
// the file of that name stays as it was, and a new name is left without a file.
struct RecordFile {
  dos::Handle handle = -1;
  bool is_open = false;
  bool write_failed = false;

  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  int create(std::string_view name);  // replaces an existing file of that name
  int open(std::string_view name);    // for reading
  // Bytes that were read before a short read stay in the record.
  int read(std::span<uint8_t> record);
  int write(std::span<const uint8_t> record);
  int close();
};

}  // namespace formats
