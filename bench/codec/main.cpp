// The codec benchmark: runs every section that is built in and fails when any of them fails.
#include "bench_codec.h"

#include <cstdio>

int main()
{
    int failures = 0;
    failures += runCryptoBench() != 0;
    if (runTableScanBench)
        failures += runTableScanBench() != 0;
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
