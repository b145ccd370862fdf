#pragma once

// The level matcher's step, written once over a lane type `W` whose operations its namespace
// holds: the two-voice pass of the engine's tables (MatchBody.h, four lanes) and one voice at a
// time (LevelMatcher.cpp, one lane), so both give each voice the same arithmetic.

namespace lume::engine
{
/** A mean square one step on: e + c·(x² − e). */
template <typename W>
inline W envelopeStep(W envelope, W x, W c) noexcept
{
    return envelope + c * (x * x - envelope);
}

/** The constants of gainStep, in lanes. */
template <typename W>
struct MatchConstants
{
    W creep, low, high, inputFloor, outputFloor, zero;
};

/** The gain crept towards √(input / output) clamped to [low, high], while both envelopes are
    above their floors. */
template <typename W>
inline W gainStep(W gain, W input, W output, const MatchConstants<W>& k) noexcept
{
    const W ratio = min(k.high, max(k.low, sqrt(input / output)));
    const W moving = select(less(k.outputFloor, output), less(k.inputFloor, input), k.zero);
    return select(moving, gain + (ratio - gain) * k.creep, gain);
}
} // namespace lume::engine
