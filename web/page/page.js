// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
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
const params = new URLSearchParams(location.search);
const program = params.get("program") === "slideshow" ? "slideshow" : "koldar";
const threaded = program === "koldar" && self.crossOriginIsolated === true &&
                 params.get("threads") !== "1";
const build = threaded ? "threads" : "one";

const messages = document.getElementById("messages");
// The program's messages; the last one stays in view.
function say(text) {
  messages.textContent += text + "\n";
  messages.scrollTop = messages.scrollHeight;
}

// --- the folder in IndexedDB ---
//
// The folder lives in memory (emscripten's file system) and is copied to IndexedDB in
// IDBFS's own form, one entry a path. The page loads it with IDBFS at the start; from
// then on it knows what is stored, and each store is one transaction of the changes,
// begun at once: when the program closes, renames or deletes a file, and when the page
// is hidden or goes away. A reload right after a save then finds the file stored. The
// painter writes a file under a temporary name beginning with a point and renames it
// when complete: such names are not stored.

let stored = null;     // path -> timestamp (ms) of what IndexedDB holds; null until loaded
const written = new Set();  // paths written since they were last stored
let pendingStores = [];     // resolvers of storeFolder() calls waiting for their transaction
let storesInFlight = 0;

const temporary = (path) => path.slice(path.lastIndexOf("/") + 1).startsWith(".");

// Writes the folder's changes to IndexedDB; resolves when they are stored.
function storeFolder() {
  if (!stored) return Promise.resolve();
  const FS = Module.FS, IDBFS = FS.filesystems.IDBFS;
  let local = null;
  IDBFS.getLocalSet(FS.lookupPath(FOLDER).node.mount, (error, set) => {
    if (error) say("The folder could not be read: " + error);
    else local = set.entries;
  });
  if (!local) return Promise.resolve();
  const put = [], remove = [];
  for (const [path, entry] of Object.entries(local)) {
    if (temporary(path)) continue;
    const time = entry.timestamp.getTime();
    if (stored.get(path) !== time || written.has(path)) put.push([path, time]);
  }
  for (const path of stored.keys()) if (!(path in local) || temporary(path)) remove.push(path);
  if (!put.length && !remove.length) {
    written.clear();
    listFiles();
    return storesInFlight ? new Promise((resolve) => pendingStores.push(resolve)) : Promise.resolve();
  }
  const db = IDBFS.dbs[FOLDER];
  if (!db) {
    say("The folder could not be stored in the browser: its database is closed");
    return Promise.resolve();
  }
  written.clear();
  const transaction = db.transaction([IDBFS.DB_STORE_NAME], "readwrite");
  const store = transaction.objectStore(IDBFS.DB_STORE_NAME);
  const ignore = () => {};
  for (const [path, time] of put) {
    IDBFS.loadLocalEntry(path, (error, entry) => {
      if (!error) IDBFS.storeRemoteEntry(store, path, entry, ignore);
    });
    stored.set(path, time);
  }
  for (const path of remove) {
    IDBFS.removeRemoteEntry(store, path, ignore);
    stored.delete(path);
  }
  // Sent to be written now rather than when this task ends.
  if (transaction.commit) transaction.commit();
  ++storesInFlight;
  return new Promise((resolve) => {
    const finished = (ok) => {
      if (!ok) {
        say("The folder could not be stored in the browser: " + (transaction.error || "aborted"));
        // Stored again at the next chance.
        for (const [path] of put) stored.delete(path);
        for (const path of remove) stored.set(path, -1);
      }
      --storesInFlight;
      listFiles();
      resolve();
      if (!storesInFlight) {
        const waiting = pendingStores;
        pendingStores = [];
        for (const r of waiting) r();
      }
    };
    transaction.oncomplete = () => finished(true);
    transaction.onabort = () => finished(false);
  });
}

