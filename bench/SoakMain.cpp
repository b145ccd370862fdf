// Runs one instance over hours of audio at one sample rate after another and prints what it
// kept: latency, finite and bounded output, meters back at the floor after silence, the heap
// as after prepareToPlay, and the time per block at the end against the start. Usage:
//   soak [hours]      (10 by default)
// Exits non-zero when any of the checks that do not depend on timing fails.
#include "Soak.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const double hours = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(hours > 0.0))
    {
        std::fprintf(stderr, "usage: soak [hours]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<lume::soak::RunReport> reports;
    bool sound = true;
    for (const auto& spec : lume::soak::schedule(hours))
    {
        reports.push_back(lume::soak::run(spec));
        sound = sound && reports.back().sound(lume::soak::outputBound);
        std::fprintf(stderr, "run at %.0f Hz done in %.1f s\n", spec.sampleRate, reports.back().wallSeconds);
    }
    std::fputs(lume::soak::describe(reports).c_str(), stdout);
    std::puts("end/start: median phrase block at the run's end over its start; noise(start): that median's "
              "interquartile range over it; note/steady: median silent block in the second after a loud note over "
              "one long after any sound, at the start/end");
    return sound ? 0 : 1;
}
