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

KERNEL_TARGET static inline bool any_lane(L m) {
#if KERNEL_LANES == 8
  return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) != 0;
#elif KERNEL_LANES == 4
  return _mm256_movemask_pd((__m256d)m) != 0;
#else
  return _mm_movemask_pd((__m128d)m) != 0;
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
template <int F>
KERNEL_TARGET static bool count_pixels(int depth, const double* xs, double y, const int32_t* idx,
                                       int n, int32_t* out, const std::atomic<bool>* cancel) {
  // The lanes' state between bursts of iterations, slot s = vector s / kLanes, lane s % kLanes.
  alignas(64) double sa[kSlots], sb[kSlots], sa2[kSlots], sb2[kSlots];
  alignas(64) double sx[kSlots], sy[kSlots], sk[kSlots];
  alignas(64) long long sdone[kSlots];
  int pixel[kSlots];
  // A lane without a point iterates z = 0 for c = 0, which stays 0 and never finishes.
  constexpr double kIdle = -1e300;
  int next = 0, active = 0;
  auto load_point = [&](int s) {
    sa[s] = sb[s] = sa2[s] = sb2[s] = 0;
    if (next < n) {
      pixel[s] = idx[next++];
      sx[s] = xs[pixel[s]];
      sy[s] = y;
      sk[s] = 0;
      ++active;
    } else {
      pixel[s] = -1;
      sx[s] = sy[s] = 0;
      sk[s] = kIdle;
    }
  };
  for (int s = 0; s < kSlots; ++s) load_point(s);

  D limit;
  for (int l = 0; l < kLanes; ++l) limit[l] = depth;
  const D eight = limit * 0.0 + 8.0;

  while (active > 0) {
    D a[kVectors], b[kVectors], a2[kVectors], b2[kVectors], x[kVectors], yv[kVectors];
    D xx[kVectors], yy[kVectors], k[kVectors];
    L done[kVectors];
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      std::memcpy(&a[v], sa + v * kLanes, sizeof(D));
      std::memcpy(&b[v], sb + v * kLanes, sizeof(D));
      std::memcpy(&a2[v], sa2 + v * kLanes, sizeof(D));
      std::memcpy(&b2[v], sb2 + v * kLanes, sizeof(D));
      std::memcpy(&x[v], sx + v * kLanes, sizeof(D));
      std::memcpy(&yv[v], sy + v * kLanes, sizeof(D));
      std::memcpy(&k[v], sk + v * kLanes, sizeof(D));
      xx[v] = x[v] * x[v];
      yy[v] = yv[v] * yv[v];
    }
    // Iterate until some lane is finished: the depth test before the escape test, as in
    // the reference; a finished lane's count is its k either way.
    for (;;) {
      L any{};
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        done[v] = (L)((k[v] >= limit) | ((a2[v] + b2[v]) >= eight));
        any |= done[v];
      }
      if (any_lane(any)) break;
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        step<F>(a[v], b[v], a2[v], b2[v], x[v], yv[v], xx[v], yy[v]);
        k[v] += 1.0;
      }
    }
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      std::memcpy(sa + v * kLanes, &a[v], sizeof(D));
      std::memcpy(sb + v * kLanes, &b[v], sizeof(D));
      std::memcpy(sa2 + v * kLanes, &a2[v], sizeof(D));
      std::memcpy(sb2 + v * kLanes, &b2[v], sizeof(D));
      std::memcpy(sk + v * kLanes, &k[v], sizeof(D));
      std::memcpy(sdone + v * kLanes, &done[v], sizeof(L));
    }
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    for (int s = 0; s < kSlots; ++s) {
      if (!sdone[s]) continue;
      out[pixel[s]] = static_cast<int32_t>(sk[s]);
      --active;
      load_point(s);
    }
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
