// The vector kernel of the engine, included once per instruction set by engine.cpp inside
// a namespace of its own, with these macros set:
//   KERNEL_LANES   doubles per vector (2, 4 or 8; 2 for WebAssembly SIMD)
//   KERNEL_VECTORS vectors iterated side by side (independent chains hide the latency)
//   KERNEL_TARGET  the function attribute that selects the instruction set
// No include guard: it is meant to be included several times.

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

// Counts the n pixels idx[0 .. n-1] of a row (x = xs[idx], the row's y) into out[idx].
// Each lane holds one point; a lane whose point is finished takes the next pixel, so the
// lanes stay busy whatever the counts. depth is at least 1. Returns false when cancelled.
//
// The lanes share one iteration counter `it`; a lane's count k is it minus the value of
// it when the lane took its point. The depth test therefore needs no vector: the first
// iteration at which some lane reaches depth is known in advance (next_limit).
// A lane that escapes notes its count and is masked out of the escape test (its z runs
// off to infinity, harmlessly); it waits for new work until a few lanes are finished or
// it has waited kLinger iterations, so that one refill serves several lanes.
template <int F>
KERNEL_TARGET static bool count_pixels(int depth, const double* xs, double y, const int32_t* idx,
                                       int n, int32_t* out, const std::atomic<bool>* cancel) {
  constexpr long long kNever = 1LL << 62;
  constexpr int kRefillLanes = kSlots >= 8 ? kSlots / 4 : 1;
  constexpr long long kLinger = 16;
  int pixel[kSlots];
  long long start[kSlots];  // it when the lane took its point
  long long ended_at[kSlots];
  alignas(64) double sx[kSlots], sy[kSlots];  // the lanes' points, for refills
  int next = 0;
  unsigned live = 0;  // lanes that hold a point
  long long it = 0, next_limit = kNever;
  D a[kVectors], b[kVectors], a2[kVectors], b2[kVectors], x[kVectors], yv[kVectors];
  D xx[kVectors], yy[kVectors];
  D zero;
  L lane_bit;
  for (int l = 0; l < kLanes; ++l) zero[l] = 0.0, lane_bit[l] = 1LL << l;
  const L none = (L)(zero != zero);

  // Gives the lanes `bits` of vector v their next points, or none (an idle lane iterates
  // z = 0 for c = 0, which stays 0 and never escapes); the state of those lanes restarts
  // at z = 0.
  auto refill = [&](int v, unsigned bits) {
    for (unsigned m = bits; m != 0; m &= m - 1) {
      const int s = v * kLanes + __builtin_ctz(m);
      if (next < n) {
        pixel[s] = idx[next++];
        sx[s] = xs[pixel[s]];
        sy[s] = y;
        start[s] = it;
        live |= 1u << s;
      } else {
        sx[s] = sy[s] = 0;
      }
    }
    std::memcpy(&x[v], sx + v * kLanes, sizeof(D));
    std::memcpy(&yv[v], sy + v * kLanes, sizeof(D));
    const L keep = ((none + static_cast<long long>(bits)) & lane_bit) == 0;
    a[v] = (D)((L)a[v] & keep);
    b[v] = (D)((L)b[v] & keep);
    a2[v] = (D)((L)a2[v] & keep);
    b2[v] = (D)((L)b2[v] & keep);
    xx[v] = x[v] * x[v];
    yy[v] = yv[v] * yv[v];
  };

  for (int v = 0; v < kVectors; ++v) {
    a[v] = b[v] = a2[v] = b2[v] = zero;
    refill(v, (1u << kLanes) - 1);
  }

  while (live != 0) {
    next_limit = kNever;
    for (unsigned m = live; m != 0; m &= m - 1) {
      const int s = __builtin_ctz(m);
      if (start[s] + depth < next_limit) next_limit = start[s] + depth;
    }
    // Iterate: the depth test before the escape test, as in the reference; a finished
    // lane's count is its k either way.
    unsigned finished = 0;
    long long stop_at = next_limit;
    for (;;) {
      if (it >= stop_at) break;
      unsigned escaped = 0;
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) escaped |= escaped_bits(a2[v] + b2[v]) << (v * kLanes);
      escaped &= live & ~finished;
      if (escaped) {
        if (finished == 0 && it + kLinger < stop_at) stop_at = it + kLinger;
        finished |= escaped;
        for (unsigned m = escaped; m != 0; m &= m - 1) ended_at[__builtin_ctz(m)] = it;
        if (__builtin_popcount(finished) >= kRefillLanes || finished == live) break;
      }
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) formula_step<F>(a[v], b[v], a2[v], b2[v], x[v], yv[v], xx[v], yy[v]);
      ++it;
    }
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    if (it >= next_limit) {
      for (unsigned m = live & ~finished; m != 0; m &= m - 1) {
        const int s = __builtin_ctz(m);
        if (start[s] + depth <= it) finished |= 1u << s, ended_at[s] = it;
      }
    }
    for (unsigned m = finished; m != 0; m &= m - 1) {
      const int s = __builtin_ctz(m);
      out[pixel[s]] = static_cast<int32_t>(ended_at[s] - start[s]);
    }
    live &= ~finished;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v)
      if (const unsigned bits = (finished >> (v * kLanes)) & ((1u << kLanes) - 1)) refill(v, bits);
  }
  return true;
}

