// How long to wait before the list stream is asked for again: 1 s after the
// first failure, doubling with each failure in a row up to 60 s, each wait
// shortened by a random part of up to a fifth (so that many clients dropped
// at once do not come back at once). A stream that stayed open for
// kStayedOpen or longer counts as a success: the next wait starts again at
// 1 s.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace stream {

class ReconnectPolicy {
  public:
    static constexpr std::chrono::milliseconds kFirstWait{1000};
    static constexpr std::chrono::milliseconds kLongestWait{60000};
    static constexpr std::chrono::milliseconds kStayedOpen{30000};

    // Gives a number in [0, 1); the tests pass a fixed one.
    using Random = std::function<double()>;

    explicit ReconnectPolicy(Random random) : m_random(std::move(random)) {}

    // The wait after a session that was open for `openFor` (zero when it
    // never opened), before the next attempt.
    std::chrono::milliseconds NextWait(std::chrono::milliseconds openFor);

  private:
    Random m_random;
    std::chrono::milliseconds m_base{0};  // zero: no failure in a row yet
};

}  // namespace stream
