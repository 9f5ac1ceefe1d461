// A name lookup that does not answer until the test lets it: a stand-in for
// a resolver whose packets are dropped. Each lookup it starts blocks on a
// gate shared by all its copies; opening the gate (the destructor does)
// lets every lookup still blocked end with "not found", so no lookup thread
// outlives the test by more than a moment. Header-only, Qt-free: core tests
// use it too.
#pragma once

#include "core/net/exchange_limits.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class StuckResolver {
  public:
    StuckResolver() : m_gate(std::make_shared<Gate>()) {}
    ~StuckResolver() { Open(); }
    StuckResolver(const StuckResolver&) = delete;
    StuckResolver& operator=(const StuckResolver&) = delete;

    // The lookup to put into net::ExchangeLimits::resolve.
    net::Resolver Resolver() const {
        return [gate = m_gate](const std::string&, uint16_t) {
            gate->started.fetch_add(1);
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&gate] { return gate->open; });
            return std::vector<net::ResolvedAddress>{};
        };
    }

    // How many lookups were started so far (any thread).
    int Started() const { return m_gate->started.load(); }

    void Open() {
        const std::lock_guard lock(m_gate->mutex);
        m_gate->open = true;
        m_gate->opened.notify_all();
    }

  private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> started{0};
    };
    std::shared_ptr<Gate> m_gate;
};
