// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "formats/record_file.h"

namespace formats {

// Carries out single steps on a DOS handle and reports a transfer shorter than the record as a
// code of its own. create and open set is_open, without which read, write and close give 103; a
// failed write sets write_failed, which turns close into a discard.
RecordFile::~RecordFile() {
  if (is_open) close();
}

int RecordFile::create(std::string_view name) {
  if (is_open) close();
  write_failed = false;
  int r = dos::create(name, handle);
  is_open = r == 0;
  return r;
}

int RecordFile::open(std::string_view name) {
  if (is_open) close();
  write_failed = false;
  int r = dos::open(name, dos::kRead, handle);
  is_open = r == 0;
  return r;
}

int RecordFile::read(std::span<uint8_t> record) {
  if (!is_open) return kNotOpen;
  std::size_t got = 0;
  int r = dos::read(handle, record, got);
  if (r != 0) return r;
  return got < record.size() ? kShortRead : 0;
}

int RecordFile::write(std::span<const uint8_t> record) {
  if (!is_open) return kNotOpen;
  std::size_t put = 0;
  int r = dos::write(handle, record, put);
  if (r == 0 && put < record.size()) r = kShortWrite;
  if (r != 0) write_failed = true;
  return r;
}

int RecordFile::close() {
  if (!is_open) return kNotOpen;
  // Cleared before the handle is given up, so the destructor does not close it again.
  is_open = false;
  return write_failed ? dos::discard(handle) : dos::close(handle);
}

}  // namespace formats
