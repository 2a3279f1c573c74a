// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The window display (SDL2): the visual page in the hardware palette, stretched to a
// 4:3 picture in a resizable window with black bars, keys into the keyboard buffer, the
// system pointer mapped back to screen pixels.
//
// The programs poll: a drawing pass asks KeyPressed once per row, a menu asks KeyPressed
// and the pointer in a tight loop. Each poll takes the window's events. A poll that finds
// nothing new (nothing drawn, no event, no key waiting) is quiet; after a run of quiet
// polls the program is taken to be waiting, and each further quiet poll shows what was
// drawn and sleeps until the next event (at most 50 ms), so that a waiting menu costs
// next to nothing. Only a run that contains pointer polls, or polls that follow each
// other with no work between them (a bare "until KeyPressed" loop), counts: a pass that
// computes rows without drawing anything must not be slowed down. Work that goes on
// drawing (a pass) puts its rows on view itself with ShowFrame, at most every 16 ms; a
// pause (Delay, ReadKey) shows what was drawn before it sleeps.
//
// SDL is loaded when the first window opens: a program that opens none (a script,
// --version, the PNG commands) never loads it nor the many libraries behind it.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/graphics.h"

namespace display::shown {

namespace {

using Clock = std::chrono::steady_clock;

// SDL 2's library, by the name it has on every Linux system since its first release.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// The SDL functions that the window calls, looked up in the library when it is loaded.
#define KOLDAR_SDL_FUNCTIONS(X)                                                          \
  X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(Delay) X(DestroyRenderer)         \
  X(DestroyTexture) X(DestroyWindow) X(GetCurrentVideoDriver) X(GetDisplayUsableBounds)  \
  X(GetError) X(GetKeyName) X(GetKeyboardFocus) X(GetMouseFocus) X(GetMouseState)        \
  X(GetRendererOutputSize) X(GetTicks64) X(GetWindowSize) X(Init) X(PeepEvents)          \
  X(PollEvent) X(PumpEvents) X(Quit) X(RenderClear) X(RenderCopy) X(RenderPresent)       \
  X(SetHint) X(SetRenderDrawColor) X(SetWindowMinimumSize) X(ShowCursor) X(ShowWindow)   \
  X(UpdateTexture) X(WaitEventTimeout) X(WarpMouseInWindow)

struct Sdl {
#define KOLDAR_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
  KOLDAR_SDL_FUNCTIONS(KOLDAR_SDL_POINTER)
#undef KOLDAR_SDL_POINTER
};
Sdl sdl;
void* sdl_library = nullptr;

// Loads SDL once; an empty string, or why it cannot be used.
std::string load_sdl() {
  if (sdl_library) return {};
  void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) return dlerror();
  Sdl found;
#define KOLDAR_SDL_LOOK_UP(name)                                                       \
  found.name = reinterpret_cast<decltype(found.name)>(dlsym(library, "SDL_" #name)); \
  if (!found.name) {                                                                 \
    dlclose(library);                                                                \
    return std::string(kSdlLibrary) + " has no SDL_" #name " (SDL 2.0.18 or later is needed)"; \
  }
  KOLDAR_SDL_FUNCTIONS(KOLDAR_SDL_LOOK_UP)
#undef KOLDAR_SDL_LOOK_UP
  sdl = found;
  sdl_library = library;
  return {};
}

constexpr int kDefaultWidth = 960, kDefaultHeight = 720;
constexpr Uint64 kFrameMs = 16;             // shortest time between two frames
constexpr int kQuietPolls = 64;             // quiet polls before the program counts as waiting
constexpr int kIdleWaitMs = 50;             // longest sleep of one quiet poll
constexpr auto kBusyLoopGap = std::chrono::nanoseconds(300);
constexpr std::size_t kKeyboardLimit = 32;  // bytes; further keys wait in SDL's queue

std::string title = "program";
bool sdl_ready = false;
SDL_Window* win = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;

uint64_t text_mark = 0;  // ChangeCount when the graphics display was left (or at start)
uint64_t shown_change = ~uint64_t(0);
Uint64 last_frame = 0;

uint64_t last_poll_change = ~uint64_t(0);
int quiet_polls = 0;
bool pointer_in_run = false;  // the current run of quiet polls holds a pointer poll
Clock::time_point last_poll_end{};
Uint64 last_pump = 0;
bool input_arrived = false;  // an event since the previous poll
uint8_t typed_by_keypad = 0;  // a keypad character already in the buffer, whose text event follows

// The 4:3 picture inside a w x h area, centred.
SDL_Rect picture_rect(int w, int h) {
  SDL_Rect r;
  if (int64_t(w) * 3 > int64_t(h) * 4) {
    r.h = h;
    r.w = h * 4 / 3;
  } else {
    r.w = w;
    r.h = w * 3 / 4;
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

SDL_Rect picture_in_window() {
  int w = kDefaultWidth, h = kDefaultHeight;
  sdl.GetWindowSize(win, &w, &h);
  return picture_rect(w, h);
}

void to_screen(int wx, int wy) {
  const SDL_Rect r = picture_in_window();
  if (r.w <= 0 || r.h <= 0) return;
  Pointer& p = pointer();
  p.x = std::clamp(int((int64_t(wx) - r.x) * gfx::kWidth / r.w), 0, gfx::kWidth - 1);
  p.y = std::clamp(int((int64_t(wy) - r.y) * gfx::kHeight / r.h), 0, gfx::kHeight - 1);
}

void present() {
  static uint32_t argb[gfx::kWidth * gfx::kHeight];
  uint8_t codes[16];
  gfx::HardwarePalette(codes);
  uint32_t colour[16];
  for (int i = 0; i < 16; ++i) colour[i] = 0xFF000000u | gfx::EgaToRgb(codes[i]);
  const uint8_t* pixels = gfx::PagePixels(gfx::VisualPage());
  for (int i = 0; i < gfx::kWidth * gfx::kHeight; ++i) argb[i] = colour[pixels[i] & 15];
  sdl.UpdateTexture(texture, nullptr, argb, gfx::kWidth * 4);
  int w = kDefaultWidth, h = kDefaultHeight;
  sdl.GetRendererOutputSize(renderer, &w, &h);
  const SDL_Rect dst = picture_rect(w, h);
  sdl.SetRenderDrawColor(renderer, 0, 0, 0, 255);
  sdl.RenderClear(renderer);
  sdl.RenderCopy(renderer, texture, nullptr, &dst);
  sdl.RenderPresent(renderer);
  shown_change = gfx::ChangeCount();
  last_frame = sdl.GetTicks64();
}

void present_if_changed() {
  if (gfx::ChangeCount() != shown_change) present();
}

void close_window() {
  if (texture) sdl.DestroyTexture(texture);
  if (renderer) sdl.DestroyRenderer(renderer);
  if (win) sdl.DestroyWindow(win);
  texture = nullptr;
  renderer = nullptr;
  win = nullptr;
}

// Opens the window when the program has started drawing since it last left the
// graphics display (or when it must read a key). Exits when no window can be opened.
bool ensure_open(bool needed) {
  if (win) return true;
  if (!needed && gfx::ChangeCount() == text_mark) return false;
  if (!sdl_ready) {
    // With no display server named at all, SDL's look for a Wayland one would print a
    // system library's complaint about the session folder before our own line.
    const auto unset = [](const char* name) {
      const char* value = std::getenv(name);
      return value == nullptr || *value == 0;
    };
    if (unset("SDL_VIDEODRIVER") && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) {
      std::fprintf(stderr, "%s: cannot open a window: no display (--script FILE runs without one)\n",
                   title.c_str());
      std::exit(1);
    }
    if (const std::string problem = load_sdl(); !problem.empty()) {
      std::fprintf(stderr, "%s: cannot open a window: %s (--script FILE runs without one)\n",
                   title.c_str(), problem.c_str());
      std::exit(1);
    }
    sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Ctrl-C and kill keep their usual meaning; only closing the window is a quit event.
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.Init(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "%s: cannot open a window: %s (--script FILE runs without one)\n",
                   title.c_str(), sdl.GetError());
      std::exit(1);
    }
    // Without a display SDL falls back to drivers whose windows nobody can see; only a
    // user who asks for one by SDL_VIDEODRIVER gets it.
    const std::string driver = sdl.GetCurrentVideoDriver() ? sdl.GetCurrentVideoDriver() : "";
    if (!std::getenv("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
      std::fprintf(stderr, "%s: cannot open a window: no display (--script FILE runs without one)\n",
                   title.c_str());
      sdl.Quit();
      std::exit(1);
    }
    sdl_ready = true;
  }
  // 960 x 720, or smaller in 4:3 on a desktop that has not room for it.
  int width = kDefaultWidth, height = kDefaultHeight;
  SDL_Rect usable;
  if (sdl.GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && usable.h * 9 / 10 < height) {
    height = std::max(240, usable.h * 9 / 10);
    width = height * 4 / 3;
  }
  win = sdl.CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                         height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (win) {
    renderer = sdl.CreateRenderer(win, -1, 0);
    if (!renderer) renderer = sdl.CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer)
    texture = sdl.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                gfx::kWidth, gfx::kHeight);
  if (!texture) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", title.c_str(), sdl.GetError());
    close_window();
    std::exit(1);
  }
  sdl.SetWindowMinimumSize(win, 320, 240);
  // Shown only now: making the renderer may replace the window (for OpenGL), and the user
  // should see one window appear, not a first one that is swapped at once.
  sdl.ShowWindow(win);
  sdl.ShowCursor(pointer().level >= 0 ? SDL_ENABLE : SDL_DISABLE);
  present();
  return true;
}

void push(uint8_t c) {
  if (keys_waiting() < kKeyboardLimit) push_key(c);
}

void push_ext(uint8_t scan) {
  if (keys_waiting() + 1 < kKeyboardLimit) push_extended(scan);
}

void push_bytes(const std::string& bytes) {
  if (bytes.size() == 2) push_ext(uint8_t(bytes[1]));
  else if (bytes.size() == 1) push(uint8_t(bytes[0]));
}

void key_down(const SDL_KeyboardEvent& k) {
  typed_by_keypad = 0;
  const SDL_Scancode sc = k.keysym.scancode;
  const SDL_Keycode sym = k.keysym.sym;
  KeyPress press;
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0)
    press.keypad = sc == SDL_SCANCODE_KP_0 ? '0' : char('1' + (sc - SDL_SCANCODE_KP_1));
  else if (sc == SDL_SCANCODE_KP_PERIOD)
    press.keypad = '.';
  press.name = sdl.GetKeyName(sym);
  if (sym >= SDLK_a && sym <= SDLK_z) press.letter = char('a' + (sym - SDLK_a));
  press.ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  press.alt = (k.keysym.mod & KMOD_ALT) != 0;
  // A keypad character also arrives as a text event, which is then passed over.
  typed_by_keypad = uint8_t(press.keypad);
  push_bytes(pressed_key_bytes(press, &NamedKey::window));
}

void text_input(const char* text) {
  const uint8_t keypad = typed_by_keypad;
  typed_by_keypad = 0;
  if (keypad != 0 && text[0] == char(keypad) && text[1] == 0) return;
  for (const char* c = text; *c; ++c)
    if (typed_character(static_cast<unsigned char>(*c))) push(uint8_t(*c));
}

void button(const SDL_MouseButtonEvent& b, bool down) {
  const int i = b.button == SDL_BUTTON_LEFT ? 0 : b.button == SDL_BUTTON_RIGHT ? 1
                : b.button == SDL_BUTTON_MIDDLE ? 2 : -1;
  if (i < 0) return;
  button_event(i, down, sdl.GetTicks64());
  to_screen(b.x, b.y);
}

void handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // Closing the window ends the program at once.
      shutdown();
      std::exit(0);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
        if (win) present();
      // A button let go in another window never reports its release here.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_buttons();
      break;
    case SDL_KEYDOWN: key_down(e.key); break;
    case SDL_TEXTINPUT: text_input(e.text.text); break;
    case SDL_MOUSEMOTION: to_screen(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN: button(e.button, true); break;
    case SDL_MOUSEBUTTONUP: button(e.button, false); break;
    default: return;
  }
  input_arrived = true;
}

// Takes the waiting events. While the keyboard buffer is full, key events stay in SDL's
// queue, so that keys typed (or sent) faster than the program reads them wait their turn
// instead of being lost; window and mouse events are still taken.
void pump() {
  SDL_Event e;
  for (;;) {
    if (keys_waiting() + 2 < kKeyboardLimit) {
      if (!sdl.PollEvent(&e)) break;
    } else {
      sdl.PumpEvents();
      if (sdl.PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_KEYDOWN - 1) <= 0 &&
          sdl.PeepEvents(&e, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_LASTEVENT) <= 0)
        break;
    }
    handle(e);
  }
  last_pump = sdl.GetTicks64();
}