// The quick first round for pictures of low counts: kSlots neighbouring pixels iterate
// side by side for at most kQuick iterations, with no bookkeeping per point. Each lane's
// done mask is added to acc at every escape test, so that a lane that escaped at the test
// of iteration k ends with acc = k - tests: its count is tests + acc. Pixels still running
// after kQuick iterations go to rest[] (count_pixels computes them again from z = 0, so
// their counts do not depend on this round); returns how many. A group of kSlots
// neighbouring columns (the usual case) is read and written as whole vectors.
constexpr int kQuick = 40;

template <int F>
KERNEL_TARGET static int count_quick(int depth, const double* xs, double y, const int32_t* idx,
                                     int n, int32_t* out, int32_t* rest) {
  using I = int __attribute__((vector_size(KERNEL_LANES * 4)));
  const int rounds = depth < kQuick ? depth : kQuick;
  int left = 0;
  D zero, eight, yv;
  for (int l = 0; l < kLanes; ++l) zero[l] = 0.0, eight[l] = kEscapeSquare, yv[l] = y;
  const L none = (L)(zero != zero);
  const D yy = yv * yv;
  alignas(64) double tx[kSlots];
  alignas(64) int32_t tk[kSlots];
  for (int c = 0; c < n; c += kSlots) {
    const int m = n - c < kSlots ? n - c : kSlots;
    const bool whole = m == kSlots && idx[c + kSlots - 1] - idx[c] == kSlots - 1;
    const double* px = xs + idx[c];
    if (!whole) {
      for (int s = 0; s < kSlots; ++s) tx[s] = s < m ? xs[idx[c + s]] : 0.0;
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
      continue;
    }
    std::memcpy(tk, k, sizeof k);
    for (int s = 0; s < m; ++s) {
      if (all_done || done[s / kLanes][s % kLanes]) out[idx[c + s]] = tk[s];
      else rest[left++] = idx[c + s];
    }
  }
  return left;
}

template <int F>
KERNEL_TARGET static bool count_row_pixels(int depth, const double* xs, double y,
                                           const int32_t* idx, int n, int32_t* out,
                                           const std::atomic<bool>* cancel) {
  int32_t stack_rest[kStackRow];
  std::vector<int32_t> wide_rest;
  int32_t* rest = stack_rest;
  if (n > kStackRow) {
    wide_rest.resize(n);
    rest = wide_rest.data();
  }
  const int left = count_quick<F>(depth, xs, y, idx, n, out, rest);
  if (left == 0) return true;
  return count_pixels<F>(depth, xs, y, rest, left, out, cancel);
}

KERNEL_TARGET static bool count_pixels_of(int formula, int depth, const double* xs, double y,
                                          const int32_t* idx, int n, int32_t* out,
                                          const std::atomic<bool>* cancel) {
  switch (formula) {
    case 2: return count_row_pixels<2>(depth, xs, y, idx, n, out, cancel);
    case 3: return count_row_pixels<3>(depth, xs, y, idx, n, out, cancel);
    case 4: return count_row_pixels<4>(depth, xs, y, idx, n, out, cancel);
    default: return count_row_pixels<1>(depth, xs, y, idx, n, out, cancel);
  }
}
