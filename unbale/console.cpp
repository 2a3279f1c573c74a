// Console text and keyboard answers. On a UTF-8 terminal the IBM PC character set is
// shown as the characters it pictures; anywhere else the bytes go out unchanged.
// Answers are read from the terminal without echo after its type-ahead is cleared, or,
// when standard input is not a terminal, byte by byte from it.
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <string>

#include "unbale/console.h"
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

int translate_state = -1;  // -1: not yet known

bool translating() {
  if (translate_state < 0) {
    bool utf8 = false;
    if (::isatty(1)) {
      std::setlocale(LC_CTYPE, "");
      const char* codeset = nl_langinfo(CODESET);
      utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    }
    translate_state = utf8 ? 1 : 0;
  }
  return translate_state == 1;
}

struct termios saved_terminal;
volatile std::sig_atomic_t terminal_raw = 0;

void restore_terminal() {
  if (terminal_raw) {
    ::tcsetattr(0, TCSANOW, &saved_terminal);
    terminal_raw = 0;
  }
}

// Ctrl-C is the Ctrl-Break of this program: it ends the run at once, without a
// message; an output file being written keeps what has reached it.
void on_break(int) {
  restore_terminal();
  ::_exit(kBreakExitCode);
}

}  // namespace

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

std::size_t write_to(dos::Handle h, std::span<const uint8_t> data) {
  std::size_t put = 0;
  if (h == kConsoleHandle && translating()) {
    std::string text = cp437_to_utf8(data);
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    dos::write(h, bytes, put);
    return put == bytes.size() ? data.size() : 0;
  }
  if (h == kNoHandle) return 0;
  dos::write(h, data, put);
  return put;
}

void install_break_handler() {
  struct sigaction action {};
  action.sa_handler = on_break;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

int read_key() {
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
  if (::tcgetattr(0, &saved_terminal) != 0) return kNoKey;
  raw = saved_terminal;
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
