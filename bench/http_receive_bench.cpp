// Receiving a large answer: ReceiveAnswer (storage doubling when full) beside a plain recv loop
// into a std::string, over a local stream socket pair fed by a writer thread.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <string>
#include <thread>

#include "core/net/http.h"

namespace {

// One connected pair per iteration. Both benchmarks build and destroy it inside the timed loop, so
// filling the string, starting the thread and joining it weigh on both alike.
struct Feed {
    explicit Feed(size_t bytes) : data(bytes, 'x') {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        reader = net::Socket(fds[0]);
        // Sending needs its own thread: an answer larger than the socket buffers would block the
        // sender until someone reads, and the reader runs on the benchmark's thread.
        writer = std::thread([this, fd = fds[1]] {
            net::Socket peer(fd);
            net::SendAll(peer, data);
        });
    }
    // The join comes before any member is destroyed, since the thread still reads data through
    // this, and destroying a joinable std::thread ends the process.
    ~Feed() { writer.join(); }
    std::string data;
    net::Socket reader;
    std::thread writer;
};

void BM_ReceiveAnswer(benchmark::State& state) {
    const auto bytes = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        Feed feed(bytes);
        const net::Answer answer = net::ReceiveAnswer(std::move(feed.reader));
        benchmark::DoNotOptimize(answer.received);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_PlainRecvIntoString(benchmark::State& state) {
    const auto bytes = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        Feed feed(bytes);
        std::string received;
        // With 1024 bytes a call, 64 KiB takes at least 64 recv calls and 32 MiB at least 32768.
        char piece[1024];
        for (;;) {
            const ssize_t n = recv(feed.reader.Fd(), piece, sizeof piece, 0);
            // Zero means the writer's end is closed and a negative value is an error; both end the
            // loop.
            if (n <= 0) {
                break;
            }
            received.append(piece, static_cast<size_t>(n));
        }
        benchmark::DoNotOptimize(received.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_ReceiveAnswer)
    ->Arg(64 << 10)
    ->Arg(4 << 20)
    ->Arg(32 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRecvIntoString)
    ->Arg(64 << 10)
    ->Arg(4 << 20)
    ->Arg(32 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
