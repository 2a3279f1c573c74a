// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The state both displays share (keyboard buffer, pointer driver), the hand-over of
// each console and pointer call to the display in use, and the console services.
#include "platform/display.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <utility>

#include "platform/console.h"
#include "platform/graphics.h"

namespace display {

namespace {

std::deque<uint8_t> keyboard;
Pointer the_pointer;

constexpr uint64_t kShortestPressMs = 60;
struct Buttons {
  uint16_t held = 0;              // buttons down now
  uint64_t pressed_at[3] = {};    // when each button (left, right, middle) went down
};
Buttons buttons;

}  // namespace

void push_key(uint8_t c) { keyboard.push_back(c); }
void push_extended(uint8_t scan) {
  keyboard.push_back(0);
  keyboard.push_back(scan);
}
bool key_waiting() { return !keyboard.empty(); }
std::size_t keys_waiting() { return keyboard.size(); }
uint8_t pop_key() {
  const uint8_t c = keyboard.front();
  keyboard.pop_front();
  return c;
}
void clear_keys() { keyboard.clear(); }

Pointer& pointer() { return the_pointer; }

void button_event(int button, bool down, uint64_t now_ms) {
  if (button < 0 || button > 2) return;
  if (down) {
    buttons.held |= uint16_t(1 << button);
    buttons.pressed_at[button] = now_ms;
  } else {
    buttons.held &= uint16_t(~(1 << button));
  }
}

void release_buttons() { buttons.held = 0; }

uint16_t buttons_down(uint64_t now_ms) {
  uint16_t down = buttons.held;
  for (int i = 0; i < 3; ++i)
    if (buttons.pressed_at[i] != 0 && now_ms - buttons.pressed_at[i] < kShortestPressMs)
      down |= uint16_t(1 << i);
  return down;
}

namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::string bytes_of(const NamedKey& k) {
  if (k.extended) return std::string{'\0', static_cast<char>(k.code)};
  return std::string(1, static_cast<char>(k.code));
}

}  // namespace

std::span<const NamedKey> named_keys() {
  static constexpr NamedKey kKeys[] = {
      {"Enter", "Return", "Enter", 13, false},
      {"", "Keypad Enter", "", 13, false},
      {"Esc", "Escape", "Escape", 27, false},
      {"Backspace", "Backspace", "Backspace", 8, false},
      {"Tab", "Tab", "Tab", 9, false},
      {"Space", "", "", 32, false},
      {"Up", "Up", "ArrowUp", 72, true},
      {"Down", "Down", "ArrowDown", 80, true},
      {"Left", "Left", "ArrowLeft", 75, true},
      {"Right", "Right", "ArrowRight", 77, true},
      {"Home", "Home", "Home", 71, true},
      {"End", "End", "End", 79, true},
      {"PgUp", "PageUp", "PageUp", 73, true},
      {"PgDn", "PageDown", "PageDown", 81, true},
      {"Ins", "Insert", "Insert", 82, true},
      {"Del", "Delete", "Delete", 83, true},
      {"F1", "F1", "F1", 59, true},
      {"F2", "F2", "F2", 60, true},
      {"F3", "F3", "F3", 61, true},
      {"F4", "F4", "F4", 62, true},
      {"F5", "F5", "F5", 63, true},
      {"F6", "F6", "F6", 64, true},
      {"F7", "F7", "F7", 65, true},
      {"F8", "F8", "F8", 66, true},
      {"F9", "F9", "F9", 67, true},
      {"F10", "F10", "F10", 68, true},
  };
  return kKeys;
}

std::string key_bytes(std::string_view name) {
  if (name.size() == 1) {
    const auto c = static_cast<unsigned char>(name[0]);
    return (c > ' ' && c < 127) ? std::string(name) : std::string();
  }
  for (const NamedKey& k : named_keys())
    if (!k.name.empty() && same_name(k.name, name)) return bytes_of(k);
  return {};
}

