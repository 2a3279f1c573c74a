// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The browser build in Debian's Chromium, headless, driven in real time over its DevTools
// protocol (Node.js alone; no other package).
//
//   node web/tests/page_test.mjs SITE_FOLDER NATIVE_KOLDAR [--timings]
//
// For the painter's builds with worker threads (the page served cross-origin isolated) and
// with one thread: the page opens on the main screen; keys draw a preview; a palette
// saved by the painter is still listed after a reload; a waiting painter leaves the
// processor alone; a picture drawn at depth 1000 (the vector kernel's every path) is the
// native program's, pixel for pixel. Then the slideshow shows that picture, saved by the
// painter in the same folder; an uploaded palette is listed, a file of another kind
// refused. A page served without isolation draws on one thread. No error may reach the
// console.
// Prints how long the start-up picture takes to draw in each build.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { inflateSync } from "node:zlib";
import { tmpdir } from "node:os";
import { join, dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import { request } from "node:http";
import { randomBytes } from "node:crypto";

const site = process.argv[2];
const nativeKoldar = process.argv[3] && resolve(process.argv[3]);
if (!site || !nativeKoldar) {
  console.error("usage: page_test.mjs SITE_FOLDER NATIVE_KOLDAR");
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const failures = [];
const children = [];
const profile = mkdtempSync(join(tmpdir(), "koldar-web-test-"));

let browserPage = null;
// The answers (true: OK) to give to the page's next questions (confirm()).
const dialogAnswers = [];
let browserPid = 0;

// A waiting program's whole renderer, every thread of it, must stay under this share of
// one core, measured over this time.
const IDLE_SHARE = 0.01;
const IDLE_MS = 10000;

// The processor time (user and system, seconds) that the browser's renderer processes
// have used so far, all their threads together, from /proc.
function rendererCpuSeconds() {
  const ticks = 100;  // USER_HZ, the unit of /proc/PID/stat's times on Linux
  let total = 0;
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (!readFileSync(`/proc/${name}/cmdline`, "latin1").includes("--type=renderer")) continue;
      const stat = readFileSync(`/proc/${name}/stat`, "latin1");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      // After the name: state, ppid, pgrp, ..., utime (the 12th), stime (the 13th).
      if (Number(fields[2]) !== browserPid) continue;
      total += (Number(fields[11]) + Number(fields[12])) / ticks;
    } catch {}
  }
  return total;
}

function groupAlive(pid) {
  try {
    process.kill(-pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function cleanUp() {
  // Chromium closed through its own protocol, then its whole process group (its helper
  // processes write into the profile until they end).
  if (browserPage) {
    try {
      await Promise.race([browserPage.send("Browser.close", {}, null), sleep(3000)]);
    } catch {}
  }
  for (const c of children.slice().reverse()) {
    if (c.exitCode !== null || c.signalCode !== null) continue;
    const ended = new Promise((resolve) => c.once("exit", resolve));
    c.kill("SIGTERM");
    await Promise.race([ended, sleep(5000)]);
  }
  for (const c of children) {
    if (!c.group) continue;
    try { process.kill(-c.pid, "SIGTERM"); } catch {}
    for (let i = 0; i < 50 && groupAlive(c.pid); ++i) await sleep(100);
  }
  try {
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 300 });
  } catch (e) {
    console.error("note: the browser profile " + profile + " could not be removed: " + e.message);
  }
}

function fail(what) {
  failures.push(what);
  console.error("FAIL: " + what);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The first line that a child prints on the stream, matched by the pattern.
function firstMatch(stream, pattern, what, ms = 30000) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: stream });
    const timer = setTimeout(() => reject(new Error("no " + what)), ms);
    lines.on("line", (line) => {
      const m = line.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
  });
}

async function startServer(...options) {
  const server = spawn("python3", [join(here, "..", "serve.py"), ...options, site, "0"],
                       { stdio: ["ignore", "pipe", "inherit"] });
  children.push(server);
  const [, port] = await firstMatch(server.stdout, /^Serving http:\/\/127\.0\.0\.1:(\d+)\//, "server address");
  return Number(port);
}

async function startBrowser() {
  const args = [
    "--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    "--user-data-dir=" + profile, "--remote-debugging-port=0", "about:blank",
  ];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid && process.getuid() === 0) args.unshift("--no-sandbox");
  // A process group of its own, so that its helper processes end with it.
  const browser = spawn("chromium", args, { stdio: ["ignore", "ignore", "pipe"], detached: true });
  browser.group = true;
  browserPid = browser.pid;
  children.push(browser);
  const [, url] = await firstMatch(browser.stderr, /DevTools listening on (ws:\/\/\S+)/,
                                   "DevTools address");
  return url;
}

