// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Console text and keyboard answers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace unbale {

constexpr dos::Handle kNoHandle = -1;
constexpr dos::Handle kConsoleHandle = 1;
constexpr dos::Handle kPrinterHandle = 4;

// Writes bytes to a handle the way the console shows them: on a UTF-8 terminal the
// IBM PC character set appears as the characters it pictures. Other handles, and a
// console that is not a terminal, get the bytes unchanged. Returns the bytes stored.
// A name (of a member or a file) is written with its control bytes made visible when
// the console is a terminal, so that a name cannot move the cursor or rewrite the screen:
// on a UTF-8 terminal as their pictures, on any other as "?". A write to standard output
// that fails ends the program.
// A write to the printer that fails ends the program likewise.
std::size_t write_to(dos::Handle h, std::span<const uint8_t> data, bool name = false);
std::string printer_name();  // the device or file the printer writes to
// A piece of a message line for the handle, shown as write_to shows it: the pieces of a
// line go out in one write when a piece ends the line ("\n"), or before anything else
// is written, a key is read or the program ends, so that a line never reaches its
// reader in parts.
void write_message_piece(dos::Handle h, std::span<const uint8_t> data, bool name);

constexpr int kNoKey = -1;         // standard input has ended: no further answers

// One key, read without echo after the type-ahead is cleared; kNoKey at the end of input.
int read_key();
void install_break_handler();
// Ends the run as the handler would when an ending signal came while small members' files
// were still being made; they are all made first.
void end_if_interrupted();
// The console text of bytes in the IBM PC character set, as UTF-8.
std::string cp437_to_utf8(std::span<const uint8_t> data);
// A name or a comment as UTF-8 text: the bytes below 128 as they are, those above as the
// characters of the IBM PC character set.
std::string cp437_name_to_utf8(std::string_view name);

}  // namespace unbale