// Sleeps until the next event or for at most ms milliseconds, then takes every event.
void wait_for_event(int ms) {
  present_if_changed();
  if (keys_waiting() + 2 >= kKeyboardLimit) {
    // A full keyboard buffer leaves key events queued, so a wait for events would return
    // at once: sleep a little instead and take the other events.
    sdl.Delay(Uint32(std::clamp(ms, 1, 10)));
  } else {
    sdl.WaitEventTimeout(nullptr, std::max(ms, 1));
  }
  pump();
}

void poll(bool pointer_poll) {
  if (!ensure_open(false)) return;
  const auto start = Clock::now();
  const Uint64 now = sdl.GetTicks64();
  if (now != last_pump) pump();
  const uint64_t change = gfx::ChangeCount();
  const bool quiet = !input_arrived && change == last_poll_change && !key_waiting();
  input_arrived = false;
  last_poll_change = change;
  if (!quiet) {
    quiet_polls = 0;
    pointer_in_run = pointer_poll;
  } else {
    // A poll after real work neither counts nor breaks the run: a stray slow gap in a
    // bare loop (the clock, the scheduler) must not make it spin again.
    pointer_in_run = pointer_in_run || pointer_poll;
    if (pointer_in_run || start - last_poll_end < kBusyLoopGap) ++quiet_polls;
  }
  if (quiet_polls >= kQuietPolls) {
    wait_for_event(kIdleWaitMs);
    if (input_arrived || key_waiting()) quiet_polls = 0;
  }
  last_poll_end = Clock::now();
}

}  // namespace

