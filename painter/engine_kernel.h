// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The vector kernel of the engine, included once per instruction set by engine.cpp inside
// a namespace of its own, with these macros set:
//   KERNEL_LANES   doubles per vector (2, 4 or 8; 2 for WebAssembly SIMD)
//   KERNEL_VECTORS vectors iterated side by side (independent chains hide the latency)
//   KERNEL_TARGET  the function attribute that selects the instruction set
// No include guard: it is meant to be included several times; it undefines the macros at
// its end.

using D = double __attribute__((vector_size(KERNEL_LANES * 8)));
using L = long long __attribute__((vector_size(KERNEL_LANES * 8)));
constexpr int kLanes = KERNEL_LANES;
constexpr int kVectors = KERNEL_VECTORS;
constexpr int kSlots = kLanes * kVectors;
constexpr int kStackRow = 1024;  // rows up to this width keep their scratch on the stack

// One bit per lane whose squared magnitude s has reached 8 (false for NaN, as in C).
KERNEL_TARGET static inline unsigned escaped_bits(D s) {
#if defined(__wasm_simd128__)
  return wasm_i64x2_bitmask((v128_t)(L)(s >= kEscapeSquare));
#elif KERNEL_LANES == 8
  return _mm512_cmp_pd_mask((__m512d)s, _mm512_set1_pd(kEscapeSquare), _CMP_GE_OQ);
#elif KERNEL_LANES == 4
  return _mm256_movemask_pd(_mm256_cmp_pd((__m256d)s, _mm256_set1_pd(kEscapeSquare), _CMP_GE_OQ));
#else
  return _mm_movemask_pd(_mm_cmpge_pd((__m128d)s, _mm_set1_pd(kEscapeSquare)));
#endif
}

// Are all lanes of the mask set?
KERNEL_TARGET static inline bool lane_bits_all(L m) {
#if defined(__wasm_simd128__)
  return wasm_i64x2_all_true((v128_t)m);
#elif KERNEL_LANES == 8
  return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) == 0xFF;
#elif KERNEL_LANES == 4
  return _mm256_movemask_pd((__m256d)m) == 0xF;
#else
  return _mm_movemask_pd((__m128d)m) == 0x3;
#endif
}

// One bit per lane whose squared magnitude s has reached 8 or whose state (a, b) has the
// same bits as the kept state (ka, kb): the lanes that may have finished.
KERNEL_TARGET static inline unsigned event_bits(D s, D a, D b, D ka, D kb) {
#if defined(__wasm_simd128__)
  const L same = ((L)a == (L)ka) & ((L)b == (L)kb);
  return wasm_i64x2_bitmask((v128_t)((L)(s >= kEscapeSquare) | same));
#elif KERNEL_LANES == 8
  __mmask8 same = _mm512_cmpeq_epi64_mask((__m512i)a, (__m512i)ka);
  same = _mm512_mask_cmpeq_epi64_mask(same, (__m512i)b, (__m512i)kb);
  return _mm512_cmp_pd_mask((__m512d)s, _mm512_set1_pd(kEscapeSquare), _CMP_GE_OQ) | same;
#elif KERNEL_LANES == 4
  const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi64((__m256i)a, (__m256i)ka),
                                        _mm256_cmpeq_epi64((__m256i)b, (__m256i)kb));
  const __m256d esc = _mm256_cmp_pd((__m256d)s, _mm256_set1_pd(kEscapeSquare), _CMP_GE_OQ);
  return _mm256_movemask_pd(_mm256_or_pd(esc, (__m256d)same));
#else
  const L same = ((L)a == (L)ka) & ((L)b == (L)kb);
  const __m128d esc = _mm_cmpge_pd((__m128d)s, _mm_set1_pd(kEscapeSquare));
  return _mm_movemask_pd(_mm_or_pd(esc, (__m128d)same));
#endif
}

#if KERNEL_LANES == 8
using U = unsigned long long __attribute__((vector_size(64)));

// Zero in the lanes of `pending` that may have an event: an escape (s >= 8; s is never
// negative, so its bits compare as integers) or a state (a, b) equal to the kept one.
// Other lanes are not zero, so the least over the vectors is zero where any has one.
KERNEL_TARGET static inline U event_zero(__mmask8 pending, D s, D a, D b, D ka, D kb) {
  const L differ = ((L)a ^ (L)ka) | ((L)b ^ (L)kb);
  const L below = std::bit_cast<long long>(kEscapeSquare) - (L)s;
  const L zero{};
  return (U)_mm512_mask_min_epu64(_mm512_set1_epi64(-1), pending, (__m512i)differ,
                                  (__m512i)(below > zero ? below : zero));
}

