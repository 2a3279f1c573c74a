// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The page display (the browser build): the visual page drawn on the page's canvas
// "#screen" in the hardware palette, keys and the mouse from the page's events through
// the key mapping that the window uses (display.cpp).
//
// The program runs on the page's own thread and polls, as it does in the window. The
// browser shows what was drawn and hands over events only while the program gives it
// control back: built with ASYNCIFY, a call below unwinds the program's stack, lets the
// page run, and rewinds it when the page wakes it. A working program gives control back
// at most every 16 ms, for a frame (so a long pass shows its rows and can be stopped by a
// key). A program that polls without anything happening (a long run of quiet polls) is
// taken to be waiting: each further quiet poll sleeps until the next event of the page,
// so that a waiting painter costs next to nothing. Only while a mouse button counts as
// down does it wake every 50 ms as well: time alone then changes what the program reads
// (a held button, the end of a click's shortest press).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/graphics.h"

// --- the page's side, in JavaScript ---

// Draws the 640 x 350 RGBA pixels at `rgba` on the canvas. The canvas holds the screen's
// pixels; the page's style scales it to 4:3 without smoothing.
EM_JS(void, web_present, (const uint8_t* rgba, int width, int height), {
  var canvas = document.getElementById("screen");
  if (!canvas) return;
  if (!Module.screenImage) {
    canvas.width = width;
    canvas.height = height;
    Module.screenContext = canvas.getContext("2d");
    Module.screenImage = Module.screenContext.createImageData(width, height);
  }
  // A copy: the program's memory may be shared with worker threads, which an image
  // cannot be made from.
  Module.screenImage.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
  Module.screenContext.putImageData(Module.screenImage, 0, 0);
});

// Gives the page control until `wake_on_event` and an event of the page, or until `ms`
// milliseconds have passed (no time limit when ms < 0). With ms 0 and no event wake it
// returns at the page's next turn, without a timer's delay.
EM_JS(void, web_sleep, (int ms, int wake_on_event), {
  Asyncify.handleSleep(function(wakeUp) {
    var done = false;
    var timer = 0;
    var wake = function() {
      if (done) return;
      done = true;
      if (timer) clearTimeout(timer);
      Module.wakeProgram = null;
      wakeUp();
    };
    if (wake_on_event) Module.wakeProgram = function() { Promise.resolve().then(wake); };
    if (ms == 0 && !wake_on_event) {
      if (!Module.turnChannel) Module.turnChannel = new MessageChannel();
      Module.turnChannel.port1.onmessage = wake;
      Module.turnChannel.port2.postMessage(0);
    } else if (ms >= 0) {
      timer = setTimeout(wake, ms);
    }
  });
});

// An event reached the program: a program asleep until the next event wakes up (after
// the event's own handler has returned).
EM_JS(void, web_wake, (), {
  if (Module.wakeProgram) Module.wakeProgram();
});

EM_JS(void, web_show_pointer, (int shown), {
  var canvas = document.getElementById("screen");
  if (canvas) canvas.style.cursor = shown ? "default" : "none";
});

// The program left the graphics screen (text mode) or ended: the page says so.
EM_JS(void, web_screen_state, (int on), {
  if (Module.onScreenState) Module.onScreenState(!!on);
});

// The program waits for the user: the page's moment to store the folder.
EM_JS(void, web_waiting, (), {
  if (Module.onProgramWaiting) Module.onProgramWaiting();
});

