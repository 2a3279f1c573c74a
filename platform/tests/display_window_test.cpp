// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter in a real window on a virtual X server: the main screen as the window
// shows it (colours through the hardware palette, picture stretched to 4:3), a key sent
// with xdotool, and closing the window, which ends the program with status 0.
// Skips when Xvfb or xdotool is missing or the server cannot start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef KOLDAR_HAVE_X11
#include <X11/Xauth.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/random.h>
#endif

#include "platform/tests/support/temp_folder.h"

extern char** environ;

namespace {

#ifdef KOLDAR_HAVE_X11

bool have_tool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const char* dir, int keep_fd = -1, const char* output = nullptr) {
  std::vector<std::string> env_strings(extra_env);
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (dir && chdir(dir) != 0) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    const int out = output ? open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644) : null;
    dup2(out < 0 ? null : out, 1);
    if (keep_fd < 0) dup2(null, 2);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

std::string output_of(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

// Repeats check every 50 ms until it holds or the time is up.
bool eventually(const std::function<bool()>& check, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return check();
}

// Finds the program's window by its title and gives it the keyboard. The window may be
// replaced while the program starts (making the renderer can do that), so the search is
// repeated until a focused window is still the one that the search finds a moment later.
// Visible windows are preferred; a loaded server may be slow to report the mapping.
bool focus_window(const std::string& xdo, const std::string& title, std::string& id) {
  const auto first_line = [](std::string text) { return text.substr(0, text.find('\n')); };
  const auto search = [&](bool visible_only) {
    return first_line(output_of(xdo + "search " + (visible_only ? "--onlyvisible " : "") +
                                "--name '^" + title + "$' 2>/dev/null"));
  };
  const auto start = std::chrono::steady_clock::now();
  return eventually(
      [&] {
        const bool visible_only = std::chrono::steady_clock::now() - start < std::chrono::seconds(5);
        id = search(visible_only);
        if (id.empty() || std::system((xdo + "windowfocus " + id + " 2>/dev/null").c_str()) != 0)
          return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return search(visible_only) == id;
      },
      30);
}

// A virtual X server of the test's own: it picks a free display number and admits only
// clients that show its cookie, so that nothing else on the machine can reach it. The
// cookie's file is XAUTHORITY for the test and every program it starts.
struct Server {
  pid_t pid = -1;
  std::string display;
  test_support::TempFolder folder{"xvfb_"};
  std::string auth = folder / "Xauthority";
  std::string former_auth;
  bool had_auth = false;
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (had_auth) setenv("XAUTHORITY", former_auth.c_str(), 1);
    else unsetenv("XAUTHORITY");
  }
  // One entry for any address and any display number: the number is known only once the
  // server has chosen it, and the server reads its cookies when it starts.
  bool write_cookie() {
    char cookie[16];
    if (folder.path.empty() || getrandom(cookie, sizeof cookie, 0) != sizeof cookie) return false;
    char name[] = "MIT-MAGIC-COOKIE-1";
    Xauth entry{};
    entry.family = FamilyWild;
    entry.name_length = sizeof name - 1;
    entry.name = name;
    entry.data_length = sizeof cookie;
    entry.data = cookie;
    std::FILE* f = std::fopen(auth.c_str(), "wb");
    if (!f) return false;
    const bool written = XauWriteAuth(f, &entry) == 1;
    return std::fclose(f) == 0 && written;
  }
  bool start() {
    if (!write_cookie()) return false;
    if (const char* a = std::getenv("XAUTHORITY")) {
      had_auth = true;
      former_auth = a;
    }
    setenv("XAUTHORITY", auth.c_str(), 1);
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-auth", auth, "-screen", "0",
                 "1280x1024x24", "-nolisten", "tcp"},
                {}, nullptr, fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 15000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display = ":" + number;
    return true;
  }
};

struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[std::size_t(y) * width + x]; }
};

Shot grab_root(Display* d) {
  Shot s;
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XImage* image = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return s;
  s.width = a.width;
  s.height = a.height;
  s.rgb.resize(std::size_t(a.width) * a.height);
  auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return uint32_t((pixel >> shift) & mask);
  };
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      s.rgb[std::size_t(y) * a.width + x] = channel(p, image->red_mask) << 16 |
                                            channel(p, image->green_mask) << 8 |
                                            channel(p, image->blue_mask);
    }
  XDestroyImage(image);
  return s;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The window's pixel that shows the middle of screen pixel (sx, sy): the picture is the
