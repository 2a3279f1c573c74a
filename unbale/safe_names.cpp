// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Safe file names for members.
#include "unbale/safe_names.h"

namespace unbale {
namespace {

bool unsafe_byte(unsigned char c) {
  return c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c < 0x20 || c == 0x7F;
}

}  // namespace

std::string safe_member_name(std::string_view stored_name) {
  if (stored_name.empty() || stored_name == "." || stored_name == "..") return "_";
  std::string name(stored_name);
  for (char& c : name)
    if (unsafe_byte(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace unbale
