// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/animation_gif.h"

#include <gif_lib.h>

#include <vector>

namespace painter {

namespace {

// giflib hands over its bytes a sub-block at a time; they reach the sink in pieces of
// this size.
constexpr std::size_t kSinkPiece = std::size_t(1) << 16;

// The application extension that makes viewers repeat an animation: "NETSCAPE2.0" and a
// sub-block of 1 and the loop count as a little-endian word.
constexpr char kLoopApplication[] = "NETSCAPE2.0";
constexpr int kLoopSubBlock = 1;

}  // namespace

// The address of this object goes to giflib as its user data, so it must stay put while the file
// is open; the heap allocation behind AnimationGif's pointer ensures that.
struct AnimationGif::State {
  Sink sink;
  GifFileType* gif = nullptr;
  std::vector<uint8_t> pending;
  std::vector<GifPixelType> row;
  int width = 0, height = 0;
  int rows_left = 0;   // of the frame begun
  int sink_code = 0;   // the sink's failure
  int gif_code = 0;    // giflib's failure
  bool failed = false;

  // After a failure the sink is not called again, and the waiting bytes are dropped.
  bool flush() {
    if (!failed && !pending.empty()) {
      if ((sink_code = sink(pending)) != 0) failed = true;
    }
    pending.clear();
    return !failed;
  }

  // Returning 0 instead of n tells giflib that the write failed, so a sink error comes back
  // through its own calls.
  static int output(GifFileType* gif, const GifByteType* bytes, int n) {
    State& s = *static_cast<State*>(gif->UserData);
    if (s.failed) return 0;
    s.pending.insert(s.pending.end(), bytes, bytes + n);
    if (s.pending.size() >= kSinkPiece && !s.flush()) return 0;
    return n;
  }

  // Tests the flag and not just the result, so a sink failure counts even where giflib reported
  // success.
  bool check(int result) {
    if (result == GIF_ERROR) {
      failed = true;
      if (gif) gif_code = gif->Error;
    }
    return !failed;
  }

  // Closing still writes through output(), so bytes may be left in pending afterwards. The cleared
  // pointer makes a second call, as from the destructor after finish(), do nothing.
  void close() {
    if (!gif) return;
    int code = 0;
    if (EGifCloseFile(gif, &code) == GIF_ERROR && !failed) {
      failed = true;
      gif_code = code;
    }
    gif = nullptr;
  }
};

AnimationGif::AnimationGif() : state(std::make_unique<State>()) {}

AnimationGif::~AnimationGif() {
  // An abandoned file: giflib's record is freed; what it writes goes nowhere.
  state->failed = true;
  state->close();
}

bool AnimationGif::start(Sink sink, int width, int height, int loops) {
  State& s = *state;
  s.sink = std::move(sink);
  s.width = width;
  s.height = height;
  s.row.resize(static_cast<std::size_t>(width));
  int code = 0;
  s.gif = EGifOpen(&s, State::output, &code);
  if (!s.gif) {
    s.failed = true;
    s.gif_code = code;
    return false;
  }
  // Must come before the screen descriptor, since giflib writes the version stamp together with
  // it.
  EGifSetGifVersion(s.gif, true);
  if (!s.check(EGifPutScreenDesc(s.gif, width, height, 4, 0, nullptr))) return false;
  // Low byte first: 300 loops give the bytes 1, 44, 1 (44 + 1 * 256).
  const GifByteType loop[3] = {kLoopSubBlock, GifByteType(loops & 0xff), GifByteType(loops >> 8 & 0xff)};
  return s.check(EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE)) &&
         s.check(EGifPutExtensionBlock(s.gif, sizeof kLoopApplication - 1, kLoopApplication)) &&
         s.check(EGifPutExtensionBlock(s.gif, sizeof loop, loop)) &&
         s.check(EGifPutExtensionTrailer(s.gif));
}

bool AnimationGif::begin_frame(const std::array<uint32_t, 16>& colours, int delay) {
  State& s = *state;
  if (s.failed || !s.gif) return false;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  // The control block applies to the image that follows it, so it goes out before the image
  // descriptor.
  if (!s.check(EGifPutExtension(s.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension)))
    return false;
  GifColorType table[16];
  for (int i = 0; i < 16; ++i)
    table[i] = {GifByteType(colours[i] >> 16), GifByteType(colours[i] >> 8), GifByteType(colours[i])};
  ColorMapObject* map = GifMakeMapObject(16, table);
  if (!map) {
    s.failed = true;
    s.gif_code = E_GIF_ERR_NOT_ENOUGH_MEM;
    return false;
  }
  const bool ok = s.check(EGifPutImageDesc(s.gif, 0, 0, s.width, s.height, false, map));
  // giflib has made its own copy of the table for the image, so this one is freed whether or not
  // the call succeeded.
  GifFreeMapObject(map);
  s.rows_left = s.height;
  return ok;
}

// A call outside a frame or with too few entries returns false without marking the file as failed.
// Entries beyond the width are ignored, and only the low four bits count: 17 becomes 1.
bool AnimationGif::write_row(std::span<const uint8_t> entries) {
  State& s = *state;
  if (s.failed || s.rows_left <= 0 || entries.size() < s.row.size()) return false;
  for (std::size_t j = 0; j < s.row.size(); ++j) s.row[j] = entries[j] & 15;
  --s.rows_left;
  return s.check(EGifPutLine(s.gif, s.row.data(), s.width));
}

bool AnimationGif::finish() {
  State& s = *state;
  if (s.failed) return false;
  // Close first, then flush: the end of the file reaches pending only during the close.
  s.close();
  return s.flush();
}

int AnimationGif::sink_error() const { return state->sink_code; }

// May also be filled after a sink failure, because giflib then records a write error of its own;
// sink_error() tells the two apart.
std::string AnimationGif::problem() const {
  const char* text = state->gif_code ? GifErrorString(state->gif_code) : nullptr;
  return text ? text : "";
}

}  // namespace painter
