// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Console text and keyboard answers. On a UTF-8 terminal the IBM PC character set is
// shown as the characters it pictures; anywhere else the bytes go out unchanged.
// Answers are read from the terminal without echo after its type-ahead is cleared, or,
// when standard input is not a terminal, byte by byte from it.
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "unbale/console.h"
#include "unbale/convert.h"
#include "unbale/exit_codes.h"
#include "unbale/messages.h"
#include "unbale/queued_files.h"
#include "unbale/state.h"

namespace unbale {
namespace {

// Code page 437: what each byte looks like on the screen of an IBM PC.
constexpr char32_t kCp437[257] =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// What the program found out about its console, and the terminal's own settings while
// an answer is read without echo.
struct Console {
  int terminal_state = -1;   // standard output is a terminal; -1: not yet known
  int translate_state = -1;  // and it shows UTF-8; -1: not yet known
  struct termios saved_terminal = {};
};
Console console;
// Set while the terminal is in the answer mode: the signal handler then restores it.
volatile std::sig_atomic_t terminal_raw = 0;

bool on_terminal() {
  if (console.terminal_state < 0) console.terminal_state = ::isatty(1) ? 1 : 0;
  return console.terminal_state == 1;
}

bool translating() {
  if (console.translate_state < 0) {
    bool utf8 = false;
    if (::isatty(1)) {
      std::setlocale(LC_CTYPE, "");
      const char* codeset = nl_langinfo(CODESET);
      utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    }
    console.translate_state = utf8 ? 1 : 0;
  }
  return console.translate_state == 1;
}


void restore_terminal() {
  if (terminal_raw) {
    ::tcsetattr(0, TCSANOW, &console.saved_terminal);
    terminal_raw = 0;
  }
}

// Ctrl-C is the Ctrl-Break of this program: it ends the run at once, without a
// message; an output file being written keeps what has reached it. It is dated at the
// start of 1970, older than any member, so that a later run with -n replaces it. The
// signals that end a program from outside (SIGTERM, SIGHUP, SIGQUIT) end it the same
// way and then as the signal itself would.
//
// Members handed over whole to the threads that make small files are all made first: while
// some are still being made, the handler only notes the signal, and the main thread ends
// the run at its next member or file handed over (end_if_interrupted), a moment later.
// The main thread writes a member itself only once the threads are done, so a long member
// still ends at once.
volatile std::sig_atomic_t interrupted_by = 0;

void on_break(int signal_number) {
  if (dos::defer_ending(signal_number)) return;
  if (files_being_made()) {
    interrupted_by = signal_number;
    return;
  }
  restore_terminal();
  abandon_conversion_now();
  dos::close_files_now(0);
  if (signal_number == SIGINT) ::_exit(kExitBreak);
  ::signal(signal_number, SIG_DFL);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

// A name as a terminal shows it: on a UTF-8 terminal every byte as its picture, control
// bytes included; on any other terminal the control bytes as "?".
std::string visible_name(std::span<const uint8_t> data, bool pictures) {
  std::string out;
  for (uint8_t b : data) {
    if (pictures)
      append_utf8(out, kCp437[b]);
    else
      out += b < 0x20 || b == 0x7F ? '?' : char(b);
  }
  return out;
}

}  // namespace

std::string cp437_name_to_utf8(std::string_view name) {
  std::string out;
  for (unsigned char b : name) {
    if (b < 0x80)
      out += char(b);
    else
      append_utf8(out, kCp437[b]);
  }
  return out;
}

std::string cp437_to_utf8(std::span<const uint8_t> data) {
  std::string out;
  out.reserve(data.size() + data.size() / 2);
  for (uint8_t b : data) {
    // The console acts on these control bytes rather than showing their pictures.
    if (b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D)
      out += char(b);
    else
      append_utf8(out, kCp437[b]);
  }
  return out;
}

namespace {

// The message line being put together, as it will be written, and its handle.
struct HeldLine {
  dos::Handle handle = kNoHandle;
  std::string bytes;
};
HeldLine held;

// The bytes as the handle gets them.
std::span<const uint8_t> shown_bytes(dos::Handle h, std::span<const uint8_t> data, bool name,
                                     std::string& text) {
  if (h != kConsoleHandle || !((name && on_terminal()) || translating())) return data;
  text = name && on_terminal() ? visible_name(data, translating()) : cp437_to_utf8(data);
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void write_held_line() {
  if (held.bytes.empty()) return;
  const dos::Handle h = held.handle;
  std::string bytes;
  bytes.swap(held.bytes);
  std::size_t put = 0;
  dos::write(h, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), put);
  if (put < bytes.size() && h == kConsoleHandle) standard_output_failed();
}

// At the end of the program a line left open still goes out; a failure then has no one
// left to tell.
extern "C" void write_held_line_at_exit() {
  std::size_t put = 0;
  if (!held.bytes.empty())
    dos::write(held.handle, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(held.bytes.data()), held.bytes.size()), put);
  held.bytes.clear();
}

}  // namespace

std::size_t write_to(dos::Handle h, std::span<const uint8_t> data, bool name) {
  if (h == kNoHandle) return 0;
  write_held_line();
  std::size_t put = 0;
  if (h != kConsoleHandle) {
    dos::write(h, data, put);
    if (h == kPrinterHandle && put < data.size()) printer_failed(printer_name());
    return put;
  }
  std::string text;
  const std::span<const uint8_t> bytes = shown_bytes(h, data, name, text);
  dos::write(h, bytes, put);
  if (put < bytes.size()) standard_output_failed();
  return data.size();
}

void write_message_piece(dos::Handle h, std::span<const uint8_t> data, bool name) {
  if (h == kNoHandle) return;
  static const bool written_at_exit = std::atexit(write_held_line_at_exit) == 0;
  (void)written_at_exit;
  if (h != held.handle) write_held_line();
  held.handle = h;
  std::string text;
  const std::span<const uint8_t> bytes = shown_bytes(h, data, name, text);
  held.bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!bytes.empty() && bytes.back() == '\n') write_held_line();
}

