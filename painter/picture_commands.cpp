#include "painter/picture_commands.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "formats/record_file.h"
#include "painter/main_menu.h"
#include "painter/picture_render.h"
#include "painter/progress_bar.h"
#include "platform/dos.h"
#include "platform/file_replace.h"
#include "platform/png.h"

namespace painter {

const char* const kPictureCommandsUsage =
    "Usage: koldar --export PICTURE [--palette FILE.PAL] [--aspect] OUT.png\n"
    "       koldar --render PARAMETERS [--size WxH] [--depth N] [--palette FILE.PAL] OUT.png\n"
    "  --export PICTURE     a picture file (.MGR .KGR .GGR .ZGR) as a 640 x 350 PNG file\n"
    "  --aspect             640 x 480 instead, the shape the screen shows\n"
    "  --render PARAMETERS  the window and depth of a parameter file (.MDT .KDT .GDT .ZDT)\n"
    "                       computed afresh, the formula from the file's letter\n"
    "  --size WxH           the picture's size, 2x2 to 16384x16384 (else 640x350)\n"
    "  --depth N            the iteration depth, 0 to 32767 (else the file's)\n"
    "  --palette FILE.PAL   the colours of a palette file (else the start-up palette)\n";

namespace {

constexpr int kUsageError = 2;
constexpr int kAspectRows = 480;  // the 4:3 shape of the screen at 640 columns
constexpr int kMostDepth = 32767;

// The parsed command line.
struct Command {
  bool render = false;
  std::string input, output, palette;
  bool aspect = false;
  int width = gfx::kWidth, height = gfx::kHeight;
  int depth = -1;  // -1: the parameter file's
};

// The one way out of a failed command: the message on the standard error output and the
// exit status.
int fail(int status, const std::string& message, bool with_usage = false) {
  std::fprintf(stderr, "%s\n", message.c_str());
  if (with_usage) std::fputs(kPictureCommandsUsage, stderr);
  return status;
}

int usage_error(const std::string& message) { return fail(kUsageError, "koldar: " + message, true); }

// "KOLDAR: I/O ERROR #2 READING A.MDT (FILE NOT FOUND)", as the painter's own reports.
enum Doing { kReading, kWriting };
int io_error(int code, Doing doing, const std::string& file) {
  const bool reading = doing == kReading;
  const char* meaning = formats::io_error_meaning(code);
  if (!meaning) meaning = reading ? "CANNOT READ" : "CANNOT WRITE";
  return fail(code, "KOLDAR: I/O ERROR #" + std::to_string(code) + (reading ? " READING " : " WRITING ") +
                        file + " (" + meaning + ")");
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// The temporary file of the output while it is written, removed when a signal ends the
// program; the handler may use only this record. A signal that was ignored when the
// program started (nohup) stays ignored.
struct Cleanup {
  char path[4096] = "";
  volatile sig_atomic_t armed = 0;
  struct sigaction before[kEndingSignalCount];
};
Cleanup cleanup;

extern "C" void remove_output_and_end(int sig) {
  if (cleanup.armed) ::unlink(cleanup.path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void arm_cleanup() {
  cleanup.armed = 1;
  for (int i = 0; i < kEndingSignalCount; ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &cleanup.before[i]);
    if (cleanup.before[i].sa_handler == SIG_IGN) continue;
    struct sigaction on_signal {};
    on_signal.sa_handler = remove_output_and_end;
    sigemptyset(&on_signal.sa_mask);
    ::sigaction(kEndingSignals[i], &on_signal, nullptr);
  }
}

void disarm_cleanup() {
  if (!cleanup.armed) return;
  for (int i = 0; i < kEndingSignalCount; ++i) ::sigaction(kEndingSignals[i], &cleanup.before[i], nullptr);
  cleanup.armed = 0;
}

// The output file: written under a temporary name in its own folder and given the final
// name only when complete, so that a failed or interrupted write never leaves a
// half-written file under that name. A name that is not a regular file (a device, a
// folder, a link, a FIFO) or a read-only file is never replaced.
struct OutputFile {
  files::Replacement file;

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { abandon(); }

  static bool disk_full(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

  // The DOS code of a failure on the output at path: a full disk is a short write, as
  // in the painter's saves; a name that is no regular file is refused as access denied.
  static int error_of(int err, const std::string& path) {
    return disk_full(err) ? formats::kShortWrite : dos::path_error(err, path);
  }

  int begin(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
      return dos::kAccessDenied;
    // The signals are held while the temporary file is made and noted, so that none can
    // come between the two.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : kEndingSignals) sigaddset(&ending, sig);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    int r = files::begin_replacement(path, file);
    if (r == 0 && file.temp.size() >= sizeof cleanup.path) {
      files::abandon_replacement(file);
      r = ENAMETOOLONG;
    }
    if (r == 0) {
      std::memcpy(cleanup.path, file.temp.c_str(), file.temp.size() + 1);
      arm_cleanup();
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return r == 0 ? 0 : error_of(r, path);
  }

  int write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(file.fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n == 0 || disk_full(errno) ? formats::kShortWrite : dos::kWriteFault;
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return 0;
  }

  // Puts the complete file under its name, once it is on the disk.
  int commit() {
    if (::fsync(file.fd) != 0 && errno != EINVAL) {
      const int code = error_of(errno, file.target);
      abandon();
      return code;
    }
    const std::string target = file.target;
    const int r = files::finish_replacement(file);
    disarm_cleanup();
    return r == 0 ? 0 : error_of(r, target);
  }

  void abandon() {
    if (file.fd < 0) return;
    files::abandon_replacement(file);
    disarm_cleanup();
  }
};

// The formula whose type letter a file name's extension carries before the kind: "x.MDT"
// and "x.mdt" give 1 for kind "DT". 0 when the extension is no letter and kind.
int formula_of_file(const std::string& path, std::string_view kind) {
  const std::size_t slash = path.rfind('/');
  const std::size_t point = path.rfind('.');
  if (point == std::string::npos || (slash != std::string::npos && point < slash)) return 0;
  std::string ext = path.substr(point + 1);
  for (char& ch : ext) ch = dos::upper_case(ch);
  for (int formula = 1; formula <= 4; ++formula)
    if (ext == type_letter_of(formula) + std::string(kind)) return formula;
  return 0;
}

bool ends_in_png(const std::string& path) {
  if (path.size() < 5 || path[path.size() - 5] == '/') return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png";
}

// A whole number of digits only, at most `most`; -1 when it is not one.
long number_of(std::string_view text, long most) {
  if (text.empty() || text.size() > 9) return -1;
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= most ? n : -1;
}

bool parse_size(std::string_view text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  const long w = number_of(text.substr(0, x), kMostRenderSide);
  const long h = number_of(text.substr(x + 1), kMostRenderSide);
  if (w < kLeastRenderSide || h < kLeastRenderSide) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Reads the command line into c; 0, or the status of the message already given.
int parse(int argc, char** argv, Command& c) {
  const std::string_view name = argv[1];
  c.render = name == "--render";
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--palette") {
      if (!value(c.palette)) return usage_error("--palette needs a palette file");
    } else if (a == "--aspect" && !c.render) {
      c.aspect = true;
    } else if (a == "--size" && c.render) {
      if (!value(v) || !parse_size(v, c.width, c.height))
        return usage_error("--size needs WIDTHxHEIGHT, each from " + std::to_string(kLeastRenderSide) +
                           " to " + std::to_string(kMostRenderSide) + (v.empty() ? "" : " (not '" + v + "')"));
    } else if (a == "--depth" && c.render) {
      long d = -1;
      if (!value(v) || (d = number_of(v, kMostDepth)) < 0)
        return usage_error("--depth needs a number from 0 to " + std::to_string(kMostDepth) +
                           (v.empty() ? "" : " (not '" + v + "')"));
      c.depth = static_cast<int>(d);
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown argument '" + std::string(a) + "' for " + std::string(name));
    } else {
      files.emplace_back(a);
    }
  }
  const char* input_kind = c.render ? "a parameter file" : "a picture file";
  if (files.size() != 2)
    return usage_error(std::string(name) + " needs " + input_kind + " and the name of the PNG file to write");
  c.input = files[0];
  c.output = files[1];
  if (!formula_of_file(c.input, c.render ? "DT" : "GR"))
    return usage_error(c.input + " is not " + input_kind +
                       (c.render ? " (.MDT, .KDT, .GDT or .ZDT)" : " (.MGR, .KGR, .GGR or .ZGR)"));
  if (!ends_in_png(c.output)) return usage_error(c.output + " is not the name of a PNG file (NAME.png)");
  return 0;
}

int read_palette(const Command& c, gfx::Palette& palette) {
  palette = palette_from_text(kDefaultPaletteText);
  if (c.palette.empty()) return 0;
  if (int r = formats::read_palette_record(c.palette, palette)) return io_error(r, kReading, c.palette);
  return 0;
}

// Writes the rows that `rows` hands over into the output file.
int write_png(const Command& c, const gfx::Palette& palette, int width, int height,
              const std::function<bool(const RowSink&)>& rows) {
  OutputFile out;
  if (int r = out.begin(c.output)) return io_error(r, kWriting, c.output);
  png::PaletteRows file;
  bool ok = file.start([&out](std::span<const uint8_t> bytes) { return out.write(bytes); }, width,
                       height, picture_colours(palette));
  {
    ProgressBar progress(height);
    ok = ok && rows([&](int i, std::span<const uint8_t> entries) {
      if (!file.write_row(entries)) return false;
      progress.update(i + 1);
      return true;
    });
  }
  ok = ok && file.finish();
  if (!ok) {
    out.abandon();
    const int code = file.sink_error() ? file.sink_error() : static_cast<int>(dos::kWriteFault);
    return io_error(code, kWriting, c.output);
  }
  if (int r = out.commit()) return io_error(r, kWriting, c.output);
  return 0;
}

int export_picture(const Command& c) {
  formats::Strips strips;
  if (int r = formats::read_picture_records(c.input, strips)) return io_error(r, kReading, c.input);
  gfx::Palette palette;
  if (int r = read_palette(c, palette)) return r;
  const std::vector<uint8_t> pixels = picture_pixels(strips);
  const int height = c.aspect ? kAspectRows : gfx::kHeight;
  return write_png(c, palette, gfx::kWidth, height, [&](const RowSink& sink) {
    for (int i = 0; i < height; ++i) {
      // The screen's rows spread evenly over the taller picture: row i shows the screen
      // row under its middle.
      const int row = c.aspect ? (2 * i + 1) * gfx::kHeight / (2 * kAspectRows) : i;
      if (!sink(i, std::span<const uint8_t>(pixels).subspan(std::size_t(row) * gfx::kWidth, gfx::kWidth)))
        return false;
    }
    return true;
  });
}

int render_picture(const Command& c) {
  formats::Parameters window;
  if (int r = formats::read_parameter_record(c.input, window)) return io_error(r, kReading, c.input);
  if (c.depth >= 0) window.depth = static_cast<int16_t>(c.depth);
  gfx::Palette palette;
  if (int r = read_palette(c, palette)) return r;
  const int formula = formula_of_file(c.input, "DT");
  return write_png(c, palette, c.width, c.height, [&](const RowSink& sink) {
    return render_rows(window, formula, c.width, c.height, sink);
  });
}

}  // namespace

bool is_picture_command(std::string_view first_argument) {
  return first_argument == "--export" || first_argument == "--render";
}

int run_picture_command(int argc, char** argv) {
  dos::prepare_process();
  if (argc < 2 || !is_picture_command(argv[1])) return usage_error("no command");
  Command c;
  if (int r = parse(argc, argv, c)) return r;
  return c.render ? render_picture(c) : export_picture(c);
}

int read_picture_command(int argc, char** argv, PictureCommandSize& size) {
  if (argc < 2 || !is_picture_command(argv[1])) return usage_error("no command");
  Command c;
  if (int r = parse(argc, argv, c)) return r;
  size = {c.width, c.aspect ? kAspectRows : c.height, c.depth};
  return 0;
}

}  // namespace painter
