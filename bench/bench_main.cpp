// The one main() of kalvex-bench; every other bench/*.cpp only registers
// benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
