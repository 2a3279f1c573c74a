// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The member outputs: a file, the console and the printer, the paged console display,
// nothing, and memory; and the disk-call scan on the way to them.
#include "unbale/outputs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "unbale/exit_codes.h"
#include "unbale/messages.h"

namespace unbale {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kEndOfText = 0x1A;  // CP/M and DOS end of a text file: never shown
constexpr int kScreenColumns = 80;
constexpr int kScreenLines = 24;  // lines of a page; the 25th holds the prompt

// The disk-call flag (bit 0 or 1) of an instruction 0xCD at k, 0 for none; the common
// harmless forms are 0xCD 0x13 0x80 0x6A and a byte of 0x60 to 0x6F behind the number.
uint8_t disk_call_at(const uint8_t* data, std::size_t length, std::size_t k) {
  const std::size_t behind = length - 1 - k;
  const uint8_t number = data[k + 1];
  int bit = -1;
  if (number == 0x13) {
    if (!(behind >= 3 && data[k + 2] == 0x80 && data[k + 3] == 0x6A)) bit = 0;
  } else if (number == 0x26) {
    bit = 1;
  }
  if (bit >= 0 && !(behind >= 2 && data[k + 2] >= 0x60 && data[k + 2] <= 0x6F)) return uint8_t(1 << bit);
  return 0;
}

}  // namespace

uint8_t disk_calls_in(const uint8_t* data, std::size_t length) {
  uint8_t flags = 0;
  std::size_t i = 0;
  while (i + 1 < length) {
    const void* hit = std::memchr(data + i, 0xCD, length - 1 - i);
    if (hit == nullptr) break;
    const std::size_t k = std::size_t(static_cast<const uint8_t*>(hit) - data);
    flags |= disk_call_at(data, length, k);
    i = k + 1;
  }
  return flags;
}

void deliver(MemberOutput& out, std::span<const uint8_t> bytes) {
  if (out.scan_disk_calls) {
    // An instruction may begin with the last byte of the previous block; what lies
    // behind it is looked at as far as this block reaches.
    uint8_t seam[4] = {out.last_byte, 0, 0, 0};
    const std::size_t k = std::min<std::size_t>(bytes.size(), 3);
    std::memcpy(seam + 1, bytes.data(), k);
    if (seam[0] == 0xCD) out.disk_call_flags |= disk_call_at(seam, k + 1, 0);
    out.disk_call_flags |= disk_calls_in(bytes.data(), bytes.size());
  }
  out.last_byte = bytes.back();
  out.write(out, bytes);
}

void write_file(MemberOutput& out, std::span<const uint8_t> bytes) {
  if (write_to(out.handle, bytes) < bytes.size()) {
    discard_output_file(out);
    fatal_error(kExitWriteFailed, "Disk full file: ", out.path);
  }
}

void write_device(MemberOutput& out, std::span<const uint8_t> bytes) { write_to(out.handle, bytes); }

void write_nothing(MemberOutput&, std::span<const uint8_t>) {}

void write_memory(MemberOutput& out, std::span<const uint8_t> bytes) {
  out.memory->insert(out.memory->end(), bytes.begin(), bytes.end());
}

void write_paged(MemberOutput& out, std::span<const uint8_t> bytes) {
  if (out.skip_display) return;
  std::string shown;
  auto show = [&] {
    write_to(kConsoleHandle, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(shown.data()), shown.size()));
    shown.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    if (b == kEndOfText) continue;
    shown += char(b);
    if (b == '\r') {
      out.page_column = 0;
    } else if (b == '\n') {
      ++out.page_line;
    } else if (++out.page_column == kScreenColumns) {
      out.page_column = 0;
      ++out.page_line;
    }
    if (out.page_line < kScreenLines) continue;
    show();
    write_message("\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file");
    int key;
    do key = read_key();
    while (key != '\r' && key != kEsc && key != ' ' && key != kNoKey);
    write_message("\r" + std::string(64, ' ') + "\r");
    if (key == kEsc || key == kNoKey) {
      out.skip_display = true;
      return;
    }
    out.page_column = 0;
    out.page_line = key == ' ' ? 0 : kScreenLines - 1;
  }
  show();
}

void discard_output_file(MemberOutput& out) {
  if (!out.file_open) return;
  dos::discard(out.handle);
  out.file_open = false;
}

}  // namespace unbale
