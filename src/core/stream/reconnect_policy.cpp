/*
 * Doubles the wait on each call up to a cap, starting over at the first wait after a long enough
 * open time, and takes off up to 20% at random.
 */
#include "core/stream/reconnect_policy.h"

#include <algorithm>

namespace stream {

std::chrono::milliseconds ReconnectPolicy::NextWait(std::chrono::milliseconds openFor) {
    if (openFor >= kStayedOpen || m_base.count() == 0) {
        m_base = kFirstWait;
    } else {
        m_base = std::min(m_base * 2, kLongestWait);
    }
    const double random = m_random ? std::clamp(m_random(), 0.0, 1.0) : 0.0;
    const auto jitter = std::chrono::milliseconds(
        static_cast<long long>(static_cast<double>(m_base.count()) * 0.2 * random));
    // m_base itself stays without jitter, so the next doubling is exact.
    return m_base - jitter;
}

}  // namespace stream