// largest 4:3 rectangle in the window, centred.
std::pair<int, int> window_pixel(const Geometry& g, int sx, int sy) {
  int pw = g.width, ph = g.width * 3 / 4;
  if (g.width * 3 > g.height * 4) {
    ph = g.height;
    pw = g.height * 4 / 3;
  }
  const int px = g.x + (g.width - pw) / 2, py = g.y + (g.height - ph) / 2;
  return {px + (2 * sx + 1) * pw / (2 * 640), py + (2 * sy + 1) * ph / (2 * 350)};
}

// A program started on the server, killed when the test ends early; the test's own
// connection to the server closes with it.
struct Running {
  pid_t pid;
  Display* d;
  ~Running() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    XCloseDisplay(d);
  }
};

// Where the window is on the server's screen, and its size.
Geometry window_geometry(const std::string& xdo, const std::string& id) {
  Geometry g;
  const std::string shell = output_of(xdo + "getwindowgeometry --shell " + id);
  if (shell.find("HEIGHT=") == std::string::npos) return g;
  std::sscanf(shell.substr(shell.find("X=")).c_str(), "X=%d", &g.x);
  std::sscanf(shell.substr(shell.find("Y=")).c_str(), "Y=%d", &g.y);
  std::sscanf(shell.substr(shell.find("WIDTH=")).c_str(), "WIDTH=%d", &g.width);
  std::sscanf(shell.substr(shell.find("HEIGHT=")).c_str(), "HEIGHT=%d", &g.height);
  return g;
}

