#pragma once
// Token buckets per key (an address, a player): `burst` requests at once, then `perSecond` on average.
// A rate of 0 turns the rule off. Memory stays bounded: keys whose bucket has refilled are dropped
// when the table grows.

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sk::service {

class RateLimiter {
public:
    RateLimiter(double perSecond, double burst);
    /// True when the request may go ahead; otherwise `retryAfterSeconds` says when one token is back.
    bool allow(std::string_view key, int* retryAfterSeconds = nullptr);
    bool enabled() const { return m_rate > 0; }

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
    };
    void prune(Shard& s, std::chrono::steady_clock::time_point now);
    double m_rate;
    double m_burst;
    std::array<Shard, 16> m_shards;
};

} // namespace sk::service
