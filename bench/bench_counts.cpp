// Prints the benchmarks' 100 counts, one a line, for the runs of vorb-cli;
// with --qt-version, the version of the Qt library it runs with instead.

#include "benchdata.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--qt-version") == 0) {
        std::printf("%s\n", qVersion());
        return 0;
    }
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        std::printf("%s\n", qPrintable(BenchCountText(row)));
    return 0;
}