KERNEL_TARGET static inline U least_of(U p, U q) { return p < q ? p : q; }
#endif

// Counts the n pixels idx[0 .. n-1] of a band of rows into out[idx] and adds the
// iterations it made to `made`; pixel idx[i] lies in row rows[i], as p = row * width +
// column, at x = xs[column], y = ys[row]. Each pixel's orbit has been followed for `begun`
// iterations already, without escaping before the test of iteration `begun`; its state
// then was (ra[i], rb[i]). Each lane holds one point; a lane whose point is finished
// takes the next pixel, so the lanes stay busy whatever the counts. depth is more than
// begun. Returns false when cancelled.
//
// The lanes share one iteration counter `it`; a lane's count k is it minus the value it
// would have had at the point's iteration 0. The depth test therefore needs no vector: the first
// iteration at which some lane reaches depth is known in advance (next_limit).
// A lane that escapes notes its count and is masked out of the escape test (its z runs
// off to infinity, harmlessly); it waits for new work until a few lanes are finished or
// it has waited kLinger iterations, so that one refill serves several lanes.
//
// Exact cycles. The orbit of a point that does not escape mostly falls, after some
// hundreds or thousands of iterations, into a cycle that repeats bit for bit: the state
// (A, B) at one iteration is that of an earlier one (A2 and B2 follow from A and B). The
// step depends on nothing but the state and the point, so from there the orbit repeats
// for ever and never escapes: the count is depth, as the reference finds by iterating to
// the end. Each lane keeps the state of one earlier iteration and compares its state
// with it, bit for bit (Brent's method). The comparison costs as much as a step, so it
// is made only at the iterations that are multiples of kCheckEvery; the states are kept
// only at multiples of kKeepEvery, at one stop of the loop for every lane that is due.
// A lane is due kFirstKeep iterations after it took its point and then whenever its
// iteration count has doubled (a lane due soon, within half its age, is kept at the same
// stop). A cycle of length p under way at a keep is then found within lcm(p,
// kCheckEvery) iterations once the wait until the next keep is that long.
template <int F>
KERNEL_TARGET static bool count_pixels(int depth, const double* xs, int width, const double* ys,
                                       const int32_t* idx, const int32_t* rows,
                                       const double* ra, const double* rb,
                                       int begun, int n, int32_t* out, long long& made,
                                       const std::atomic<bool>* cancel) {
  constexpr long long kNever = 1LL << 62;
  constexpr int kRefillLanes = kSlots >= 8 ? kSlots / 4 : 1;
  constexpr long long kLinger = 16;
  constexpr long long kCheckEvery = 8;
  constexpr long long kKeepEvery = 64;  // a multiple of kCheckEvery
  constexpr long long kFirstKeep = 64;
  int pixel[kSlots];
  long long start[kSlots];    // it at the point's iteration 0
  long long keep_at[kSlots];  // it at which the lane is due for a keep
  // The lanes' points and states, for refills.
  alignas(64) double sx[kSlots], sy[kSlots], sa[kSlots], sb[kSlots];
  int next = 0;
  unsigned live = 0;   // lanes that hold a point
  unsigned kept = 0;   // live lanes with a kept state
  long long it = 0;
  D a[kVectors], b[kVectors], a2[kVectors], b2[kVectors], x[kVectors], xx[kVectors];
  D yv[kVectors], yy[kVectors], ka[kVectors], kb[kVectors];
  D zero, unkept;
  L lane_bit;  // bit l in lane l: (bits & lane_bit) != 0 selects the lanes of a bit mask
  // A signalling NaN: arithmetic never gives one, so a state never matches it.
  const double no_state = __builtin_nans("");
  for (int l = 0; l < kLanes; ++l) zero[l] = 0.0, unkept[l] = no_state, lane_bit[l] = 1LL << l;

  // Gives the lanes `bits` of vector v their next points and their states, or none (an
  // idle lane iterates from z = 0 for c = 0, and nothing is read from it).
  auto refill = [&](int v, unsigned bits) __attribute__((always_inline)) {
    for (unsigned m = bits; m != 0; m &= m - 1) {
      const int s = v * kLanes + __builtin_ctz(m);
      if (next < n) {
        sa[s] = ra[next];
        sb[s] = rb[next];
        pixel[s] = idx[next];
        sx[s] = xs[pixel[s] - rows[next] * width];
        sy[s] = ys[rows[next]];
        ++next;
        start[s] = it - begun;
        keep_at[s] = it + kFirstKeep;
        live |= 1u << s;
      } else {
        sx[s] = sy[s] = sa[s] = sb[s] = 0;
      }
    }
    kept &= ~(bits << (v * kLanes));
    std::memcpy(&x[v], sx + v * kLanes, sizeof(D));
    std::memcpy(&yv[v], sy + v * kLanes, sizeof(D));
    const L fresh = (L)((static_cast<long long>(bits) & lane_bit) != 0);
    D na, nb;
    std::memcpy(&na, sa + v * kLanes, sizeof(D));
    std::memcpy(&nb, sb + v * kLanes, sizeof(D));
    a[v] = (D)(((L)na & fresh) | ((L)a[v] & ~fresh));
    b[v] = (D)(((L)nb & fresh) | ((L)b[v] & ~fresh));
    a2[v] = a[v] * a[v];  // the squares as the step forms them
    b2[v] = b[v] * b[v];
    ka[v] = (D)(((L)unkept & fresh) | ((L)ka[v] & ~fresh));
    kb[v] = (D)(((L)unkept & fresh) | ((L)kb[v] & ~fresh));
    xx[v] = x[v] * x[v];
    yy[v] = yv[v] * yv[v];
  };

  // Ends lane s with count k, after `done` iterations of its point.
  auto finish = [&](int s, long long k, long long done) __attribute__((always_inline)) {
    out[pixel[s]] = static_cast<int32_t>(k);
    made += done;
  };

#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    a[v] = b[v] = a2[v] = b2[v] = ka[v] = kb[v] = zero;
    refill(v, (1u << kLanes) - 1);
  }

  unsigned just_kept = 0;  // the lanes kept at iteration kept_at: their state is the kept one
  long long kept_at = -1;

  auto round_up = [](long long i, long long k) { return (i + k - 1) & ~(k - 1); };
  while (live != 0) {
    long long next_limit = kNever, next_keep = kNever;
    for (unsigned m = live; m != 0; m &= m - 1) {
      const int s = __builtin_ctz(m);
      next_limit = std::min(next_limit, start[s] + depth);
      next_keep = std::min(next_keep, keep_at[s]);
    }
    next_keep = round_up(next_keep, kKeepEvery);
    // The next iteration whose test compares the states; not the one just kept, whose
    // states are the kept ones.
    long long check_at = round_up(it, kCheckEvery);
    if (check_at == kept_at) check_at += kCheckEvery;
    // Iterate: the depth test before the escape test, as in the reference.
    unsigned finished = 0, pending = live;
#if KERNEL_LANES == 8
    __mmask8 pending_of[kVectors];
    auto split_pending = [&]() __attribute__((always_inline)) {
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) pending_of[v] = static_cast<__mmask8>(pending >> (v * kLanes));
    };
    split_pending();
