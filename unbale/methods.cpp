// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The table of member methods.
#include "unbale/methods.h"

#include "unbale/decoders.h"

namespace unbale {
namespace {

// Without decoders, so a caller must test decode for null before calling it, as decode_memory
// does. The text still has eight characters, which keeps the listing's columns in line.
constexpr Method kUnknown{"Unknown ", nullptr, nullptr, nullptr, kStart};

// The index is the method number, so the order of the entries matters. Lambdas without captures
// convert to plain function pointers and fix the one argument in which 5 differs from 6, and 8
// from 9. The size is repeated in the range check of method_info.
constexpr Method kMethods[12] = {
    kUnknown,  // 0 is the end mark, never a member
    {" Stored ", " Extracting: ", copy_stored, copy_stored_reference, kStart},  // held as 2
    {" Stored ", " Extracting: ", copy_stored, copy_stored_reference, kStart},
    {" Packed ", " un-Packing: ", copy_packed, copy_packed_reference, kStart},
    {"Squeezed", "unSqueezing: ", unsqueeze, unsqueeze_reference, kStart},
    {"crunched", "uncrunching: ", [](PackedInput& in, RunWriter& out) { return uncrunch_hashed(in, out, false); },
     [](PackedInput& in, RunWriter& out) { return uncrunch_hashed_reference(in, out, false); }, kStart},
    {"crunched", "uncrunching: ", [](PackedInput& in, RunWriter& out) { return uncrunch_hashed(in, out, true); },
     [](PackedInput& in, RunWriter& out) { return uncrunch_hashed_reference(in, out, true); }, kStart},
    kUnknown,
    {"Crunched", "unCrunching: ", [](PackedInput& in, RunWriter& out) { return uncrunch_dynamic(in, out, 12); },
     [](PackedInput& in, RunWriter& out) { return uncrunch_dynamic_reference(in, out, 12); }, kStartBehindReversal},
    {"Squashed", "unSquashing: ", [](PackedInput& in, RunWriter& out) { return uncrunch_dynamic(in, out, 13); },
     [](PackedInput& in, RunWriter& out) { return uncrunch_dynamic_reference(in, out, 13); }, kStartBehindReversal},
    kUnknown,
    kUnknown,
};

}  // namespace

// A number outside the table, such as -1 or 12, gets the same entry as the gaps 0, 7, 10 and 11.
// The reference stays valid throughout the program.
const Method& method_info(int method) {
  return method >= 0 && method < 12 ? kMethods[method] : kUnknown;
}

}  // namespace unbale