void end_if_interrupted() {
  const int signal_number = interrupted_by;
  if (signal_number == 0) return;
  wait_for_queued_files();
  interrupted_by = 0;
  ::raise(signal_number);
}

void install_break_handler() {
  struct sigaction action {};
  action.sa_handler = on_break;
  sigemptyset(&action.sa_mask);
  // Every signal of the handler waits while it runs.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&action.sa_mask, s);
  ::sigaction(SIGINT, &action, nullptr);
  // A signal that the program was started with ignored stays ignored (nohup).
  for (int s : {SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
  // A pipe whose reader has gone is a standard output that cannot be written: the write
  // fails, and the program ends with its message and exit code 7, a member being
  // extracted keeping its name, instead of vanishing at the signal with the file still
  // under its temporary name.
  ::signal(SIGPIPE, SIG_IGN);
}

int read_key() {
  write_held_line();
  if (!::isatty(0)) {
    uint8_t b;
    for (;;) {
      ssize_t n = ::read(0, &b, 1);
      if (n == 1) return b;
      if (n < 0 && errno == EINTR) continue;
      return kNoKey;
    }
  }
  struct termios raw;
  if (::tcgetattr(0, &console.saved_terminal) != 0) return kNoKey;
  raw = console.saved_terminal;
  raw.c_lflag &= ~(ICANON | ECHO);  // Ctrl-C still breaks
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR);  // Enter arrives as CR
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal_raw = 1;
  ::tcsetattr(0, TCSANOW, &raw);
  ::tcflush(0, TCIFLUSH);  // type-ahead is cleared before the answer
  uint8_t b = 0;
  int key = kNoKey;
  for (;;) {
    ssize_t n = ::read(0, &b, 1);
    if (n == 1) {
      key = b;
      break;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  restore_terminal();
  return key;
}

}  // namespace unbale