// The program's file operations in the folder store it as soon as they are done.
function storeAfterFileOperations(FS) {
  // The program names its files relative to its current folder, the folder itself.
  const absolute = (path) => (typeof path !== "string" ? "" : path.startsWith("/") ? path
                              : FS.cwd().replace(/\/$/, "") + "/" + path.replace(/^(\.\/)+/, ""));
  const inFolder = (path) => path.startsWith(FOLDER + "/");
  const after = (name, paths) => {
    const original = FS[name];
    FS[name] = function (...args) {
      const result = original.apply(this, args);
      const changed = paths(...args).filter(inFolder);
      if (changed.length) {
        for (const path of changed) if (name === "close") written.add(path);
        // The program's own operation has succeeded whatever happens to the store.
        try {
          storeFolder();
        } catch (e) {
          say("The folder could not be stored in the browser: " + e.message);
        }
      }
      return result;
    };
  };
  // A stream opened for writing (O_WRONLY 1, O_RDWR 2) has its file rewritten.
  after("close", (stream) => (stream && (stream.flags & 3) ? [absolute(stream.path)] : []));
  after("rename", (from, to) => [absolute(from), absolute(to)]);
  after("unlink", (path) => [absolute(path)]);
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
      if (confirm("Delete " + f.name + " from the folder?")) Module.FS.unlink(FOLDER + "/" + f.name);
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

// The kinds of file that can be uploaded: each has one size, which the programs take.
const KINDS = [
  { extension: /^[MKGZ]GR$/, bytes: 112500, what: "a picture" },
  { extension: /^[MKGZ]DT$/, bytes: 26, what: "a parameter file" },
  { extension: /^PAL$/, bytes: 17, what: "a palette" },
];
// The name as the user's system gives it: only ASCII letters, digits and "_" (no letter
// that upper-casing would turn into others, as "ß" into "SS").
const UPLOAD_NAME = /^[A-Za-z0-9_]{1,8}\.[A-Za-z]{3}$/;

// Why a file is not taken, or "" when it is.
function refusal(file, name, earlier) {
  const kind = KINDS.find((k) => k.extension.test(name.slice(-3)));
  if (!UPLOAD_NAME.test(file.name) || !kind)
    return "the name must be up to 8 letters A to Z, digits or _ and .MGR .KGR .GGR .ZGR, " +
           ".MDT .KDT .GDT .ZDT or .PAL";
  if (file.size !== kind.bytes)
    return kind.what + " has " + kind.bytes + " bytes";
  if (earlier.has(name)) return "a file before it in this upload has the same name";
  return "";
}

let folderLoaded;
const folderReady = new Promise((resolve) => { folderLoaded = resolve; });

// Files chosen before the program has started wait for its folder.
async function upload(files) {
  await folderReady;
  const refused = new Map();  // reason -> the names given
  const earlier = new Set();  // the names stored by this upload
  for (const file of files) {
    const name = file.name.toUpperCase();
    const why = refusal(file, name, earlier);
    if (why) {
      if (!refused.has(why)) refused.set(why, []);
      refused.get(why).push(file.name);
      continue;
    }
    earlier.add(name);
    if (folderFiles().some((f) => f.name.toUpperCase() === name) &&
        !confirm(name + " is in the folder already. Replace it with the uploaded " + file.name + "?"))
      continue;
    const bytes = new Uint8Array(await file.arrayBuffer());
    Module.FS.writeFile(FOLDER + "/" + name, bytes);
  }
  notice(Array.from(refused, ([why, names]) => "Not taken: " + names.join(", ") + " (" + why + ").").join(" "));
  await storeFolder();
}

// A short note on the last upload, until the user closes it or uploads again.
function notice(text) {
  document.getElementById("notice-text").textContent = text;
  document.getElementById("notice").hidden = !text;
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
      if (error) {
        say("The folder could not be read from the browser: " + error);
      } else {
        // What was loaded is what IndexedDB holds.
        stored = new Map();
        FS.filesystems.IDBFS.getLocalSet(FS.lookupPath(FOLDER).node.mount, (e, set) => {
          if (!e) for (const [path, entry] of Object.entries(set.entries)) stored.set(path, entry.timestamp.getTime());
        });
        storeAfterFileOperations(FS);
      }
      FS.chdir(FOLDER);
      listFiles();
      Module.removeRunDependency("folder");
      folderLoaded();
    });
  }],
  // The program starts now; from here on the screen takes the keys.
  onRuntimeInitialized: () => {
    document.body.dataset.program = program;
    screen.focus();
  },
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
// What the program wrote goes to IndexedDB before the page may go away.
window.addEventListener("pagehide", () => storeFolder());
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "hidden") storeFolder();
});
document.getElementById("notice-close").addEventListener("click", () => notice(""));

