// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The displays behind the console and pointer services: a window (SDL2), or a web page's
// canvas in the browser build, and a headless script player. They share the keyboard
// buffer and the pointer driver's state kept here; display.cpp (the console services) and
// pointer.cpp hand every call to the display in use, whose table of calls is chosen once,
// when the program starts.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace display {

// --- keyboard buffer: characters; an extended key is 0 followed by its scan code ---
void push_key(uint8_t c);
void push_extended(uint8_t scan);
bool key_waiting();
uint8_t pop_key();
std::size_t keys_waiting();
void clear_keys();

// --- the pointer driver's state, in screen pixels ---
struct Pointer {
  int x = 320, y = 175;
  uint16_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  int level = -1;        // the driver's show counter: the pointer is visible at 0
};
Pointer& pointer();

// --- the mouse buttons of the window and the page (times in milliseconds) ---
// A button counts as down for at least 60 ms after it was pressed, so that a quick click,
// pressed and released between two queries, still chooses. button: 0 left, 1 right,
// 2 middle.
void button_event(int button, bool down, uint64_t now_ms);
// Every button up: one let go outside the window or the page never reports it.
void release_buttons();
uint16_t buttons_down(uint64_t now_ms);

// --- scripts ---
struct Step {
  enum Kind { Key, Type, PointerMove, Wait, Screenshot, ExpectPixel } kind;
  int line = 0;            // line number in the script file, from 1
  std::string keys;        // Key, Type: the bytes that go into the keyboard buffer
  std::string file;        // Screenshot
  int x = 0, y = 0;        // PointerMove, ExpectPixel
  int value = 0;           // Wait: N; ExpectPixel: palette entry
  uint16_t buttons = 0;    // PointerMove
};

struct Script {
  std::string name;  // as given on the command line, for messages
  std::vector<Step> steps;
};

// The bytes of one key of the script grammar ("a", "Enter", "F1", ...), or an empty
// string when the name is unknown.
std::string key_bytes(std::string_view name);

// --- the key mapping of the displays ---
// The keys that the console delivers as a code of their own (not typed text), in one
// table for every display: the script grammar's name, the window's name (SDL's key name)
// and the page's name (the browser's KeyboardEvent.key), an empty name where a display
// has no such key.
struct NamedKey {
  std::string_view name, window, page;
  uint8_t code;
  bool extended;  // delivered as 0 and then the code (the scan code)
};
std::span<const NamedKey> named_keys();

// A key going down in the window or the page.
struct KeyPress {
  std::string_view name;  // the key's name in the display's own naming
  char keypad = 0;        // '0' to '9' or '.' for the keypad's digits and point
  char letter = 0;        // 'a' to 'z' for a letter key
  bool ctrl = false, alt = false;
};
// What the key gives the keyboard buffer, naming its name column of named_keys(); empty
// when the key gives nothing or only the text that the display receives apart.
std::string pressed_key_bytes(const KeyPress& press, std::string_view NamedKey::*naming);
// Typed text goes into the keyboard buffer in printable ASCII characters only.
bool typed_character(uint32_t c);

// Reads a script's text. On a line that cannot be read, returns false with a message
// that names the line ("FILE:LINE: ...").
bool parse_script(std::string_view text, Script& script, std::string& error);
// A script file larger than this is refused.
constexpr std::size_t kScriptLimit = std::size_t(64) << 20;
bool load_script(const std::string& path, Script& script, std::string& error);

// A program's calls on the display in use. Until a program starts one, it is the script
// player with an empty script, so that code run outside a program (tests) never opens a
// window or hangs.
void start_window(const char* program_name);
void start_script(Script script, const char* program_name);
// The body of the program has returned its status; gives the program's exit status.
int finish(int status);
void shutdown();  // closes the window; safe to call more than once, also from atexit

bool key_pressed();
uint8_t read_key();
void delay(unsigned milliseconds);
void text_mode();
void show_frame();      // what was drawn goes on view, at the display's pace
void pointer_status();  // function 3: updates pointer() from the display
void pointer_moved();   // function 4 put a new position into pointer()
void pointer_shown();   // functions 0, 1 or 2 changed pointer().level

// Exit statuses of a script run.
constexpr int kScriptFailed = 2;     // unreadable script, failed expect-pixel or screenshot
constexpr int kScriptRanOut = 3;     // the program still waits for input after the last step
constexpr int kScriptNotDone = 4;    // the program ended before the last step ran

// The visual page in the palette in force, 640 x 350 pixels as R, G, B bytes.
std::vector<uint8_t> visual_rgb();

// The per-display halves, which display.cpp gathers into one table of calls for each
// display.
//
// The headless script player (display_script.cpp): its clock is virtual, and nothing is
// shown but by its screenshot steps.
namespace script {
void start(Script s, const char* program_name);
int finish(int status);
bool key_pressed();
uint8_t read_key();
void pointer_status();
}  // namespace script

// The screen that a person sees: the window (display_window.cpp) or, in the browser build,
// the page's canvas (display_web.cpp). Each build has one of the two.
namespace shown {
void start(const char* program_name);
void shutdown();
bool key_pressed();
uint8_t read_key();
void delay(unsigned milliseconds);
void text_mode();
void show_frame();
void pointer_status();
void pointer_moved();
void pointer_shown();
}  // namespace shown

}  // namespace display