// A WebSocket client for a Node.js without its own (before version 22 it needs
// --experimental-websocket; Debian 12's Node.js 18 has none): text frames only, as the
// DevTools protocol uses, with the same open, message and error events.
class PlainSocket {
  constructor(url) {
    this.listeners = { open: [], message: [], error: [] };
    this.buffer = Buffer.alloc(0);
    this.parts = [];
    const req = request(url.replace(/^ws:/, "http:"), {
      headers: { Connection: "Upgrade", Upgrade: "websocket", "Sec-WebSocket-Version": "13",
                 "Sec-WebSocket-Key": randomBytes(16).toString("base64") },
    });
    req.on("upgrade", (res, socket) => {
      this.socket = socket;
      socket.on("data", (data) => this.receive(data));
      socket.on("error", (e) => this.emit("error", e));
      this.emit("open", {});
    });
    req.on("error", (e) => this.emit("error", e));
    req.end();
  }

  addEventListener(type, f) { this.listeners[type].push(f); }
  emit(type, event) { for (const f of this.listeners[type]) f(event); }

  send(text) {
    const body = Buffer.from(text);
    const n = body.length;
    const head = n < 126 ? Buffer.from([0x81, 0x80 | n])
      : n < 65536 ? Buffer.from([0x81, 0x80 | 126, n >> 8, n & 255])
      : Buffer.concat([Buffer.from([0x81, 0x80 | 127, 0, 0, 0, 0]), Buffer.from([n >>> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255])]);
    // A client masks what it sends.
    const mask = randomBytes(4);
    for (let i = 0; i < n; ++i) body[i] ^= mask[i & 3];
    this.socket.write(Buffer.concat([head, mask, body]));
  }

  receive(data) {
    this.buffer = Buffer.concat([this.buffer, data]);
    for (;;) {
      if (this.buffer.length < 2) return;
      const b = this.buffer;
      let n = b[1] & 127, at = 2;
      if (n === 126) {
        if (b.length < 4) return;
        n = b.readUInt16BE(2);
        at = 4;
      } else if (n === 127) {
        if (b.length < 10) return;
        n = Number(b.readBigUInt64BE(2));
        at = 10;
      }
      if (b.length < at + n) return;
      const opcode = b[0] & 15, fin = (b[0] & 128) !== 0;
      const payload = b.subarray(at, at + n);
      this.buffer = b.subarray(at + n);
      if (opcode === 0 || opcode === 1) {
        this.parts.push(Buffer.from(payload));
        if (fin) {
          const text = Buffer.concat(this.parts).toString("utf8");
          this.parts = [];
          this.emit("message", { data: text });
        }
      }
    }
  }
}

// One DevTools connection with a page session.
class Page {
  constructor(socket) {
    this.socket = socket;
    this.next = 1;
    this.pending = new Map();
    this.handlers = [];
    socket.addEventListener("message", (event) => {
      const msg = JSON.parse(event.data);
      if (msg.id && this.pending.has(msg.id)) {
        const { resolve, reject } = this.pending.get(msg.id);
        this.pending.delete(msg.id);
        if (msg.error) reject(new Error(JSON.stringify(msg.error)));
        else resolve(msg.result);
      } else if (msg.method) {
        for (const h of this.handlers) h(msg);
      }
    });
  }

  static async open(url) {
    const socket = typeof WebSocket === "function" ? new WebSocket(url) : new PlainSocket(url);
    await new Promise((resolve, reject) => {
      socket.addEventListener("open", resolve);
      socket.addEventListener("error", reject);
    });
    const page = new Page(socket);
    const { targetId } = await page.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await page.send("Target.attachToTarget", { targetId, flatten: true });
    page.session = sessionId;
    return page;
  }

