#include "fault_injector.h"

#include <algorithm>

fault_injector::fault_injector(const fault_settings& s, uint64_t seed, clock::time_point start,
                               std::vector<int> served_addrs)
    : s_(s), rng_(seed ^ 0xFA17FA17FA17FA17ull), start_(start), served_(std::move(served_addrs))
{
}

bool fault_injector::happens(double p)
{
    // Always draw, so that one option's setting does not shift the random
    // sequence of the others.
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
    return p >= 1 || u < p;
}

bool fault_injector::in_outage(clock::time_point now) const
{
    if (s_.outage_len <= 0)
        return false;
    const double t = std::chrono::duration<double>(now - start_).count();
    return t >= s_.outage_start && t < s_.outage_start + s_.outage_len;
}

fault_plan fault_injector::plan(clock::time_point now)
{
    fault_plan f;
    const bool drop = happens(s_.drop);
    f.exception = happens(s_.exception);
    f.bad_crc = happens(s_.crc);
    const bool noise = happens(s_.noise);
    f.silent = drop || in_outage(now);
    if (noise) {
        const int n = 1 + int(rng_() % 4);
        while (int(f.junk.size()) < n) {
            const auto b = uint8_t(rng_());
            // Never a served address, so a master can resynchronise on the answer.
            if (std::find(served_.begin(), served_.end(), int(b)) == served_.end())
                f.junk.push_back(b);
        }
    }
    return f;
}
