// The vector kernel of the engine, included once per instruction set by engine.cpp inside
// a namespace of its own, with these macros set:
//   KERNEL_LANES   doubles per vector (2, 4 or 8)
//   KERNEL_VECTORS vectors iterated side by side (independent chains hide the latency)
//   KERNEL_TARGET  the function attribute that selects the instruction set
// No include guard: it is meant to be included several times.

using D = double __attribute__((vector_size(KERNEL_LANES * 8)));
using L = long long __attribute__((vector_size(KERNEL_LANES * 8)));
constexpr int kLanes = KERNEL_LANES;
constexpr int kVectors = KERNEL_VECTORS;
constexpr int kSlots = kLanes * kVectors;

// One bit per lane whose squared magnitude s has reached 8 (false for NaN, as in C).
KERNEL_TARGET static inline unsigned escaped_bits(D s) {
#if KERNEL_LANES == 8
  return _mm512_cmp_pd_mask((__m512d)s, _mm512_set1_pd(8.0), _CMP_GE_OQ);
#elif KERNEL_LANES == 4
  return _mm256_movemask_pd(_mm256_cmp_pd((__m256d)s, _mm256_set1_pd(8.0), _CMP_GE_OQ));
#else
  return _mm_movemask_pd(_mm_cmpge_pd((__m128d)s, _mm_set1_pd(8.0)));
#endif
}

// One iteration of formula F on every lane, in the reference's order of operations; xx
// and yy are x * x and y * y, which formula 2 subtracts.
template <int F>
KERNEL_TARGET static inline __attribute__((always_inline)) void step(D& a, D& b, D& a2, D& b2,
                                                                      D x, D y, D xx, D yy) {
  D na, nb;
  if constexpr (F == 2) {
    nb = ((5.0 * a) * b) - yy;
    na = (a2 - b2) - xx;
  } else if constexpr (F == 3) {
    nb = ((((4.0 * a2) * a) * b) - (((4.0 * a) * b2) * b)) - y;
    na = (((a2 * a2) - ((6.0 * a2) * b2)) + (b2 * b2)) - x;
  } else if constexpr (F == 4) {
    nb = ((b2 * b) - ((3.0 * b) * a2)) - y;
    na = (((3.0 * b2) * a) - (a2 * a)) - x;
  } else {
    nb = ((2.0 * a) * b) - y;
    na = (a2 - b2) - x;
  }
  a = na;
  b = nb;
  a2 = a * a;
  b2 = b * b;
}

// Counts the n pixels idx[0 .. n-1] of a row (x = xs[idx], the row's y) into out[idx].
// Each lane holds one point; a lane whose point is finished takes the next pixel, so the
// lanes stay busy whatever the counts. depth is at least 1. Returns false when cancelled.
//
// The lanes share one iteration counter `it`; a lane's count k is it minus the value of
// it when the lane took its point. The depth test therefore needs no vector: the first
// iteration at which some lane reaches depth is known in advance (next_limit).
template <int F>
KERNEL_TARGET static bool count_pixels(int depth, const double* xs, double y, const int32_t* idx,
                                       int n, int32_t* out, const std::atomic<bool>* cancel) {
  constexpr long long kNever = 1LL << 62;
  int pixel[kSlots];
  long long start[kSlots];  // it when the lane took its point; kNever for an idle lane
  int next = 0, active = 0;
  long long it = 0, next_limit = kNever;
  D a[kVectors], b[kVectors], a2[kVectors], b2[kVectors], x[kVectors], yv[kVectors];
  D xx[kVectors], yy[kVectors];
  D zero;
  for (int l = 0; l < kLanes; ++l) zero[l] = 0.0;

  // Gives the lanes `bits` of vector v their next points (or none: an idle lane iterates
  // z = 0 for c = 0, which stays 0 and never escapes). x and y go through memory; the rest
  // of the state is cleared with the mask of the lanes refilled.
  alignas(64) double tx[kLanes], ty[kLanes];
  auto refill = [&](int v, unsigned bits) {
    std::memcpy(tx, &x[v], sizeof(D));
    std::memcpy(ty, &yv[v], sizeof(D));
    L keep = (L)(zero == zero);
    for (unsigned m = bits; m != 0; m &= m - 1) {
      const int l = __builtin_ctz(m);
      const int s = v * kLanes + l;
      keep[l] = 0;
      if (pixel[s] >= 0) {
        out[pixel[s]] = static_cast<int32_t>(it - start[s]);
        --active;
      }
      if (next < n) {
        pixel[s] = idx[next++];
        tx[l] = xs[pixel[s]];
        ty[l] = y;
        start[s] = it;
        ++active;
      } else {
        pixel[s] = -1;
        tx[l] = ty[l] = 0;
        start[s] = kNever;
      }
    }
    std::memcpy(&x[v], tx, sizeof(D));
    std::memcpy(&yv[v], ty, sizeof(D));
    a[v] = (D)((L)a[v] & keep);
    b[v] = (D)((L)b[v] & keep);
    a2[v] = (D)((L)a2[v] & keep);
    b2[v] = (D)((L)b2[v] & keep);
    xx[v] = x[v] * x[v];
    yy[v] = yv[v] * yv[v];
  };
  auto find_next_limit = [&] {
    long long first = kNever;
    for (int s = 0; s < kSlots; ++s)
      if (start[s] != kNever && start[s] + depth < first) first = start[s] + depth;
    next_limit = first;
  };

  for (int v = 0; v < kVectors; ++v) {
    a[v] = b[v] = a2[v] = b2[v] = x[v] = yv[v] = zero;
    for (int l = 0; l < kLanes; ++l) pixel[v * kLanes + l] = -1;
    refill(v, (1u << kLanes) - 1);
  }
  find_next_limit();

  while (active > 0) {
    // Iterate until some lane is finished: the depth test before the escape test, as in
    // the reference; a finished lane's count is its k either way.
    for (;;) {
      if (it >= next_limit) break;
      unsigned any = 0;
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) any |= escaped_bits(a2[v] + b2[v]);
      if (any) break;
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) step<F>(a[v], b[v], a2[v], b2[v], x[v], yv[v], xx[v], yy[v]);
      ++it;
    }
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      unsigned bits = escaped_bits(a2[v] + b2[v]);
      if (it >= next_limit)
        for (int l = 0; l < kLanes; ++l)
          if (start[v * kLanes + l] + depth <= it) bits |= 1u << l;
      if (bits) refill(v, bits);
    }
    find_next_limit();
  }
  return true;
}

KERNEL_TARGET static bool count_pixels_of(int formula, int depth, const double* xs, double y,
                                          const int32_t* idx, int n, int32_t* out,
                                          const std::atomic<bool>* cancel) {
  switch (formula) {
    case 2: return count_pixels<2>(depth, xs, y, idx, n, out, cancel);
    case 3: return count_pixels<3>(depth, xs, y, idx, n, out, cancel);
    case 4: return count_pixels<4>(depth, xs, y, idx, n, out, cancel);
    default: return count_pixels<1>(depth, xs, y, idx, n, out, cancel);
  }
}