  send(method, params = {}, session = this.session) {
    const id = this.next++;
    const msg = { id, method, params };
    if (session) msg.sessionId = session;
    this.socket.send(JSON.stringify(msg));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  async evaluate(expression) {
    const r = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error("page: " + JSON.stringify(r.exceptionDetails));
    return r.result.value;
  }

  // Waits until the expression is true (a plain value), polling; returns the time taken.
  // A page that is being loaded may not answer yet.
  async until(expression, what, ms = 60000) {
    const start = Date.now();
    for (;;) {
      let value = false;
      try {
        value = await this.evaluate(expression);
      } catch {}
      if (value) return Date.now() - start;
      if (Date.now() - start > ms) throw new Error("timed out waiting for " + what);
      await sleep(20);
    }
  }

  async key(k) {
    const named = { Enter: ["Enter", 13, "\r"], Esc: ["Escape", 27, ""], Backspace: ["Backspace", 8, ""] };
    let key, code, vk, text;
    if (named[k]) {
      [key, vk, text] = named[k];
      code = key;
    } else {
      key = k;
      text = k;
      const upper = k.toUpperCase();
      code = /[A-Z]/.test(upper) ? "Key" + upper : "Digit" + k;
      vk = upper.charCodeAt(0);
    }
    await this.send("Input.dispatchKeyEvent", { type: "keyDown", key, code, text,
                                                windowsVirtualKeyCode: vk });
    await this.send("Input.dispatchKeyEvent", { type: "keyUp", key, code,
                                                windowsVirtualKeyCode: vk });
    await sleep(30);
  }

  async type(text) {
    for (const c of text) await this.key(c);
  }

  // A key, then the wait until the program has acted on it and waits for the user again
  // (a key typed while a screen ends would be thrown away, as on the PC).
  async keyTaken(k) {
    const waits = () => `Number(document.body.dataset.waits || 0)`;
    const before = await this.evaluate(waits());
    await this.key(k);
    await this.until(`${waits()} > ${before}`, "the program to take the key " + k, 120000);
  }
}

// A screen pixel of the canvas as "#RRGGBB".
const pixel = (x, y) => `(() => {
  const c = document.getElementById("screen");
  if (!c || c.width !== 640) return "";
  const d = c.getContext("2d").getImageData(${x}, ${y}, 1, 1).data;
  return "#" + [d[0], d[1], d[2]].map((v) => v.toString(16).padStart(2, "0")).join("").toUpperCase();
})()`;
const pixelIs = (x, y, colour) => `${pixel(x, y)} === "${colour}"`;
const mainScreen = `${pixelIs(0, 0, "#FF5555")} && ${pixelIs(100, 100, "#555555")}`;
const statusBar = (colour) => pixelIs(300, 210, colour);
const listed = (name) =>
  `Array.from(document.querySelectorAll("#files td:first-child")).some((td) => td.textContent === "${name}")`;

async function painterRun(page, base, query, label) {
  await page.send("Page.navigate", { url: base + query });
  await page.until(`document.body && document.body.dataset.program === "koldar"`, "the painter to start (" + label + ")");
  await page.until(mainScreen, "the main screen (" + label + ")");
  const threads = await page.evaluate(`document.getElementById("threads").textContent`);
  console.log(label + ": " + threads);
  await page.until(statusBar("#AA0000"), "the red status bar");

  // A preview: Draw menu, Preview, Go; the main menu comes back with the green bar.
  for (const k of "dpg") await page.keyTaken(k);
  await page.until(statusBar("#00AA00"), "the green status bar after a preview");
  await page.until(mainScreen, "the main screen after the preview");

  // The start-up picture in full: Draw menu, Draw, Go. Timed from the last key.
  for (const k of "dd") await page.keyTaken(k);
  await page.key("g");
  const start = Date.now();
  await page.until(`${pixel(320, 175)} !== "${"#555555"}" || ${pixelIs(0, 0, "#000000")}`, "the pass to start");
  await page.until(mainScreen + " && " + statusBar("#00AA00"), "the end of the pass", 120000);
  console.log(label + ": the start-up picture drawn in " + (Date.now() - start) + " ms (page time, from the key)");

  // A waiting painter sleeps: the page's scripts take a small share of its thread, and
  // the renderer's threads together (the page's, the workers', the browser's own) a small
  // share of one core.
  await sleep(500);
  const before = await page.send("Performance.getMetrics");
  const cpuBefore = rendererCpuSeconds();
  const wallBefore = Date.now();
  await sleep(IDLE_MS);
  const after = await page.send("Performance.getMetrics");
  const cpu = rendererCpuSeconds() - cpuBefore;
  const wall = (Date.now() - wallBefore) / 1000;
  const metric = (m, name) => m.metrics.find((x) => x.name === name).value;
  const busy = metric(after, "TaskDuration") - metric(before, "TaskDuration");
  const span = metric(after, "Timestamp") - metric(before, "Timestamp");
  console.log(label + `: waiting painter: page's thread busy ${(100 * busy / span).toFixed(1)}% of the time, ` +
              `the renderer's threads ${(100 * cpu / wall).toFixed(2)}% of a core`);
  if (busy > 0.2 * span) fail(label + ": a waiting painter keeps the page busy (" + busy.toFixed(2) + " s of " + span.toFixed(2) + " s)");
  if (cpu > IDLE_SHARE * wall) fail(label + ": a waiting painter keeps the renderer busy (" + cpu.toFixed(2) + " s of a core in " + wall.toFixed(1) + " s)");
}

// A file saved by the painter is in the browser's storage as soon as it is complete: a
// reload at that moment finds it (the picture, then a palette).
async function savesSurviveReload(page) {
  const name = "WEB" + (Date.now() % 100000);
  // Files menu, Picture (or pAlette), Save, Go; Enter starts the name, Enter ends it, O is Ok.
  const saves = [["p", "picture", "PICTURE.MGR"], ["a", name.toLowerCase(), name + ".PAL"]];
  for (const [menu, typed, file] of saves) {
    for (const k of ["f", menu, "s", "g", "Enter", ...typed, "Enter"]) await page.keyTaken(k);
    // The reload as soon as the file is complete in the page's memory.
    await page.key("o");
    await page.until(`Module.FS.analyzePath("/folder/${file}").exists`, file + " written", 10000);
    await page.send("Page.reload");
    await page.until(`document.body && document.body.dataset.program === "koldar"`, "the painter to start again");
    await page.until(mainScreen, "the main screen after the reload");
    try {
      await page.until(listed(file), file + " listed after the reload", 3000);
      console.log(file + ", saved and the page reloaded at once, is listed after the reload");
    } catch {
      fail(file + ", saved and the page reloaded at once, is lost");
    }
  }
}

async function slideshowRun(page, base, reference) {
  // The slideshow over the same folder shows the picture saved there in the palette
  // saved there (the painter's colours), until a key ends it.
  await page.send("Page.navigate", { url: base + "?program=slideshow" });
  await page.until(`document.body && document.body.dataset.program === "slideshow"`, "the slideshow to start");
  await canvasEquals(page, reference, "the slideshow");
  await page.key("x");
  await page.until(`!document.getElementById("state").hidden`, "the end of the slideshow");
}

// The keys that draw the start-up window at depth 1000 and show it: seTup, depTh 1000,
// Exit; Draw menu, Draw, Go; Show menu, Show.
const DEEP_PICTURE_KEYS = ["t", "t", "1", "0", "0", "0", "Enter", "e", "d", "d", "g", "s", "s"];

// The pixels of an 8-bit RGB PNG file without interlacing (as the script display writes).
function readPng(path) {
  const data = readFileSync(path);
  let pos = 8, width = 0, height = 0;
  const idat = [];
  while (pos < data.length) {
    const length = data.readUInt32BE(pos);
    const type = data.toString("latin1", pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error(path + ": not 8-bit RGB");
    } else if (type === "IDAT") {
      idat.push(body);
    }
    pos += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= 3 ? rgb[y * stride + i - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + i] : 0;
      const c = i >= 3 && y > 0 ? rgb[(y - 1) * stride + i - 3] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rgb[y * stride + i] = (line[i] + predictor) & 255;
    }
  }
  return { width, height, rgb };
}

