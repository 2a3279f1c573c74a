// The table of member methods.
#include "unbale/methods.h"

#include "unbale/decoders.h"

namespace unbale {
namespace {

// Where a member's bytes begin in the output block. The byte before that place carries
// the last byte of the previously flushed block. Methods 8 and 9 assemble a string from
// its last byte to its first in the first 8,192 bytes of the block, their reversal area,
// so their bytes begin behind it; the byte at 8,192 is left unused as the byte at 0 is
// for the other methods.
constexpr uint32_t kStart = 2;
constexpr uint32_t kStartBehindReversal = 8194;

constexpr Method kUnknown{"Unknown ", nullptr, nullptr, nullptr, kStart};

constexpr Method kMethods[12] = {
    kUnknown,  // 0 is the end mark, never a member
    {" Stored ", " Extracting: ", copy_stored, copy_stored_reference, kStart},  // held as 2
    {" Stored ", " Extracting: ", copy_stored, copy_stored_reference, kStart},
    {" Packed ", " un-Packing: ", copy_packed, copy_packed_reference, kStart},
    {"Squeezed", "unSqueezing: ", unsqueeze, unsqueeze_reference, kStart},
    {"crunched", "uncrunching: ", [] { return uncrunch_hashed(false); },
     [] { return uncrunch_hashed_reference(false); }, kStart},
    {"crunched", "uncrunching: ", [] { return uncrunch_hashed(true); },
     [] { return uncrunch_hashed_reference(true); }, kStart},
    kUnknown,
    {"Crunched", "unCrunching: ", [] { return uncrunch_dynamic(12); },
     [] { return uncrunch_dynamic_reference(12); }, kStartBehindReversal},
    {"Squashed", "unSquashing: ", [] { return uncrunch_dynamic(13); },
     [] { return uncrunch_dynamic_reference(13); }, kStartBehindReversal},
    kUnknown,
    kUnknown,
};

}  // namespace

const Method& method_info(int method) {
  return method >= 0 && method < 12 ? kMethods[method] : kUnknown;
}

}  // namespace unbale