namespace display::shown {

namespace {

constexpr double kFrameMs = 16;  // longest time of work between two turns of the page
// Quiet polls in a row before the program counts as waiting. The window tells a bare
// polling loop from a pass by the time between polls; the page's clock is too coarse for
// that (5 to 100 microseconds), so the page counts more polls than any pass makes (one a
// row, 350 at most), which a bare loop makes in well under a millisecond.
constexpr int kQuietPolls = 4096;
constexpr int kHeldWaitMs = 50;  // longest sleep of one quiet poll while a button is down

struct Screen {
  bool started = false;     // events are listened to
  bool on_view = false;     // the graphics screen is on the page
  uint64_t text_mark = 0;   // ChangeCount when the graphics display was left (or at start)
  uint64_t shown_change = ~uint64_t(0);
  double last_turn = 0;     // when the page last had control
};

struct Polls {
  uint64_t last_change = ~uint64_t(0);
  int quiet = 0;
  bool input_arrived = false;   // an event since the previous poll
  bool waiting_told = false;    // the page was told of this wait
};

Screen screen;
Polls polls;

uint64_t now_ms() { return uint64_t(emscripten_get_now()); }

void present() {
  static uint8_t rgba[gfx::kWidth * gfx::kHeight * 4];
  uint8_t codes[16];
  gfx::HardwarePalette(codes);
  uint32_t colour[16];
  for (int i = 0; i < 16; ++i) colour[i] = gfx::EgaToRgb(codes[i]);
  const uint8_t* pixels = gfx::PagePixels(gfx::VisualPage());
  for (int i = 0; i < gfx::kWidth * gfx::kHeight; ++i) {
    const uint32_t c = colour[pixels[i] & 15];
    rgba[4 * i] = uint8_t(c >> 16);
    rgba[4 * i + 1] = uint8_t(c >> 8);
    rgba[4 * i + 2] = uint8_t(c);
    rgba[4 * i + 3] = 255;
  }
  web_present(rgba, gfx::kWidth, gfx::kHeight);
  screen.shown_change = gfx::ChangeCount();
}

// The graphics screen appears on the page once the program draws (or must read a key).
bool ensure_on_view(bool needed) {
  if (screen.on_view) return true;
  if (!needed && gfx::ChangeCount() == screen.text_mark) return false;
  screen.on_view = true;
  web_screen_state(1);
  web_show_pointer(pointer().level >= 0);
  present();
  return true;
}

void present_if_changed() {
  if (screen.on_view && gfx::ChangeCount() != screen.shown_change) present();
}

// Gives the page a turn: what was drawn is shown and the waiting events come in.
void page_turn(int ms, bool wake_on_event) {
  present_if_changed();
  web_sleep(ms, wake_on_event);
  screen.last_turn = emscripten_get_now();
}

void arrived() {
  polls.input_arrived = true;
  polls.waiting_told = false;
  web_wake();
}

void push_bytes(const std::string& bytes) {
  for (char c : bytes) push_key(uint8_t(c));
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void*) {
  // Keys held with the system's own modifier stay the browser's (reload, copy, ...).
  if (e->metaKey) return EM_FALSE;
  const std::string_view key = e->key;
  const std::string_view code = e->code;
  KeyPress press;
  press.name = key;
  if (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9')
    press.keypad = code[6];
  else if (code == "NumpadDecimal")
    press.keypad = '.';
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    press.letter = char(code[3] - 'A' + 'a');
  press.ctrl = e->ctrlKey;
  press.alt = e->altKey;
  std::string bytes = pressed_key_bytes(press, &NamedKey::page);
  // A key that types one character (the page's key value is that character) gives it.
  if (bytes.empty() && !e->ctrlKey && !e->altKey && key.size() == 1 &&
      typed_character(static_cast<unsigned char>(key[0])))
    bytes = std::string(key);
  if (bytes.empty()) return EM_FALSE;
  push_bytes(bytes);
  arrived();
  return EM_TRUE;
}

// The canvas is scaled by the page: its pixels are found from the element's size.
void to_screen(const EmscriptenMouseEvent* e) {
  double w = 0, h = 0;
  if (emscripten_get_element_css_size("#screen", &w, &h) != EMSCRIPTEN_RESULT_SUCCESS || w <= 0 ||
      h <= 0)
    return;
  Pointer& p = pointer();
  p.x = std::clamp(int(double(e->targetX) * gfx::kWidth / w), 0, gfx::kWidth - 1);
  p.y = std::clamp(int(double(e->targetY) * gfx::kHeight / h), 0, gfx::kHeight - 1);
}

int button_index(unsigned short b) { return b == 0 ? 0 : b == 2 ? 1 : b == 1 ? 2 : -1; }

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void*) {
  to_screen(e);
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN || type == EMSCRIPTEN_EVENT_MOUSEUP) {
    button_event(button_index(e->button), type == EMSCRIPTEN_EVENT_MOUSEDOWN, now_ms());
  }
  arrived();
  // The right button must not open the page's menu over the screen.
  return type != EMSCRIPTEN_EVENT_MOUSEMOVE;
}

// A button let go outside the canvas never reports its release there.
EM_BOOL on_leave(int, const EmscriptenMouseEvent*, void*) {
  release_buttons();
  arrived();
  return EM_FALSE;
}

EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void*) {
  release_buttons();
  return EM_FALSE;
}