TEST(DisplayWindow, PainterMainScreenKeyAndClose) {
  const std::string koldar = std::string(BUILD_DIR) + "/koldar";
  if (!std::filesystem::exists(koldar)) GTEST_SKIP() << "no " << koldar;
  if (!have_tool("Xvfb") || !have_tool("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  Server server;
  if (!server.start()) GTEST_SKIP() << "Xvfb did not start";
  Display* d = XOpenDisplay(server.display.c_str());
  if (!d) GTEST_SKIP() << "cannot reach " << server.display;

  const test_support::TempFolder folder("display_window_");
  ASSERT_FALSE(folder.path.empty());
  const char* dir = folder.path.c_str();
  // Started in an empty folder: the icon file is found beside the program. In a sanitizer
  // build the leak check stays off for it: the session bus library that SDL loads keeps
  // its memory to the end (the script tests check the program's own memory).
  const std::string kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";
  const std::string env_display = "DISPLAY=" + server.display;
  Running running{spawn({koldar}, {env_display, kNoLeakCheck}, dir), d};
  pid_t& painter = running.pid;
  ASSERT_GT(painter, 0);

  const std::string xdo = env_display + " xdotool ";
  std::string id;
  ASSERT_TRUE(focus_window(xdo, "koldar", id)) << "no window";
  Geometry g = window_geometry(xdo, id);
  ASSERT_GT(g.width, 0);
  EXPECT_LT(std::abs(g.width * 3 - g.height * 4), 8) << "a 4:3 window";

  struct Probe {
    int x, y;
    uint32_t rgb;
  };
  // Menu palette: 12 is code 60, 8 is code 56, 15 is code 63, 4 is code 4, 1 is code 1.
  const Probe main_screen[] = {
      {0, 175, 0xFF5555},    // frame, light red
      {639, 175, 0xFF5555},  //
      {320, 349, 0xFF5555},  //
      {100, 100, 0x555555},  // background, dark grey
      {190, 138, 0xFFFFFF},  // top of the Files icon's frame, white
      {239, 210, 0xAA0000},  // status bar, left of its text: no picture in memory, red
  };
  auto shows = [&](const Probe* probes, std::size_t n, std::string& report) {
    const Shot s = grab_root(d);
    report.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const auto [wx, wy] = window_pixel(g, probes[i].x, probes[i].y);
      if (wx < 0 || wy < 0 || wx >= s.width || wy >= s.height) return false;
      char line[96];
      std::snprintf(line, sizeof line, "(%d, %d): %06X, expected %06X\n", probes[i].x,
                    probes[i].y, s.at(wx, wy), probes[i].rgb);
      if (s.at(wx, wy) != probes[i].rgb) report += line;
    }
    return report.empty();
  };
  std::string report;
  EXPECT_TRUE(eventually([&] { return shows(main_screen, std::size(main_screen), report); }, 20))
      << report;

  // D opens the Draw menu: a blue box over the middle of the main screen.
  ASSERT_EQ(std::system((xdo + "windowfocus " + id + " key d").c_str()), 0);
  const Probe draw_menu[] = {{300, 140, 0x0000AA}, {100, 100, 0x555555}};
  EXPECT_TRUE(eventually([&] { return shows(draw_menu, std::size(draw_menu), report); }, 20))
      << report;

  // Esc leaves the Draw menu. In a window of another shape the picture keeps 4:3 between
  // black bars, and a click on the Draw icon, mapped back to screen pixels, opens the
  // menu again.
  ASSERT_EQ(std::system((xdo + "key Escape").c_str()), 0);
  EXPECT_TRUE(eventually([&] { return shows(main_screen, std::size(main_screen), report); }, 20))
      << report;
  ASSERT_EQ(std::system((xdo + "windowsize " + id + " 1000 500").c_str()), 0);
  ASSERT_TRUE(eventually(
      [&] {
        const std::string s = output_of(xdo + "getwindowgeometry --shell " + id);
        return s.find("WIDTH=1000") != std::string::npos && s.find("HEIGHT=500") != std::string::npos;
      },
      20));
  g.width = 1000;
  g.height = 500;
  EXPECT_TRUE(eventually([&] { return shows(main_screen, std::size(main_screen), report); }, 20))
      << report;
  {
    const Shot s = grab_root(d);
    EXPECT_EQ(s.at(g.x + 10, g.y + 250), 0x000000u) << "the bar left of the picture";
    EXPECT_EQ(s.at(g.x + 989, g.y + 250), 0x000000u) << "the bar right of the picture";
  }
  const auto [icon_x, icon_y] = window_pixel(g, 320, 262);  // inside the Draw icon's frame
  ASSERT_EQ(std::system((xdo + "mousemove " + std::to_string(icon_x) + " " + std::to_string(icon_y) +
                         " click 1").c_str()),
            0);
  EXPECT_TRUE(eventually([&] { return shows(draw_menu, std::size(draw_menu), report); }, 20))
      << report;

  // The window manager's close request: the program ends at once, with status 0.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = Window(std::stoul(id));
  close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, close.xclient.window, False, NoEventMask, &close);
  XFlush(d);
  int status = -1;
  EXPECT_TRUE(eventually([&] { return waitpid(painter, &status, WNOHANG) == painter; }, 20));
  if (WIFEXITED(status) || WIFSIGNALED(status)) painter = -1;
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Every key of the keyboard table, typed into the window, as the program's ReadKey
// delivers it: characters, and extended keys as 0 and their scan code.
TEST(DisplayWindow, KeysAsReadKeyDeliversThem) {
  const std::string probe = std::string(BUILD_DIR) + "/tests/display_probe";
  if (!std::filesystem::exists(probe)) GTEST_SKIP() << "no " << probe;
  if (!have_tool("Xvfb") || !have_tool("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  Server server;
  if (!server.start()) GTEST_SKIP() << "Xvfb did not start";

  const test_support::TempFolder folder("display_keys_");
  ASSERT_FALSE(folder.path.empty());
  const char* dir = folder.path.c_str();
  const std::string keys_file = folder / "keys.txt";
  const std::string env_display = "DISPLAY=" + server.display;
  pid_t program = spawn({probe}, {env_display, "ASAN_OPTIONS=detect_leaks=0"}, dir, -1,
                        keys_file.c_str());
  ASSERT_GT(program, 0);
  struct Cleanup {
    pid_t& program;
    ~Cleanup() {
      if (program > 0) {
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
      }
    }
  } cleanup{program};

  const std::string xdo = env_display + " xdotool ";
  std::string id;
  ASSERT_TRUE(focus_window(xdo, "display_probe", id)) << "no window";
  ASSERT_EQ(std::system((xdo + "key --delay 30 a shift+a 5 space Return "
                                "Escape BackSpace Tab Up Down Left Right Home End Prior Next "
                                "Insert Delete F1 F2 F10 KP_8 KP_Up KP_Enter ctrl+c q")
                            .c_str()),
            0);
  int status = -1;
  EXPECT_TRUE(eventually([&] { return waitpid(program, &status, WNOHANG) == program; }, 20));
  if (WIFEXITED(status) || WIFSIGNALED(status)) program = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::vector<unsigned> codes;
  if (std::FILE* f = std::fopen(keys_file.c_str(), "r")) {
    for (unsigned c; std::fscanf(f, "%u", &c) == 1;) codes.push_back(c);
    std::fclose(f);
  }
  const std::vector<unsigned> expected = {
      'a', 'A', '5', ' ', 13, 27, 8, 9,           // characters
      0, 72, 0, 80, 0, 75, 0, 77,                 // arrows
      0, 71, 0, 79, 0, 73, 0, 81, 0, 82, 0, 83,   // Home End PgUp PgDn Ins Del
      0, 59, 0, 60, 0, 68,                        // F1 F2 F10
      '8', '8', 13,                               // keypad, Num Lock on or off
      3, 'q'};                                    // Ctrl-C, q
  EXPECT_EQ(codes, expected);
}

// Rows painted by busy work, as a drawing pass paints them, appear while the work goes
// on, not only when the program next waits.
TEST(DisplayWindow, RowsAppearWhileTheyArePainted) {
  const std::string probe = std::string(BUILD_DIR) + "/tests/display_probe";
  if (!std::filesystem::exists(probe)) GTEST_SKIP() << "no " << probe;
  if (!have_tool("Xvfb") || !have_tool("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  Server server;
  if (!server.start()) GTEST_SKIP() << "Xvfb did not start";
  Display* d = XOpenDisplay(server.display.c_str());
  if (!d) GTEST_SKIP() << "cannot reach " << server.display;

  const test_support::TempFolder folder("display_rows_");
  ASSERT_FALSE(folder.path.empty());
  const std::string env_display = "DISPLAY=" + server.display;
  Running running{spawn({probe}, {env_display, "PROBE_ROWS=1", "ASAN_OPTIONS=detect_leaks=0"},
                       folder.path.c_str()),
                 d};
  pid_t& program = running.pid;
  ASSERT_GT(program, 0);

  const std::string xdo = env_display + " xdotool ";
  std::string id;
  ASSERT_TRUE(focus_window(xdo, "display_probe", id)) << "no window";
  Geometry g = window_geometry(xdo, id);
  ASSERT_GT(g.width, 0);
  constexpr uint32_t kYellow = 0xFFFF55, kBlue = 0x0000AA;
  auto colour_at = [&](const Shot& s, int sx, int sy) {
    const auto [wx, wy] = window_pixel(g, sx, sy);
    return wx < 0 || wy < 0 || wx >= s.width || wy >= s.height ? 0u : s.at(wx, wy);
  };
  bool part_way = false;
  EXPECT_TRUE(eventually(
      [&] {
        const Shot s = grab_root(d);
        part_way = part_way || (colour_at(s, 320, 0) == kYellow && colour_at(s, 320, 349) == kBlue);
        return colour_at(s, 320, 349) == kYellow;
      },
      20))
      << "the last row never appeared";
  EXPECT_TRUE(part_way) << "no frame showed the rows part way";

  ASSERT_EQ(std::system((xdo + "windowfocus " + id + " key q").c_str()), 0);
  int status = -1;
  EXPECT_TRUE(eventually([&] { return waitpid(program, &status, WNOHANG) == program; }, 20));
  if (WIFEXITED(status) || WIFSIGNALED(status)) program = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

#else

TEST(DisplayWindow, PainterMainScreenKeyAndClose) { GTEST_SKIP() << "built without Xlib"; }

#endif

// Without any display server the user gets the painter's one line and status 1, and no
// complaint of a system library about the missing Wayland session folder.
TEST(DisplayWindow, NoDisplayIsOnePlainLine) {
  const std::string koldar = std::string(BUILD_DIR) + "/koldar";
  if (!std::filesystem::exists(koldar)) GTEST_SKIP() << "no " << koldar;
  const test_support::TempFolder folder("display_none_");
  ASSERT_FALSE(folder.path.empty());
  const std::string errors = folder / "errors";
  const int status = std::system(("cd " + folder.path +
                                  " && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR"
                                  " -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 " +
                                  koldar + " </dev/null >/dev/null 2>" + errors)
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string text;
  if (std::FILE* f = std::fopen(errors.c_str(), "r")) {
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    std::fclose(f);
  }
  EXPECT_EQ(text, "koldar: cannot open a window: no display (--script FILE runs without one)\n");
}

// A program that opens no window loads no window library: the dynamic loader's own
// report of the libraries it loads names none of SDL's.
TEST(DisplayWindow, WithoutAWindowSdlIsNotLoaded) {
  const std::string koldar = std::string(BUILD_DIR) + "/koldar";
  if (!std::filesystem::exists(koldar)) GTEST_SKIP() << "no " << koldar;
  const test_support::TempFolder folder("display_no_sdl_");
  ASSERT_FALSE(folder.path.empty());
  {
    std::FILE* f = std::fopen((folder / "quit.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("key F\nkey Q\nkey Y\n", f);
    std::fclose(f);
  }
  for (const char* arguments : {"--version", "--script quit.txt"}) {
    SCOPED_TRACE(arguments);
    const std::string loaded = folder / "loaded";
    const int status = std::system(("cd " + folder.path + " && LD_DEBUG=libs " + koldar + " " +
                                    arguments + " >/dev/null 2>" + loaded)
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string text;
    if (std::FILE* f = std::fopen(loaded.c_str(), "r")) {
      for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
      std::fclose(f);
    }
    ASSERT_NE(text.find("libpng"), std::string::npos) << "no report of the loader:\n" << text;
    EXPECT_EQ(text.find("libSDL2"), std::string::npos) << text;
  }
}

}  // namespace
