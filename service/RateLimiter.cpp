/*
 * Limits how often each key may act, using a token bucket per key. Keys are spread by hash over
 * shards with a lock each, so callers on different shards do not wait for one another. Buckets
 * refill by elapsed time when they are next used, without a timer.
 */
#include "service/RateLimiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace sk::service {

namespace {
constexpr std::size_t kPruneAbove = 50'000; // keys per shard before refilled buckets are dropped
}

// A burst below 1 would keep every bucket under the one token a call costs.
RateLimiter::RateLimiter(double perSecond, double burst) : m_rate(perSecond), m_burst(std::max(1.0, burst)) {}

// Call with the shard's lock held. A refilled bucket equals a new one, so dropping it changes no
// answer.
void RateLimiter::prune(Shard& s, std::chrono::steady_clock::time_point now) {
    for (auto it = s.buckets.begin(); it != s.buckets.end();) {
        const double elapsed = std::chrono::duration<double>(now - it->second.at).count();
        if (it->second.tokens + elapsed * m_rate >= m_burst) {
            it = s.buckets.erase(it);
        } else {
            ++it;
        }
    }
}

bool RateLimiter::allow(std::string_view key, int* retryAfterSeconds) {
    if (m_rate <= 0) {
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    Shard& shard = m_shards[std::hash<std::string_view>{}(key) % m_shards.size()];
    std::lock_guard lock(shard.mutex);
    auto it = shard.buckets.find(std::string(key));
    if (it == shard.buckets.end()) {
        if (shard.buckets.size() >= kPruneAbove) {
            prune(shard, now);
        }
        it = shard.buckets.emplace(std::string(key), Bucket{m_burst, now}).first;
    }
    Bucket& b = it->second;
    const double elapsed = std::chrono::duration<double>(now - b.at).count();
    b.tokens = std::min(m_burst, b.tokens + elapsed * m_rate);
    b.at = now;
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return true;
    }
    // With 0.25 tokens left at 0.5 per second, 0.75 / 0.5 = 1.5 rounds up to 2 seconds.
    if (retryAfterSeconds) {
        *retryAfterSeconds = std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / m_rate)));
    }
    return false;
}

} // namespace sk::service
