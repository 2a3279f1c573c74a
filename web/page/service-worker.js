// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Keeps the page and the programs of both builds in the browser's cache, so that the page
// opens without a network once it has been loaded. Every request goes to the network
// first (a rebuilt page is seen at once) and the cache answers when there is none; the
// answers keep their headers, cross-origin isolation included. The folder itself is in
// IndexedDB, not here.
"use strict";

const CACHE = "koldar-page";
const FILES = [
  "./", "index.html", "page.js", "page.css", "koldar.webmanifest", "README.md",
  "koldar-128.png", "koldar-256.png",
  "threads/koldar.js", "threads/koldar.wasm", "threads/koldar.worker.js",
  "one/koldar.js", "one/koldar.wasm", "one/slideshow.js", "one/slideshow.wasm",
];

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // A build that is missing is left out; the rest is kept.
    await Promise.all(FILES.map((f) => cache.add(f).catch(() => {})));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (error) {
      // The page under any query (?program=slideshow, ?threads=1) is the one page.
      const kept = await cache.match(request, { ignoreSearch: request.mode === "navigate" });
      if (kept) return kept;
      throw error;
    }
  })());
});
