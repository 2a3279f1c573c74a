// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The name a member is written under. Names stored by CP/M and DOS archivers may hold
// bytes that a Linux file name cannot take as a plain name in the output folder: "/"
// (CP/M user names such as P/R.SUB), ":" (the user-area prefix of B0:NAME), "\", the
// wildcards "*" and "?", control bytes; or they are ".", ".." or empty.
#pragma once
#include <string>
#include <string_view>

namespace unbale {

// The stored name with each of those bytes turned into "_", and "_" for ".", ".." and
// an empty name: always one plain file name, never a path. A name that needs no change
// comes back as it is.
std::string safe_member_name(std::string_view stored_name);

}  // namespace unbale
