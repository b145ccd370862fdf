// Fixed workloads for `valgrind --tool=callgrind`, which counts instructions only inside
// runWorkload (see callgrind.sh). Usage: shifter_instructions <workload> <repetitions>
// with workload one of: ours-<N>, fftw-<N>, shifter-kept, shifter-moved (a major third up),
// shifter-down-kept, shifter-down-moved (a fourth down).

#include "Workloads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
template <typename W>
[[gnu::noinline]] void runWorkload(W& workload, int repetitions)
{
    for (int i = 0; i < repetitions; ++i)
        workload.run();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s ours-<N>|fftw-<N>|shifter-[down-]kept|shifter-[down-]moved repetitions\n",
                     argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    const int repetitions = std::atoi(argv[2]);
    if (name.rfind("ours-", 0) == 0)
    {
        lume::bench::OursPair pair(static_cast<std::size_t>(std::atoi(name.c_str() + 5)));
        runWorkload(pair, repetitions);
    }
    else if (name.rfind("fftw-", 0) == 0)
    {
        lume::bench::FftwPair pair(static_cast<std::size_t>(std::atoi(name.c_str() + 5)));
        runWorkload(pair, repetitions);
    }
    else if (name == "shifter-kept" || name == "shifter-moved")
    {
        lume::bench::ShifterRun shifter(name == "shifter-kept");
        runWorkload(shifter, repetitions);
    }
    else if (name == "shifter-down-kept" || name == "shifter-down-moved")
    {
        // A fourth down: the other direction takes other paths (wider lookups, unread top bins).
        lume::bench::ShifterRun shifter(name == "shifter-down-kept", -5.0);
        runWorkload(shifter, repetitions);
    }
    else
        return 2;
    return 0;
}