// --- keys, touch and the on-screen keys ---

const screen = document.getElementById("screen");

// The program takes the keys only while its screen has the focus: elsewhere they are the
// page's (Enter on a focused button presses it) and the browser's (reload). The program
// listens on the document, after this.
window.addEventListener("keydown", (e) => {
  if (e.target !== screen && document.activeElement !== screen) e.stopImmediatePropagation();
}, true);

// A touch on the screen is the mouse: a tap a click, a press a held button, a drag a
// move with the button held. "Right button" makes the touches the right button.
let rightButton = false;
function touchAsMouse(type) {
  return (e) => {
    e.preventDefault();
    if (type === "mousedown") screen.focus();
    const t = e.changedTouches[0];
    screen.dispatchEvent(new MouseEvent(type, {
      bubbles: true, cancelable: true, clientX: t.clientX, clientY: t.clientY,
      button: rightButton ? 2 : 0, buttons: type === "mouseup" ? 0 : rightButton ? 2 : 1,
    }));
  };
}
screen.addEventListener("touchstart", touchAsMouse("mousedown"), { passive: false });
screen.addEventListener("touchmove", touchAsMouse("mousemove"), { passive: false });
screen.addEventListener("touchend", touchAsMouse("mouseup"), { passive: false });
screen.addEventListener("touchcancel", touchAsMouse("mouseup"), { passive: false });

// The keys the painter and the slideshow need, for a screen without a keyboard.
const SCREEN_KEYS = [
  ["Esc", "Escape", "Escape"], ["Enter", "Enter", "Enter"], ["\u232b", "Backspace", "Backspace"],
  ["\u2190", "ArrowLeft", "ArrowLeft"], ["\u2191", "ArrowUp", "ArrowUp"],
  ["\u2193", "ArrowDown", "ArrowDown"], ["\u2192", "ArrowRight", "ArrowRight"],
  ..."0123456789".split("").map((d) => [d, d, "Digit" + d]),
  [".", ".", "Period"], ["-", "-", "Minus"],
  // Capitals: the zoom takes only E and Q in capitals, the menus either.
  ..."ABCDEFGHIJKLMNOPQRSTUVWXYZ".split("").map((c) => [c, c, "Key" + c]),
];
const keys = document.getElementById("keys");
for (const [label, key, code] of SCREEN_KEYS) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = label;
  b.dataset.key = key;
  // The screen keeps the focus, and with it the keys.
  b.addEventListener("pointerdown", (e) => e.preventDefault());
  b.addEventListener("click", () => {
    screen.focus();
    screen.dispatchEvent(new KeyboardEvent("keydown", { key, code, shiftKey: /^[A-Z]$/.test(key), bubbles: true, cancelable: true }));
  });
  keys.append(b);
}
const right = document.createElement("button");
right.type = "button";
right.id = "right-button";
right.textContent = "Right button";
right.setAttribute("aria-pressed", "false");
right.addEventListener("pointerdown", (e) => e.preventDefault());
right.addEventListener("click", () => {
  rightButton = !rightButton;
  right.setAttribute("aria-pressed", String(rightButton));
});
keys.append(right);
const showKeys = document.getElementById("show-keys");
function keysShown(on) {
  keys.hidden = !on;
  showKeys.setAttribute("aria-pressed", String(on));
}
showKeys.addEventListener("click", () => keysShown(keys.hidden));
if (matchMedia("(pointer: coarse)").matches) keysShown(true);

// --- offline ---

// A service worker keeps the page and the programs for a visit without a network.
if ("serviceWorker" in navigator) {
  navigator.serviceWorker.register("service-worker.js").catch((e) => say("The page cannot be kept for offline use: " + e.message));
}

document.getElementById("threads").textContent =
  program !== "koldar" ? ""
  : threaded ? "drawing on " + navigator.hardwareConcurrency + " threads"
  : self.crossOriginIsolated ? "drawing on one thread"
  : "drawing on one thread (the page is not cross-origin isolated)";

const script = document.createElement("script");
script.src = build + "/" + program + ".js";
document.body.append(script);
})();