void start(const char* program_name) {
  title = program_name;
  text_mark = gfx::ChangeCount();
}

void shutdown() {
  close_window();
  if (sdl_ready) sdl.Quit();
  sdl_ready = false;
}

bool key_pressed() {
  poll(false);
  return key_waiting();
}

void show_frame() {
  if (ensure_open(false) && gfx::ChangeCount() != shown_change && sdl.GetTicks64() - last_frame >= kFrameMs)
    present();
}

uint8_t read_key() {
  ensure_open(true);
  while (!key_waiting()) wait_for_event(500);
  quiet_polls = 0;
  return pop_key();
}

void delay(unsigned milliseconds) {
  if (!ensure_open(false)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  const Uint64 end = sdl.GetTicks64() + milliseconds;
  for (Uint64 now = sdl.GetTicks64(); now < end; now = sdl.GetTicks64())
    wait_for_event(int(end - now));
}

void text_mode() {
  close_window();
  text_mark = gfx::ChangeCount();
  shown_change = ~uint64_t(0);
  quiet_polls = 0;
}

void pointer_status() {
  poll(true);
  if (win) pointer().buttons = buttons_down(sdl.GetTicks64());
}

// Function 4 moves the system pointer too, but only while it is over the window and the
// window has the keyboard: a program must not pull the pointer out of another window.
void pointer_moved() {
  if (!win || sdl.GetMouseFocus() != win || sdl.GetKeyboardFocus() != win) return;
  const Pointer p = pointer();
  int mx = 0, my = 0;
  sdl.GetMouseState(&mx, &my);
  to_screen(mx, my);
  if (pointer().x == p.x && pointer().y == p.y) return;
  pointer().x = p.x;
  pointer().y = p.y;
  const SDL_Rect r = picture_in_window();
  sdl.WarpMouseInWindow(win, r.x + int((p.x * 2 + 1) * int64_t(r.w) / (2 * gfx::kWidth)),
                        r.y + int((p.y * 2 + 1) * int64_t(r.h) / (2 * gfx::kHeight)));
}

void pointer_shown() {
  if (win) sdl.ShowCursor(pointer().level >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace display::shown
