// The page around the programs: picks the program (painter or slideshow) and its build,
// keeps the programs' current folder in the browser's storage (IndexedDB), and lets the
// user upload files into it, download them, and save the screen as a PNG.
//
// One program runs at a time; the switch stores the folder and loads the page again with
// the other program. The painter comes in two builds: with worker threads, which need
// shared memory and so a cross-origin isolated page, and with one thread for any page.

// The program's script shares the page's global names: only Module is ours there.
var Module;
(function () {
"use strict";

const FOLDER = "/folder";
// The DOS names the painter and the slideshow handle: up to 8 letters, digits or "_",
// and the extension of a picture, a parameter file or a palette.
const KNOWN_NAME = /^[A-Z0-9_]{1,8}\.([MKGZ]GR|[MKGZ]DT|PAL)$/;

const params = new URLSearchParams(location.search);
const program = params.get("program") === "slideshow" ? "slideshow" : "koldar";
const threaded = program === "koldar" && self.crossOriginIsolated === true &&
                 params.get("threads") !== "1";
const build = threaded ? "threads" : "one";

const messages = document.getElementById("messages");
function say(text) {
  messages.textContent += text + "\n";
}

// --- the folder in IndexedDB ---

let storing = null;    // the store in progress
let storeAgain = false;

// Writes the folder's changes to IndexedDB; resolves when they are stored.
function storeFolder() {
  if (storing) {
    storeAgain = true;
    return storing;
  }
  storing = new Promise((resolve) => {
    Module.FS.syncfs(false, (error) => {
      if (error) say("The folder could not be stored in the browser: " + error);
      storing = null;
      listFiles();
      if (storeAgain) {
        storeAgain = false;
        storeFolder().then(resolve);
      } else {
        resolve();
      }
    });
  });
  return storing;
}

function folderFiles() {
  const FS = Module.FS;
  const names = FS.readdir(FOLDER).filter((n) => n !== "." && n !== "..");
  const files = [];
  for (const name of names.sort()) {
    const stat = FS.stat(FOLDER + "/" + name);
    if (FS.isFile(stat.mode)) files.push({ name, size: stat.size });
  }
  return files;
}

let listed = "";

function listFiles() {
  const files = folderFiles();
  const key = JSON.stringify(files);
  if (key === listed) return;
  listed = key;
  const body = document.querySelector("#files tbody");
  body.textContent = "";
  for (const f of files) {
    const row = body.insertRow();
    row.insertCell().textContent = f.name;
    const size = row.insertCell();
    size.className = "size";
    size.textContent = f.size + " bytes";
    const get = document.createElement("button");
    get.type = "button";
    get.textContent = "Download";
    get.addEventListener("click", () => download(f.name));
    row.insertCell().append(get);
    const remove = document.createElement("button");
    remove.type = "button";
    remove.textContent = "Delete";
    remove.addEventListener("click", () => {
      Module.FS.unlink(FOLDER + "/" + f.name);
      storeFolder();
    });
    row.insertCell().append(remove);
  }
}

function offer(blob, name) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function download(name) {
  const bytes = Module.FS.readFile(FOLDER + "/" + name);
  offer(new Blob([bytes], { type: "application/octet-stream" }), name);
}

async function upload(files) {
  for (const file of files) {
    const name = file.name.toUpperCase();
    if (!KNOWN_NAME.test(name)) {
      say("Not taken: " + file.name + " (a picture, parameter or palette file has a name " +
          "of up to 8 letters, digits or _ and the extension .MGR .KGR .GGR .ZGR, .MDT " +
          ".KDT .GDT .ZDT or .PAL)");
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    Module.FS.writeFile(FOLDER + "/" + name, bytes);
  }
  await storeFolder();
}

// --- the program ---

function showState(text) {
  document.getElementById("state-text").textContent = text;
  document.getElementById("state").hidden = false;
}

Module = {
  preRun: [function () {
    const FS = Module.FS;
    FS.mkdir(FOLDER);
    FS.mount(FS.filesystems.IDBFS, {}, FOLDER);
    // The painter looks for its icon file beside the program, which the build puts in
    // /program.
    FS.symlink("/program/" + program, "/proc/self/exe");
    Module.addRunDependency("folder");
    FS.syncfs(true, (error) => {
      if (error) say("The folder could not be read from the browser: " + error);
      FS.chdir(FOLDER);
      listFiles();
      Module.removeRunDependency("folder");
    });
  }],
  // The program starts now; from here on it takes the page's keys.
  onRuntimeInitialized: () => { document.body.dataset.program = program; },
  print: (text) => say(text),
  printErr: (text) => say(text),
  // The program waits for the user: a good moment to store what it wrote. The count of
  // these waits tells a test driving the page when its last key has been taken.
  onProgramWaiting: () => {
    document.body.dataset.waits = Number(document.body.dataset.waits || 0) + 1;
    storeFolder();
  },
  onScreenState: (on) => {
    if (on) return;
    storeFolder();
    showState(program === "koldar" ? "The painter has ended." : "The slideshow has ended.");
  },
  onAbort: (what) => showState("The program stopped: " + what),
};

function run(name) {
  storeFolder().then(() => {
    const next = new URLSearchParams(location.search);
    if (name === "slideshow") next.set("program", "slideshow");
    else next.delete("program");
    const query = next.toString();
    location.href = location.pathname + (query ? "?" + query : "");
  });
}

document.getElementById("run-koldar").addEventListener("click", () => run("koldar"));
document.getElementById("run-slideshow").addEventListener("click", () => run("slideshow"));
document.getElementById("run-" + program).setAttribute("aria-pressed", "true");
document.getElementById("again").addEventListener("click", () => run(program));
document.getElementById("upload").addEventListener("change", (e) => {
  upload(Array.from(e.target.files)).then(() => { e.target.value = ""; });
});
// The right button is the program's over the screen, not the browser's menu.
document.getElementById("screen").addEventListener("contextmenu", (e) => e.preventDefault());
document.getElementById("save-png").addEventListener("click", () => {
  document.getElementById("screen").toBlob((blob) => offer(blob, "SCREEN.PNG"), "image/png");
});
window.addEventListener("pagehide", () => { if (Module.FS) Module.FS.syncfs(false, () => {}); });

document.getElementById("threads").textContent =
  program !== "koldar" ? ""
  : threaded ? "drawing on " + navigator.hardwareConcurrency + " threads"
  : self.crossOriginIsolated ? "drawing on one thread"
  : "drawing on one thread (the page is not cross-origin isolated)";

const script = document.createElement("script");
script.src = build + "/" + program + ".js";
document.body.append(script);
})();
