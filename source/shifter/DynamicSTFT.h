#pragma once

#include "Kernels.h"
#include "RealFFT.h"
#include "Windows.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace wyvel::linear
{
/** Short-time Fourier transform with half-bin spectra: input rings for analysis, an
    output ring one window long for windowed overlap-add, and a running sum of window
    products by which every output sample is divided, so any window and hop give unity gain.

    Frames are rotated so the window peak sits at time zero. The delay from an input sample
    to its resynthesised counterpart is (L − inputWindowPeak) + outputWindowPeak.
    Only `setup` allocates; everything else works in place. Built for <float, false, 1> only. */
template <typename Sample, bool splitVariant, int revision>
class DynamicSTFT
{
public:
    DynamicSTFT() { fft.resize(0, *loops); }

    /** Sizes every buffer and chooses N for the window; ends with setInterval(L/4, Gaussian), reset(1).
        The per-sample loops and the transform run from `table`. */
    void setup(std::size_t inputChannelCount, std::size_t outputChannelCount, std::size_t windowLength,
               std::size_t historyLength, const wyvel::kernels::Table& table);

    /** The table the loops and the transform run from, from now on; allocates nothing. */
    void useKernels(const wyvel::kernels::Table& table) noexcept
    {
        loops = &table;
        fft.useKernels(table);
    }

    /** Sets the hop and computes both windows (normalised for that hop) and their peaks. */
    void setInterval(std::size_t hop, WindowShape shape) noexcept;

    /** Frees the input rings and the analysis frame of an instance that only synthesises frames
        another analysed; appendInput and analyseStep must not run on it until the next setup. */
    void releaseAnalysis()
    {
        std::vector<Sample>().swap(inputRing.samples);
        std::vector<Sample>().swap(analysisFrame);
    }

    /** Clears all signal state and pre-loads the window sums with `productWeight` of a steady stream. */
    void reset(float productWeight) noexcept;

    /** Appends the newest min(target − written, hop + L) input samples before `target` of every
        channel to the rings, non-finite samples as zeros; `written` becomes target. */
    template <typename Inputs>
    void appendInput(const Inputs& inputs, int target, int& written) noexcept
    {
        const int count = std::min(target - written, static_cast<int>(hop + windowLength));
        if (count > 0)
        {
            const auto n = static_cast<std::size_t>(count);
            for (std::size_t c = 0; c < inputChannels; ++c)
                writeRing(c, inputs[static_cast<int>(c)] + (target - count), n);
            inputRing.writeIndex = (inputRing.writeIndex + n) % historyLength;
        }
        written = target;
    }

    /** Windows the L samples ending `samplesInPast` before the newest one and transforms them
        into channel `channel`'s spectrum. */
    void analyseStep(std::size_t channel, std::size_t samplesInPast) noexcept
    {
        analyseStep(channel, samplesInPast, spectrum(channel));
    }

    /** analyseStep writing the binCount bins to `bins` instead of the channel's spectrum, and
        with `power`, each bin's re² + im² there. */
    void analyseStep(std::size_t channel, std::size_t samplesInPast, std::complex<Sample>* bins,
                     Sample* power = nullptr) noexcept;

    /** Inverse-transforms channel `channel`'s spectrum and adds the windowed frame at the read
        position; channel 0 first adds the frame's window product. */
    void addFrame(std::size_t channel) noexcept { addFrame(channel, spectrum(channel)); }

    /** addFrame transforming the binCount bins at `bins` instead of the channel's spectrum. */
    void addFrame(std::size_t channel, const std::complex<Sample>* bins) noexcept;

    /** Adds one frame's window product (times N) to the window sums at the read position. */
    void addWindowProduct() noexcept;

    /** Writes one sample per output channel at `index` and advances the ring. */
    template <typename Outputs>
    void takeOutput(const Outputs& outputs, int index) noexcept
    {
        takeOutputs(outputs, index, 1);
    }

    /** takeOutput for `count` consecutive output samples starting at `index`. */
    template <typename Outputs>
    void takeOutputs(const Outputs& outputs, int index, std::size_t count) noexcept
    {
        while (count > 0)
        {
            const std::size_t run = std::min(count, windowLength - outputRing.readIndex);
            const Sample* sums = outputRing.windowSums.data() + outputRing.readIndex;
            for (std::size_t c = 0; c < outputChannels; ++c)
            {
                const Sample* ring = outputRing.samples.data() + c * windowLength + outputRing.readIndex;
                Sample* out = outputs[static_cast<int>(c)] + index;
                loops->divide(ring, sums, out, run);
            }
            moveOutput(run);
            index += static_cast<int>(run);
            count -= run;
        }
    }

    /** Clears and skips the next `samples` ring positions. */
    void moveOutput(std::size_t samples) noexcept;

    /** Spectrum of `channel` (binCount values); analysis writes it, synthesis reads it. */
    [[nodiscard]] std::complex<Sample>* spectrum(std::size_t channel) noexcept
    {
        return spectra.data() + channel * binCount;
    }

    /** Input history of one ring per channel. */
    struct InputRing
    {
        /** Next position to write. */
        std::size_t writeIndex = 0;
        /** inputChannels × historyLength samples. */
        std::vector<Sample> samples;
    };

    /** Output accumulation, one window long per channel. */
    struct Output
    {
        /** Position of the next sample to read. */
        std::size_t readIndex = 0;
        /** outputChannels × windowLength samples. */
        std::vector<Sample> samples;
        /** Per ring position, the accumulated window product (times N) plus 1e-30. */
        std::vector<Sample> windowSums;
    };

    // Plain state, readable by the owner and by tests; only the operations above change it.
    RealFFT<Sample, splitVariant, true> fft;
    InputRing inputRing;
    Output outputRing;
    std::size_t inputChannels = 0, outputChannels = 0;
    std::size_t historyLength = 0;
    std::size_t windowLength = 0;
    std::size_t fftLength = 0, binCount = 0;
    std::size_t hop = 0;
    std::vector<Sample> inputWindow, outputWindow;
    std::size_t inputWindowPeak = 0, outputWindowPeak = 0;
    std::vector<std::complex<Sample>> spectra;
    std::vector<Sample> frameBuffer;
    /** The windowed frame analysis transforms, N long. The zeros between the window's end and
        its wrapped start are written once per setInterval, not per frame. */
    std::vector<Sample> analysisFrame;
    /** inputWindow with its samples before the peak negated: the half-bin transform takes the
        part of a frame that wraps to its end negated, and (−w)·x is exactly −(w·x). */
    std::vector<Sample> analysisWindow;
    /** inputWindow × outputWindow × N over the positions where the two windows overlap once
        aligned at their peaks, computed with the windows; a frame adds it to the window sums
        from ring offset `productOffset` past the read position. */
    std::vector<Sample> windowProduct;
    std::size_t productOffset = 0, productLength = 0;
    /** The per-sample loops' table, as setup or useKernels gave it (the transform's too). */
    const wyvel::kernels::Table* loops = &wyvel::kernels::scalar::table;

private:
    /** Copies `count` samples into a channel's ring from the write position on, non-finite ones as zeros. */
    void writeRing(std::size_t channel, const Sample* source, std::size_t count) noexcept;
};
} // namespace wyvel::linear