#endif
    long long stop_at = std::min(next_limit, next_keep);
    for (;;) {
      if (it >= stop_at) break;
      bool event;
      if (it == check_at) {
        check_at += kCheckEvery;
#if KERNEL_LANES == 8
        U least = event_zero(pending_of[0], a2[0] + b2[0], a[0], b[0], ka[0], kb[0]);
#pragma GCC unroll 8
        for (int v = 1; v < kVectors; ++v)
          least = least_of(least, event_zero(pending_of[v], a2[v] + b2[v], a[v], b[v], ka[v], kb[v]));
        const __mmask8 any = _mm512_testn_epi64_mask((__m512i)least, (__m512i)least);
        event = !_kortestz_mask8_u8(any, any);
#else
        unsigned any = 0;
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v)
          any |= event_bits(a2[v] + b2[v], a[v], b[v], ka[v], kb[v]) << (v * kLanes);
        event = (any & pending) != 0;
#endif
      } else {
        unsigned any = 0;
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) any |= escaped_bits(a2[v] + b2[v]) << (v * kLanes);
        event = (any & pending) != 0;
      }

      if (event) {
        unsigned events = 0;
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v)
          events |= event_bits(a2[v] + b2[v], a[v], b[v], ka[v], kb[v]) << (v * kLanes);
        events &= pending;
        unsigned escaped = 0;
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) escaped |= escaped_bits(a2[v] + b2[v]) << (v * kLanes);
        escaped &= pending;
        unsigned cycled = events & ~escaped & kept;
        if (it == kept_at) cycled &= ~just_kept;
        if (const unsigned ended = escaped | cycled) {
          if (finished == 0 && it + kLinger < stop_at) stop_at = it + kLinger;
          finished |= ended;
          pending &= ~ended;
#if KERNEL_LANES == 8
          split_pending();
#endif
          for (unsigned m = escaped; m != 0; m &= m - 1) {
            const int s = __builtin_ctz(m);
            finish(s, it - start[s], it - start[s]);
          }
          for (unsigned m = cycled; m != 0; m &= m - 1) {
            const int s = __builtin_ctz(m);
            finish(s, depth, it - start[s]);
          }
          if (__builtin_popcount(finished) >= kRefillLanes || pending == 0) break;
        }
      }
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v)
        formula_step<F>(a[v], b[v], a2[v], b2[v], x[v], yv[v], xx[v], yy[v]);
      ++it;
    }
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    if (it >= next_limit) {
      for (unsigned m = pending; m != 0; m &= m - 1) {
        const int s = __builtin_ctz(m);
        if (start[s] + depth <= it) finished |= 1u << s, finish(s, depth, depth);
      }
    }
    live &= ~finished;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v)
      if (const unsigned bits = (finished >> (v * kLanes)) & ((1u << kLanes) - 1)) refill(v, bits);
    // At a multiple of kKeepEvery: keep the states of the lanes that are due, and of those
    // due within half their age, so that one stop serves several lanes.
    if (it >= next_keep) {
      unsigned keep = 0;
      for (unsigned m = live; m != 0; m &= m - 1) {
        const int s = __builtin_ctz(m);
        const long long age = it - start[s];
        if (keep_at[s] - it <= age / 2) {
          keep |= 1u << s;
          keep_at[s] = it + std::max(kFirstKeep, age);
        }
      }
      if (keep) {
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
          if (const unsigned bits = (keep >> (v * kLanes)) & ((1u << kLanes) - 1)) {
            const L sel = (L)((static_cast<long long>(bits) & lane_bit) != 0);
            ka[v] = (D)(((L)a[v] & sel) | ((L)ka[v] & ~sel));
            kb[v] = (D)(((L)b[v] & sel) | ((L)kb[v] & ~sel));
          }
        }
        kept |= keep;
        just_kept = keep;
        kept_at = it;
      }
    }
  }
  return true;
}

