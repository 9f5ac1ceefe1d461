// The one entry point of kalvex-bench; every other file of bench/ registers
// its benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
