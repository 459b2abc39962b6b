#pragma once
// Wall and CPU time of a benchmark's runs. On a shared machine the wall
// clock mostly measures the neighbours; the CPU time says what it would be
// on a machine of its own.

#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <vector>

// The CPU time this process and its finished children have used, in ms.
inline double CpuMs()
{
    double ms = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        for (const timeval &t : {usage.ru_utime, usage.ru_stime})
            ms += static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    }
    return ms;
}

struct TTimes
{
    double Wall = 0;
    double Cpu = 0;
};

// The medians of wall and CPU time over the runs, in ms.
inline TTimes MedianMs(int runs, const std::function<void()> &run)
{
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int i = 0; i < runs; ++i) {
        const double cpu = CpuMs();
        QElapsedTimer timer;
        timer.start();
        run();
        walls.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        cpus.push_back(CpuMs() - cpu);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}