// The quick first round for pictures of low counts, on the n pixels idx[] of the row
// whose pixel `base` is its column 0 (at height y): kSlots neighbouring pixels iterate
// side by side for at most kQuick iterations, with no bookkeeping per point. Each lane's
// done mask is added to acc at every escape test, so that a lane that escaped at the test
// of iteration k ends with acc = k - tests: its count is tests + acc. Pixels still running
// after kQuick iterations go to rest[], their states to ra[] and rb[], for count_pixels
// to go on from; returns how many. Adds the iterations made for the points finished here
// to `made`. A group of kSlots neighbouring columns (the usual case) is read and written
// as whole vectors.
constexpr int kQuick = 40;

template <int F>
KERNEL_TARGET static int count_quick(int depth, const double* xs, int base, double y,
                                     const int32_t* idx, int n, int32_t* out, int32_t* rest,
                                     double* ra, double* rb, long long& made) {
  using I = int __attribute__((vector_size(KERNEL_LANES * 4)));
  using LL = long long __attribute__((vector_size(KERNEL_LANES * 8)));
  LL made_lanes{};  // the counts of whole groups, lane by lane
  const int rounds = depth < kQuick ? depth : kQuick;
  int left = 0;
  D zero, eight, yv;
  for (int l = 0; l < kLanes; ++l) zero[l] = 0.0, eight[l] = kEscapeSquare, yv[l] = y;
  const L none = (L)(zero != zero);
  const D yy = yv * yv;
  alignas(64) double tx[kSlots];
  alignas(64) int32_t tk[kSlots];
  alignas(64) double ta[kSlots], tb[kSlots];
  for (int c = 0; c < n; c += kSlots) {
    const int m = n - c < kSlots ? n - c : kSlots;
    const bool whole = m == kSlots && idx[c + kSlots - 1] - idx[c] == kSlots - 1;
    const double* px = xs + (idx[c] - base);
    if (!whole) {
      for (int s = 0; s < kSlots; ++s) tx[s] = s < m ? xs[idx[c + s] - base] : 0.0;
      px = tx;
    }
    D a[kVectors], b[kVectors], a2[kVectors], b2[kVectors], x[kVectors], xx[kVectors];
    L done[kVectors], acc[kVectors];
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      std::memcpy(&x[v], px + v * kLanes, sizeof(D));
      xx[v] = x[v] * x[v];
      a[v] = b[v] = a2[v] = b2[v] = zero;
      done[v] = acc[v] = none;
    }
    // Lanes past the end of the pixels count as finished from the start.
    for (int s = m; s < kSlots; ++s) done[s / kLanes][s % kLanes] = -1;
    int tests = 0;
    bool all_done = false;
    while (tests < rounds) {
      // The depth test (tests < depth here) before the escape test, as in the reference.
      L all = ~none;
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        done[v] |= (L)((a2[v] + b2[v]) >= eight);
        acc[v] += done[v];
        all &= done[v];
      }
      ++tests;
      if (lane_bits_all(all)) {
        all_done = true;
        break;
      }
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) formula_step<F>(a[v], b[v], a2[v], b2[v], x[v], yv, xx[v], yy);
    }
    // The test after the last round: with depth <= kQuick it is the depth test, which
    // ends every lane still running with the count depth (= tests, acc 0).
    if (!all_done && rounds < depth) {
      L all = ~none;
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        done[v] |= (L)((a2[v] + b2[v]) >= eight);
        acc[v] += done[v];
        all &= done[v];
      }
      ++tests;
      all_done = lane_bits_all(all);
    } else {
      all_done = true;
    }
    I k[kVectors];
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) k[v] = __builtin_convertvector(acc[v] + tests, I);
    if (whole && all_done) {
      std::memcpy(out + idx[c], k, sizeof k);
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) made_lanes += __builtin_convertvector(k[v], LL);
      continue;
    }
    std::memcpy(tk, k, sizeof k);
    if (!all_done) {
      std::memcpy(ta, a, sizeof a);
      std::memcpy(tb, b, sizeof b);
    }
    for (int s = 0; s < m; ++s) {
      if (all_done || done[s / kLanes][s % kLanes]) {
        out[idx[c + s]] = tk[s];
        made += tk[s];
      } else {
        rest[left] = idx[c + s];
        ra[left] = ta[s];
        rb[left] = tb[s];
        ++left;
      }
    }
  }
  for (int l = 0; l < kLanes; ++l) made += made_lanes[l];
  return left;
}

