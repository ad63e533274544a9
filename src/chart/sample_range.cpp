#include "chart/sample_range.h"

#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool sample_range(const float* p, int32_t n, float& mn, float& mx)
{
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        // minps/maxps return their second operand when either is NaN, so a
        // sample without value leaves the running extremes as they are.
        __m128 vlo = _mm_set1_ps(lo);
        __m128 vhi = _mm_set1_ps(hi);
        for (; i + 4 <= n; i += 4) {
            const __m128 v = _mm_loadu_ps(p + i);
            vlo = _mm_min_ps(v, vlo);
            vhi = _mm_max_ps(v, vhi);
        }
        alignas(16) float l[4];
        alignas(16) float h[4];
        _mm_store_ps(l, vlo);
        _mm_store_ps(h, vhi);
        for (int k = 0; k < 4; ++k) {
            if (l[k] < lo)
                lo = l[k];
            if (h[k] > hi)
                hi = h[k];
        }
    }
#endif
    for (; i < n; ++i) {
        const float v = p[i];
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    // Any number, infinities included, leaves lo <= hi.
    if (!(lo <= hi))
        return false;
    mn = lo;
    mx = hi;
    return true;
}