// The native painter's screen after the same keys, through its script display.
function nativePicture() {
  const folder = mkdtempSync(join(tmpdir(), "koldar-web-native-"));
  try {
    const steps = DEEP_PICTURE_KEYS.map((k) => (k.length === 1 && /[0-9]/.test(k) ? "type " + k : "key " + k));
    writeFileSync(join(folder, "draw.txt"), steps.join("\n") + "\nscreenshot native.png\n");
    const run = spawnSync(nativeKoldar, ["--script", "draw.txt"], { cwd: folder, encoding: "utf8" });
    // The script runs out while the picture is shown: status 3.
    if (run.status !== 3) throw new Error("the native painter ended with " + run.status + ": " + (run.stderr || run.error));
    return readPng(join(folder, "native.png"));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The canvas's pixels as R, G, B bytes.
async function canvasRgb(page) {
  const base64 = await page.evaluate(`(() => {
    const c = document.getElementById("screen");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let s = "";
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return btoa(s);
  })()`);
  return Buffer.from(base64, "base64");
}

async function samePicture(page, reference, label) {
  for (const k of DEEP_PICTURE_KEYS) await page.keyTaken(k);
  await canvasEquals(page, reference, label);
  // Back to the main menu, with the picture in memory.
  await page.key("Esc");
  await page.key("e");
  await page.until(mainScreen, "the main screen after the show");
}

// Waits until the canvas shows the reference picture (the program may still be drawing).
async function canvasEquals(page, reference, label) {
  const start = Date.now();
  let differing = -1;
  while (Date.now() - start < 60000) {
    await sleep(200);
    const rgb = await canvasRgb(page);
    if (rgb.length !== reference.rgb.length) continue;
    differing = 0;
    for (let i = 0; i < rgb.length; i += 3)
      if (rgb[i] !== reference.rgb[i] || rgb[i + 1] !== reference.rgb[i + 1] || rgb[i + 2] !== reference.rgb[i + 2]) ++differing;
    if (differing === 0) break;
  }
  if (differing !== 0) fail(label + ": the picture at depth 1000 differs from the native one in " + differing + " pixels");
  else console.log(label + ": the picture at depth 1000 is the native one");
}

// Files given to the page's upload button while the program is still loading (its
// script held back) wait for its folder. A file is taken under its name in capitals when
// the name as given is a DOS name of a known kind and the size is that kind's; the others
// are named in one note with the reason. A file already in the folder is replaced only
// when the user says so.
const UPLOADS = [
  // name, bytes, taken
  ["upload.pal", 17, true],
  ["Deep_1.MDT", 26, true],
  ["PIC1.mgr", 112500, true],
  ["twin.pal", 17, true],
  ["TWIN.PAL", 17, false],      // the same name as the one before
  ["\u00df.pal", 17, false],     // "ß": upper-cased it would be "SS"
  ["notes.txt", 13, false],
  ["toolongname.pal", 17, false],
  ["empty.mgr", 0, false],
  ["short.mgr", 112499, false],
  ["long.pal", 18, false],
  ["param.mdt", 27, false],
];

async function uploads(page, base) {
  const folder = mkdtempSync(join(tmpdir(), "koldar-web-upload-"));
  const give = async (names) => {
    const { root } = await page.send("DOM.getDocument");
    const { nodeId } = await page.send("DOM.querySelector", { nodeId: root.nodeId, selector: "#upload" });
    await page.send("DOM.setFileInputFiles", { nodeId, files: names.map((n) => join(folder, n)) });
  };
  const contents = (name) => `Array.from(Module.FS.readFile("/folder/${name}")).join(",")`;
  try {
    for (const [name, bytes] of UPLOADS) writeFileSync(join(folder, name), Buffer.alloc(bytes, name.length));
    let held;
    const paused = new Promise((resolve) => { held = resolve; });
    page.handlers.push((msg) => { if (msg.method === "Fetch.requestPaused") held(msg.params.requestId); });
    // The program's script from the network, not the page's service worker, held back.
    await page.send("Network.setBypassServiceWorker", { bypass: true });
    await page.send("Fetch.enable", { patterns: [{ urlPattern: "*/koldar.js" }] });
    await page.send("Page.navigate", { url: base + "?threads=1" });
    const requestId = await Promise.race([paused, sleep(30000).then(() => { throw new Error("the program's script was not requested"); })]);
    if (await page.evaluate(`document.body.dataset.program || ""`)) fail("the program started before its script came");
    await give(UPLOADS.map(([name]) => name));
    await sleep(300);
    await page.send("Fetch.continueRequest", { requestId });
    await page.send("Fetch.disable");
    await page.send("Network.setBypassServiceWorker", { bypass: false });
    await page.until(`document.body.dataset.program === "koldar"`, "the painter to start after the upload");
    await page.until(listed("UPLOAD.PAL"), "the files uploaded during loading in the list", 10000);
    await sleep(300);
    const rows = await page.evaluate(`Array.from(document.querySelectorAll("#files tr")).map((r) => r.cells[0].textContent + " " + r.cells[1].textContent)`);
    const note = await page.evaluate(`document.getElementById("notice").hidden ? "" : document.getElementById("notice-text").textContent`);
    for (const [name, bytes, taken] of UPLOADS) {
      const row = name.toUpperCase() + " " + bytes + " bytes";
      const twin = !taken && UPLOADS.some(([n, , t]) => t && n.toUpperCase() === name.toUpperCase());
      if (!twin && taken !== rows.includes(row)) fail("upload " + JSON.stringify(name) + (taken ? " is not listed as " + row : " was taken"));
      if (taken === note.includes(name)) fail("upload " + JSON.stringify(name) + (taken ? " is named in the note" : " is refused without a reason"));
    }
    if (rows.some((r) => r.startsWith("SS.PAL"))) fail("\u00df.pal was taken as SS.PAL");
    console.log("uploads during loading: " + rows.length + " files listed; the note: " + note);

    // The same name again: kept when the user says no, replaced when yes.
    const before = await page.evaluate(contents("UPLOAD.PAL"));
    writeFileSync(join(folder, "UPLOAD.pal"), Buffer.alloc(17, 99));
    for (const answer of [false, true]) {
      dialogAnswers.push(answer);
      await give(["UPLOAD.pal"]);
      for (let i = 0; i < 100 && dialogAnswers.length; ++i) await sleep(50);
      await sleep(300);
      const now = await page.evaluate(contents("UPLOAD.PAL"));
      if ((now !== before) !== answer) fail("an upload over UPLOAD.PAL " + (answer ? "did not replace it" : "replaced it, though the user said no"));
    }
    if (dialogAnswers.length) fail("no question before an upload replaced a file");
    console.log("an upload over a file in the folder asks first");
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Served as an ordinary web server serves it, the page is not cross-origin isolated and
// the painter runs in its one-thread build.
async function notIsolated(page) {
  const port = await startServer("--not-isolated");
  await page.send("Page.navigate", { url: `http://127.0.0.1:${port}/` });
  await page.until(`document.body && document.body.dataset.program === "koldar"`, "the painter to start (not isolated)");
  await page.until(mainScreen, "the main screen (not isolated)");
  const threads = await page.evaluate(`document.getElementById("threads").textContent`);
  if (threads !== "drawing on one thread (the page is not cross-origin isolated)")
    fail("a page that is not cross-origin isolated says: " + threads);
  for (const k of "dpg") await page.keyTaken(k);
  await page.until(statusBar("#00AA00"), "the green status bar after a preview (not isolated)");
  console.log("not isolated: " + threads);
}

// With --timings: the time of Draw from its Go key until the main menu is back, in both
// builds side by side (the page's time, best and median of 3): the start-up window at
// depths 32 and 1000, and a deep zoomed window at 32767.
const TIMED_PICTURES = [
  ["start-up window, depth 32", ["t", "t", ..."32", "Enter", "e"]],
  ["start-up window, depth 1000", ["t", "t", ..."1000", "Enter", "e"]],
  ["zoomed window, depth 32767", ["t", "l", ..."0.6521", "Enter", "u", ..."0.1203", "Enter",
    "r", ..."0.95", "Enter", "d", ..."-0.1165", "Enter", "t", ..."32767", "Enter", "e"]],
];

async function timings(page, base) {
  const rows = [];
  for (const [label, query] of [["threads", ""], ["one thread", "?threads=1"]]) {
    await page.send("Page.navigate", { url: base + query });
    await page.until(`document.body && document.body.dataset.program === "koldar"`, "the painter to start");
    await page.until(mainScreen, "the main screen");
    for (const [picture, setup] of TIMED_PICTURES) {
      for (const k of setup) await page.keyTaken(k);
      const times = [];
      for (let i = 0; i < 3; ++i) {
        for (const k of "dd") await page.keyTaken(k);
        await page.key("g");
        const start = Date.now();
        await page.until(`${pixel(320, 175)} !== "#555555" || ${pixelIs(0, 0, "#000000")}`, "the pass to start");
        await page.until(mainScreen + " && " + statusBar("#00AA00"), "the end of the pass", 300000);
        times.push(Date.now() - start);
      }
      times.sort((a, b) => a - b);
      rows.push(`${picture.padEnd(28)} ${label.padEnd(10)} best ${times[0]} ms, median ${times[1]} ms`);
      console.log(rows[rows.length - 1]);
    }
  }
}

// The program has acted on what `act` did and waits for the user again.
async function actionTaken(page, act, what) {
  const waits = `Number(document.body.dataset.waits || 0)`;
  const before = await page.evaluate(waits);
  await act();
  await page.until(`${waits} > ${before}`, "the program to take " + what, 120000);
}

// The page's centre of an element, or of a screen pixel of the canvas.
const centreOf = (selector) => `(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2]; })()`;
const screenPoint = (x, y) => `(() => { const r = document.getElementById("screen").getBoundingClientRect();
  return [r.left + (${x} + 0.5) * r.width / 640, r.top + (${y} + 0.5) * r.height / 350]; })()`;

async function touch(page, [x, y], holdMs) {
  await page.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
  await sleep(holdMs);
  await page.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await sleep(30);
}

// A phone's screen and nothing but touches: the screen fills the width with the keys
// below it; taps on the on-screen keys draw the start-up picture, a finger draws the zoom
// rectangle (a press for its top left corner, then with "Right button" its bottom right
// one) and the zoomed window is drawn; a palette is saved under a name typed on the
// on-screen keys and is listed after a reload.
async function touchSession(page, base) {
  await page.send("Emulation.setDeviceMetricsOverride", { width: 390, height: 844, deviceScaleFactor: 1, mobile: true });
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
  try {
    await page.send("Page.navigate", { url: base });
    await page.until(`document.body && document.body.dataset.program === "koldar"`, "the painter to start (touch)");
    await page.until(mainScreen, "the main screen (touch)");
    if (await page.evaluate(`document.getElementById("keys").hidden`)) await touch(page, await page.evaluate(centreOf("#show-keys")), 30);
    const layout = await page.evaluate(`(() => { const s = document.getElementById("screen").getBoundingClientRect(), k = document.getElementById("keys").getBoundingClientRect();
      return { width: s.width, bottom: s.bottom, keysTop: k.top, keysShown: k.height > 0 }; })()`);
    if (layout.width < 385 || !layout.keysShown || layout.keysTop < layout.bottom)
      fail("at 390 px the screen does not fill the width with the keys below it: " + JSON.stringify(layout));
    const tapKey = async (k) => {
      const key = k.length === 1 ? k.toUpperCase() : k === "Esc" ? "Escape" : k;
      const at = await page.evaluate(centreOf(`#keys button[data-key="${key}"]`));
      await actionTaken(page, () => touch(page, at, 30), "the on-screen key " + key);
    };
    for (const k of "ddg") await tapKey(k);
    await page.until(mainScreen + " && " + statusBar("#00AA00"), "the start-up picture drawn by taps", 60000);
    // Show menu, Show: the picture; Esc and Exit back to the main menu.
    const shownPicture = async () => {
      for (const k of "ss") await tapKey(k);
      await sleep(300);
      const rgb = (await canvasRgb(page)).toString("base64");
      for (const k of ["Esc", "e"]) await tapKey(k);
      await page.until(mainScreen, "the main screen after the show (touch)");
      return rgb;
    };
    const startUp = await shownPicture();
    // Show menu, Zoom; corners at (200, 100) and (360, 200); E takes the window.
    for (const k of "sz") await tapKey(k);
    await touch(page, await page.evaluate(screenPoint(200, 100)), 300);
    await touch(page, await page.evaluate(centreOf("#right-button")), 30);
    await touch(page, await page.evaluate(screenPoint(360, 200)), 300);
    await touch(page, await page.evaluate(centreOf("#right-button")), 30);
    await tapKey("e");
    for (const k of "ddg") await tapKey(k);
    await page.until(mainScreen + " && " + statusBar("#00AA00"), "the zoomed picture drawn by taps", 60000);
    if ((await shownPicture()) === startUp) fail("a zoom drawn with a finger did not change the window");
    const name = "TOUCH" + (Date.now() % 100);
    // The name entry may start with the name last used: Backspace clears it.
    for (const k of ["f", "a", "s", "g", "Enter", ...Array(8).fill("Backspace"), ...name.toLowerCase(), "Enter", "o"]) await tapKey(k);
    await page.until(listed(name + ".PAL"), "the palette saved by taps in the list", 10000);
    await page.send("Page.reload");
    await page.until(`document.body && document.body.dataset.program === "koldar"`, "the painter to start again (touch)");
    await page.until(listed(name + ".PAL"), "the palette saved by taps listed after a reload", 10000);
    console.log("touch only at 390 x 844: drawn, zoomed, " + name + ".PAL saved and listed after a reload");
  } finally {
    await page.send("Emulation.setTouchEmulationEnabled", { enabled: false });
    await page.send("Emulation.clearDeviceMetricsOverride");
  }
}

// The keys are the program's only while its screen has the focus: Enter on a focused page
// button presses that button, and a letter typed beside the screen is the page's.
async function keysOfThePage(page, base) {
  await page.send("Page.navigate", { url: base });
  await page.until(`document.body && document.body.dataset.program === "koldar"`, "the painter to start (keys)");
  await page.until(mainScreen, "the main screen (keys)");
  if (!(await page.evaluate(`document.activeElement === document.getElementById("screen")`)))
    fail("the screen does not have the focus when the program starts");
  const shown = `document.getElementById("keys").hidden`;
  const before = await page.evaluate(shown);
  await page.evaluate(`document.getElementById("show-keys").focus()`);
  await page.key("Enter");
  if ((await page.evaluate(shown)) === before) fail("Enter on a focused page button did not press it");
  await page.evaluate(`document.activeElement.blur()`);
  const waits = await page.evaluate(`document.body.dataset.waits`);
  await page.key("d");
  await sleep(300);
  if (!(await page.evaluate(mainScreen)) || (await page.evaluate(`document.body.dataset.waits`)) !== waits)
    fail("a key typed beside the screen reached the program");
  if (!(await page.evaluate(`!document.getElementById("focus-hint").checkVisibility || document.getElementById("focus-hint").checkVisibility({ visibilityProperty: true })`)))
    fail("the page does not say how to give the screen the keys");
  await page.evaluate(`document.getElementById("screen").focus()`);
  await page.keyTaken("d");
  await page.keyTaken("Esc");
  console.log("Enter on a page button is the button's; the keys are the program's while the screen has the focus");
}

// Once loaded, the page opens without its server (a server of its own, stopped).
async function offline(page) {
  const port = await startServer();
  const server = children[children.length - 1];
  const url = `http://127.0.0.1:${port}/`;
  await page.send("Page.navigate", { url });
  await page.until(`document.body && document.body.dataset.program === "koldar"`, "the painter to start (before offline)");
  await page.until(`caches.open("koldar-page").then((c) => c.keys()).then((k) => k.length >= 12)`, "the page kept for offline use", 30000);
  // The manifest's icons are there, in the sizes it gives: a browser installs the page
  // only with an icon that it can load.
  const iconsLoad = `fetch("koldar.webmanifest").then((r) => r.json()).then((m) => Promise.all(m.icons.map((i) =>
    new Promise((done) => { const im = new Image(); im.onload = () => done(im.naturalWidth + "x" + im.naturalHeight === i.sizes);
      im.onerror = () => done(false); im.src = i.src; })))).then((a) => a.length >= 2 && a.every((x) => x))`;
  await page.until(iconsLoad, "the manifest's icons in their sizes");
  server.kill("SIGTERM");
  await new Promise((resolve) => (server.exitCode !== null ? resolve() : server.once("exit", resolve)));
  await page.send("Page.navigate", { url });
  await page.until(`document.body && document.body.dataset.program === "koldar"`, "the painter to start offline");
  await page.until(mainScreen, "the main screen offline");
  for (const k of "dpg") await page.keyTaken(k);
  await page.until(statusBar("#00AA00"), "a preview offline");
  console.log("offline after one visit: " + await page.evaluate(`document.getElementById("threads").textContent`));
}

async function main() {
  if (process.argv.includes("--timings")) {
    const port = await startServer();
    browserPage = await Page.open(await startBrowser());
    await browserPage.send("Page.enable");
    await timings(browserPage, `http://127.0.0.1:${port}/`);
    return;
  }
  const reference = nativePicture();
  if (reference.width !== 640 || reference.height !== 350) throw new Error("the native screenshot is not 640 x 350");
  const port = await startServer();
  const base = `http://127.0.0.1:${port}/`;
  const page = await Page.open(await startBrowser());
  browserPage = page;
  page.handlers.push((msg) => {
    if (msg.method === "Runtime.exceptionThrown")
      fail("exception in the page: " + JSON.stringify(msg.params.exceptionDetails).slice(0, 500));
    if (msg.method === "Runtime.consoleAPICalled" && (msg.params.type === "error" || msg.params.type === "assert"))
      fail("console error: " + msg.params.args.map((a) => a.value ?? a.description).join(" "));
    if (msg.method === "Page.javascriptDialogOpening") {
      const accept = dialogAnswers.length ? dialogAnswers.shift() : (fail("a question on the page: " + msg.params.message), true);
      page.send("Page.handleJavaScriptDialog", { accept });
    }
    if (msg.method === "Log.entryAdded" && msg.params.entry.level === "error")
      fail("browser error: " + msg.params.entry.text + " " + (msg.params.entry.url || ""));
  });
  await page.send("Runtime.enable");
  await page.send("Log.enable");
  await page.send("Page.enable");
  await page.send("Performance.enable");
  await page.send("Network.enable");

  await painterRun(page, base, "", "threads");
  await samePicture(page, reference, "threads");
  const isolated = await page.evaluate("self.crossOriginIsolated");
  if (!isolated) fail("the page is not cross-origin isolated");
  const messages = await page.evaluate(`document.getElementById("messages").textContent`);
  if (messages) fail("messages on the page: " + messages);
  await savesSurviveReload(page);
  await painterRun(page, base, "?threads=1", "one thread");
  await samePicture(page, reference, "one thread");
  await slideshowRun(page, base, reference);
  await uploads(page, base);
  await keysOfThePage(page, base);
  await touchSession(page, base);
  await offline(page);
  await notIsolated(page);
}

try {
  await main();
} catch (e) {
  fail(e.message);
} finally {
  await cleanUp();
}
if (failures.length) {
  console.error(failures.length + " failure(s)");
  process.exit(1);
}
console.log("page test passed");
process.exit(0);
