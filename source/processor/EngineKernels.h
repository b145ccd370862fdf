#pragma once

// The engine's vector loops: the voice mix, the level matcher's two-voice pass and the pitch
// tracker's low-pass pair. Each is written once over a four-lane type (MixBody.h, MatchBody.h,
// LowPassBody.h), compiled once per target like the shifter's kernels and chosen by the same
// one CPU probe (shifter/Kernels.h). The loops are four lanes wide by nature, so every table
// gives the same samples bit for bit; the AVX2 target only encodes them better (its
// three-operand forms need no register copies: a few percent of processBlock's instructions).

#include "processor/MixPiece.h"
#include "shifter/Kernels.h"

#include <array>
#include <span>

namespace lume::engine
{
/** Both voices' level matching as one state: the shared input envelope, each voice's
    envelope and gain. */
struct MatchPair
{
    static constexpr float inputFloor = 1e-7f, outputFloor = 1e-9f, creep = 0.0002f;

    float coefficient;
    float inputEnvelope;
    std::array<float, 2> outputEnvelope, gain;
};

/** Two identical second-order sections in transposed direct form II, and their state. */
struct LowPassSections
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    std::array<float, 2> state1{}, state2{};
};

struct Table
{
    const char* name;

    /** The mix of a piece's first `count` samples (a multiple of four), its voices written
        into the lines ahead. */
    void (*mix)(const MixPiece& p, int count, std::array<float, 3>& peaks) noexcept;
    /** Matches whole groups of four samples of both voices; returns how many it matched. */
    int (*matchTogether)(MatchPair& m, const float* delayed, float* voice1, float* voice2, int n) noexcept;
    /** Both sections over n samples; input and output may be the same array. */
    void (*lowPass)(LowPassSections& f, const float* input, float* output, int n) noexcept;
    /** mono[i] = (left[i] + right[i])·½ over whole groups of four samples; returns how many it
        formed and raises `peak` to the largest |mono[i]| among them. */
    int (*monoSum)(const float* left, const float* right, float* mono, int n, float& peak) noexcept;
};

/** The engine's table of the target `kernels` (a shifter's table) was compiled for: the
    processor takes both from the one choice its voices were given. The scalar table for a
    table of no target (a test's own). */
const Table& following(const wyvel::kernels::Table& kernels) noexcept;

/** Every table this machine can run, the scalar one first. */
std::span<const Table* const> present() noexcept;
} // namespace lume::engine