template <int F>
KERNEL_TARGET static bool count_band_pixels(int depth, const double* xs, int width,
                                            const double* ys, const int32_t* idx, int n,
                                            int32_t* out, long long& made,
                                            const std::atomic<bool>* cancel) {
  // The pixels the quick round passes on, their rows and their states.
  int32_t stack_rest[kStackRow], stack_rows[kStackRow];
  double stack_a[kStackRow], stack_b[kStackRow];
  thread_local std::vector<int32_t> wide_rest, wide_rows;
  thread_local std::vector<double> wide_a, wide_b;
  int32_t *rest = stack_rest, *rows = stack_rows;
  double *ra = stack_a, *rb = stack_b;
  if (n > kStackRow) {
    wide_rest.resize(n);
    wide_rows.resize(n);
    wide_a.resize(n);
    wide_b.resize(n);
    rest = wide_rest.data(), rows = wide_rows.data(), ra = wide_a.data(), rb = wide_b.data();
  }
  // The quick round row by row, then the pixels of every row that it passed on together,
  // so that the lanes stay busy until the last row's points are nearly all done.
  int left = 0;
  for (int i = 0, row = idx[0] / width; i < n; ++row) {
    const int row_end = (row + 1) * width;
    int end = i;
    while (end < n && idx[end] < row_end) ++end;
    const int passed = count_quick<F>(depth, xs, row * width, ys[row], idx + i, end - i, out,
                                      rest + left, ra + left, rb + left, made);
    for (int k = left; k < left + passed; ++k) rows[k] = row;
    left += passed;
    i = end;
  }
  if (left == 0) return true;
  return count_pixels<F>(depth, xs, width, ys, rest, rows, ra, rb, kQuick, left, out, made,
                         cancel);
}

// The kernel's entry: the counts of the pixels idx[0 .. n-1] (in order of rows) of a band
// of rows of `width` columns at x = xs[column], y = ys[row], pixel p being column
// p % width of row p / width; the iterations made for them are added to `made`. False
// when cancelled.
KERNEL_TARGET static bool count_pixels_of(int formula, int depth, const double* xs, int width,
                                          const double* ys, const int32_t* idx, int n,
                                          int32_t* out, long long& made,
                                          const std::atomic<bool>* cancel) {
  switch (formula) {
    case 2: return count_band_pixels<2>(depth, xs, width, ys, idx, n, out, made, cancel);
    case 3: return count_band_pixels<3>(depth, xs, width, ys, idx, n, out, made, cancel);
    case 4: return count_band_pixels<4>(depth, xs, width, ys, idx, n, out, made, cancel);
    default: return count_band_pixels<1>(depth, xs, width, ys, idx, n, out, made, cancel);
  }
}

#undef KERNEL_LANES
#undef KERNEL_VECTORS
#undef KERNEL_TARGET
