// Sections of the codec benchmark. Each measures ours against its reference in the same run, prints its
// lines (with "ratio") and returns 0, or non-zero when it could not measure.
#pragma once

#include <chrono>
#include <functional>

// Cipher and key-derivation figures against OpenSSL (crypto_bench.cpp).
int runCryptoBench();

// Further sections live in their own files; a section whose file is not part of the build stays null.
__attribute__((weak)) int runTableScanBench();

// Best time in seconds of `rounds` runs of `work`: the least disturbed run is the closest to the real cost.
inline double bestSeconds(int rounds, const std::function<void()>& work)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = s < best ? s : best;
    }
    return best;
}