void listen() {
  if (screen.started) return;
  screen.started = true;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, on_key_down);
  emscripten_set_mousedown_callback("#screen", nullptr, EM_TRUE, on_mouse);
  emscripten_set_mouseup_callback("#screen", nullptr, EM_TRUE, on_mouse);
  emscripten_set_mousemove_callback("#screen", nullptr, EM_TRUE, on_mouse);
  emscripten_set_mouseleave_callback("#screen", nullptr, EM_TRUE, on_leave);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_blur);
}

void poll() {
  ensure_on_view(false);
  const double start = emscripten_get_now();
  const uint64_t change = gfx::ChangeCount();
  const bool quiet = !polls.input_arrived && change == polls.last_change && !key_waiting();
  polls.input_arrived = false;
  polls.last_change = change;
  polls.quiet = quiet ? polls.quiet + 1 : 0;
  if (polls.quiet >= kQuietPolls) {
    if (!polls.waiting_told) {
      polls.waiting_told = true;
      web_waiting();
    }
    page_turn(buttons_down(now_ms()) != 0 ? kHeldWaitMs : -1, true);
    if (polls.input_arrived || key_waiting()) polls.quiet = 0;
  } else if (start - screen.last_turn >= kFrameMs) {
    page_turn(0, false);
  }
}

}  // namespace

void start(const char*) {
  screen.text_mark = gfx::ChangeCount();
  screen.last_turn = emscripten_get_now();
  listen();
}

void shutdown() {
  if (!screen.started) return;
  present_if_changed();
  screen.on_view = false;
  web_screen_state(0);
}

bool key_pressed() {
  poll();
  return key_waiting();
}

uint8_t read_key() {
  ensure_on_view(true);
  while (!key_waiting()) {
    if (!polls.waiting_told) {
      polls.waiting_told = true;
      web_waiting();
    }
    page_turn(-1, true);
  }
  polls.quiet = 0;
  return pop_key();
}

void delay(unsigned milliseconds) {
  ensure_on_view(false);
  const double end = emscripten_get_now() + milliseconds;
  for (double now = emscripten_get_now(); now < end; now = emscripten_get_now())
    page_turn(int(end - now + 0.999), false);
}

void text_mode() {
  present_if_changed();
  screen.on_view = false;
  screen.text_mark = gfx::ChangeCount();
  screen.shown_change = ~uint64_t(0);
  polls.quiet = 0;
  web_screen_state(0);
}

void pointer_status() {
  poll();
  if (screen.on_view) pointer().buttons = buttons_down(now_ms());
}

// The page shows what was drawn at each of its turns, which the polls give it: the
// program's control must go back to the page for anything to appear.
void show_frame() {}

// The page cannot move the system pointer: the position that the program reads changes,
// until the mouse moves.
void pointer_moved() {}

void pointer_shown() {
  if (screen.on_view) web_show_pointer(pointer().level >= 0);
}

}  // namespace display::shown