std::string pressed_key_bytes(const KeyPress& press, std::string_view NamedKey::*naming) {
  // The keypad's digits and point give their characters whatever the Num Lock state.
  if (press.keypad != 0) return std::string(1, press.keypad);
  if (!press.name.empty())
    for (const NamedKey& k : named_keys())
      if (k.*naming == press.name) return bytes_of(k);
  // Ctrl with a letter gives its control character, as on the PC.
  if (press.ctrl && !press.alt && press.letter >= 'a' && press.letter <= 'z')
    return std::string(1, static_cast<char>(1 + (press.letter - 'a')));
  return {};
}

bool typed_character(uint32_t c) { return c >= ' ' && c < 127; }

std::vector<uint8_t> visual_rgb() {
  uint8_t codes[16];
  gfx::HardwarePalette(codes);
  uint32_t rgb[16];
  for (int i = 0; i < 16; ++i) rgb[i] = gfx::EgaToRgb(codes[i]);
  const uint8_t* pixels = gfx::PagePixels(gfx::VisualPage());
  std::vector<uint8_t> out(std::size_t(gfx::kWidth) * gfx::kHeight * 3);
  for (std::size_t i = 0; i < std::size_t(gfx::kWidth) * gfx::kHeight; ++i) {
    const uint32_t c = rgb[pixels[i] & 15];
    out[3 * i] = uint8_t(c >> 16);
    out[3 * i + 1] = uint8_t(c >> 8);
    out[3 * i + 2] = uint8_t(c);
  }
  return out;
}

namespace {

// Each display's calls. The script player has a virtual clock (a pause takes no time), no
// text mode or pointer of its own to show and nothing to put on view but its screenshots;
// the screen a person sees has a call for each.
struct Calls {
  int (*finish)(int status);
  void (*shutdown)();
  bool (*key_pressed)();
  uint8_t (*read_key)();
  void (*delay)(unsigned milliseconds);
  void (*text_mode)();
  void (*show_frame)();
  void (*pointer_status)();
  void (*pointer_moved)();
  void (*pointer_shown)();
};

void nothing() {}
void no_pause(unsigned) {}
int same_status(int status) { return status; }

constexpr Calls kScriptCalls = {
    .finish = script::finish,
    .shutdown = nothing,
    .key_pressed = script::key_pressed,
    .read_key = script::read_key,
    .delay = no_pause,
    .text_mode = nothing,
    .show_frame = nothing,
    .pointer_status = script::pointer_status,
    .pointer_moved = nothing,
    .pointer_shown = nothing,
};
constexpr Calls kShownCalls = {
    .finish = same_status,
    .shutdown = shown::shutdown,
    .key_pressed = shown::key_pressed,
    .read_key = shown::read_key,
    .delay = shown::delay,
    .text_mode = shown::text_mode,
    .show_frame = shown::show_frame,
    .pointer_status = shown::pointer_status,
    .pointer_moved = shown::pointer_moved,
    .pointer_shown = shown::pointer_shown,
};

const Calls* in_use = &kScriptCalls;

}  // namespace

void start_window(const char* program_name) {
  in_use = &kShownCalls;
  shown::start(program_name);
}

void start_script(Script s, const char* program_name) {
  in_use = &kScriptCalls;
  script::start(std::move(s), program_name);
}

int finish(int status) { return in_use->finish(status); }
void shutdown() { in_use->shutdown(); }
bool key_pressed() { return in_use->key_pressed(); }
uint8_t read_key() { return in_use->read_key(); }
void delay(unsigned milliseconds) { in_use->delay(milliseconds); }
void text_mode() { in_use->text_mode(); }
void show_frame() { in_use->show_frame(); }
void pointer_status() { in_use->pointer_status(); }
void pointer_moved() { in_use->pointer_moved(); }
void pointer_shown() { in_use->pointer_shown(); }

}  // namespace display

namespace crt {

bool KeyPressed() { return display::key_pressed(); }

uint8_t ReadKey() { return display::read_key(); }

void Delay(unsigned milliseconds) { display::delay(milliseconds); }

// Only mode 3 exists here; the graphics display is left whatever the number.
void TextMode(int) { display::text_mode(); }

void ShowFrame() { display::show_frame(); }

}  // namespace crt
