// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The inventory of --json: one JSON object per archive on a line of its own (JSON Lines)
// on the standard output.
#pragma once
#include <string>
#include <vector>

#include "unbale/collection.h"

namespace unbale {

// The object of one archive as one line of text, without its line end.
std::string inventory_line(const ArchiveRecord& record, const std::vector<MemberRecord>& members);
// Writes it to the standard output with its line end.
void write_inventory_line(const ArchiveRecord& record, const std::vector<MemberRecord>& members);

// The SHA-256 of a file in lower-case hexadecimal; empty when the file cannot be read.
std::string file_sha256(const std::string& path);
// A DOS date and time in ISO 8601 form, "1989-07-14T13:37:42"; empty for the date 0.
std::string iso_date_time(uint16_t date, uint16_t time);

}  // namespace unbale
