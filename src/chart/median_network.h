#pragma once
// Median of 3, 5, 7, 9 or 11 values by selection networks: fixed sequences of
// compare-exchange steps that leave the median in the middle place. They have
// no data-dependent branches, so noisy readings cost the same as quiet ones,
// and with the sequence known at compile time the values stay in registers.
// Each network is Batcher's odd-even merge sort reduced to the steps that
// reach the middle place.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

struct t_exchange {
    uint8_t lo, hi;   // afterwards v[lo] <= v[hi]
};

inline constexpr t_exchange MEDIAN_OF_3[] = {
    {0, 1}, {0, 2}, {1, 2}
};

inline constexpr t_exchange MEDIAN_OF_5[] = {
    {0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}, {0, 4}, {2, 4}, {1, 2}, {3, 4}, {2, 4}, {1, 2}
};

inline constexpr t_exchange MEDIAN_OF_7[] = {
    {0, 1}, {2, 3}, {4, 5}, {0, 2}, {1, 3}, {4, 6}, {1, 2}, {5, 6}, {0, 4}, {1, 5}, {2, 6}, {2, 4},
    {3, 5}, {1, 2}, {3, 4}, {5, 6}, {2, 4}, {3, 5}, {3, 4}
};

inline constexpr t_exchange MEDIAN_OF_9[] = {
    {0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {1, 2}, {5, 6}, {0, 4}, {1, 5},
    {2, 6}, {3, 7}, {2, 4}, {3, 5}, {1, 2}, {3, 4}, {5, 6}, {0, 8}, {4, 8}, {2, 4}, {3, 5}, {3, 4}
};

inline constexpr t_exchange MEDIAN_OF_11[] = {
    {0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {8, 10}, {1, 2},
    {5, 6}, {9, 10}, {0, 4}, {1, 5}, {2, 6}, {3, 7}, {2, 4}, {3, 5}, {1, 2}, {3, 4}, {5, 6},
    {9, 10}, {0, 8}, {1, 9}, {2, 10}, {4, 8}, {5, 9}, {6, 10}, {3, 5}, {6, 8}, {5, 6}
};

// Four counts converted to floats, one median per lane.
using v4f32 = float __attribute__((vector_size(16)));

namespace median_network_detail {

// All ones where a < b, else zero: for one count, or lane by lane for a vector
// of counts.
inline int32_t less_mask(int32_t a, int32_t b) { return -static_cast<int32_t>(a < b); }
template <typename V>
inline V less_mask(V a, V b) { return a < b; }

// Orders two values with masks instead of a branch: a compiler turns a
// min/max pair of this shape into jumps, which noisy readings mispredict
// half the time. Works alike for single counts and vectors of counts.
template <typename T>
inline void exchange(T& lo, T& hi)
{
    const T a = lo;
    const T b = hi;
    const T m = less_mask(a, b);
    lo = (a & m) | (b & ~m);
    hi = (b & m) | (a & ~m);
}

// For vectors of floats the vector unit has a minimum and a maximum of its own
// (one instruction each, where 32-bit integers need a compare and a blend), and
// counts below 2^24 are exact as floats.
inline void exchange(v4f32& lo, v4f32& hi)
{
    const v4f32 a = lo;
    const v4f32 b = hi;
#if defined(__SSE__)
    // The compiler keeps a compare and blends for the plain form below.
    lo = _mm_min_ps(a, b);
    hi = _mm_max_ps(a, b);
#else
    lo = a < b ? a : b;
    hi = a < b ? b : a;
#endif
}

template <const auto& NET, typename T, std::size_t... I>
inline void run(T* v, std::index_sequence<I...>)
{
    (exchange(v[NET[I].lo], v[NET[I].hi]), ...);
}

} // namespace median_network_detail

// Runs the network for N values over v[0..N-1] in place; v[N / 2] is then the
// median. T is a count or a vector of counts (one median per lane).
template <int N, const auto& NET, typename T>
inline T median_by_network(T* v)
{
    median_network_detail::run<NET>(v, std::make_index_sequence<std::size(NET)>{});
    return v[N / 2];
}
