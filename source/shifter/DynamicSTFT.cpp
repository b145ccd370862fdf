/*
 * Turns input samples into windowed spectra and overlap-adds the inverse transforms back into
 * audio, using wrapped rings. Samples enter through writeRing, analyseStep windows and rotates a
 * stretch of them into a spectrum, and addFrame brings a spectrum back into the output ring. The
 * window sums gather each frame's window product beside the samples; takeOutputs divides by them,
 * then moveOutput clears what was read. setup must come first, and setInterval must precede reset,
 * which needs its hop and window product.
 */
#include "DynamicSTFT.h"

#include "FftLength.h"

namespace wyvel::linear
{
namespace
{
// The smallest divisor a ring position can offer: where no frame has added anything, takeOutputs
// computes 0 / 1e-30 = 0 instead of 0 / 0.
constexpr float sumFloor = 1e-30f;

// Calls body(begin, end, ringStart) over [0, length) split where a ring of `size`
// starting at `start` wraps: index i of a piece lives at ring position ringStart + (i − begin).
template <typename Body>
void forRingPieces(std::size_t start, std::size_t length, std::size_t size, Body&& body)
{
    // Needs start < size and length ≤ size, since at most one wrap is handled. With size 8, start
    // 6 and length 5, the pieces are [0, 2) at ring position 6 and [2, 5) at 0.
    const std::size_t first = std::min(length, size - start);
    body(std::size_t{0}, first, start);
    if (first < length)
        body(first, length, std::size_t{0});
}
} // namespace

template <typename Sample, bool splitVariant, int revision>
void DynamicSTFT<Sample, splitVariant, revision>::setup(std::size_t inputChannelCount, std::size_t outputChannelCount,
                                                        std::size_t window, std::size_t history,
                                                        const wyvel::kernels::Table& table)
{
    inputChannels = inputChannelCount;
    outputChannels = outputChannelCount;
    windowLength = window;
    historyLength = history;
    fftLength = fftLengthFor(window);
    // Half-bin spectra have no separate DC or Nyquist bin, so N/2 complex bins hold all N real
    // values.
    binCount = fftLength / 2;
    // Only the address is kept, so the table must outlive this object or its next useKernels.
    loops = &table;
    fft.resize(fftLength, table);

    inputRing.samples.assign(inputChannels * historyLength, Sample(0));
    outputRing.samples.assign(outputChannels * windowLength, Sample(0));
    outputRing.windowSums.assign(windowLength, Sample(0));
    // Analysis and synthesis share this storage, hence room for the larger channel count.
    spectra.assign(std::max(inputChannels, outputChannels) * binCount, {});
    frameBuffer.assign(std::max(windowLength, fftLength), Sample(0));
    analysisFrame.assign(std::max(windowLength, fftLength), Sample(0));
    analysisWindow.assign(windowLength, Sample(0));
    windowProduct.assign(windowLength, Sample(0));
    inputWindow.assign(windowLength, Sample(0));
    outputWindow.assign(windowLength, Sample(0));

    setInterval(windowLength / 4, WindowShape::approximateConfinedGaussian);
    reset(1.0f);
}

template <typename Sample, bool splitVariant, int revision>
void DynamicSTFT<Sample, splitVariant, revision>::setInterval(std::size_t newHop, WindowShape shape) noexcept
{
    hop = newHop;
    const std::size_t length = windowLength;
    // A window shorter than 4 samples gives setup's L/4 a hop of 0; the max keeps that from
    // dividing by zero.
    const double overlap = static_cast<double>(length) / static_cast<double>(std::max<std::size_t>(hop, 1));
    if (shape == WindowShape::kaiser)
        kaiserWindow(outputWindow.data(), length, overlap);
    else
        confinedGaussianWindow(outputWindow.data(), length, overlap);
    // The search starts in the middle and moves only for a strictly larger value, so equal maxima
    // around the centre leave the peak at length / 2.
    inputWindowPeak = outputWindowPeak = length / 2;
    if (inputChannels >= 1)
        normaliseWindow(outputWindow.data(), length, hop);
    // Both vectors have the same size since setup, so the copy reuses storage and allocates
    // nothing.
    inputWindow = outputWindow;
    for (std::size_t i = 0; i < length; ++i)
    {
        if (inputWindow[i] > inputWindow[inputWindowPeak])
            inputWindowPeak = i;
        if (outputWindow[i] > outputWindow[outputWindowPeak])
            outputWindowPeak = i;
    }

    // Every frame adds the same product to the window sums, so it is formed here once, in the
    // order of the terms a frame would use (in · out, then · N), so the sums come out the same.
    const auto signedLength = static_cast<std::ptrdiff_t>(length);
    // Output position j meets input position j − d once the peaks are aligned. With L = 8 and d =
    // 2, output positions 2 to 7 pair with input positions 0 to 5, giving offset 2 and length 6.
    // The windows are equal here, so d is 0 and the product spans the whole window.
    const std::ptrdiff_t d =
        static_cast<std::ptrdiff_t>(outputWindowPeak) - static_cast<std::ptrdiff_t>(inputWindowPeak);
    const std::ptrdiff_t begin = std::max<std::ptrdiff_t>(d, 0), end = std::min(signedLength, signedLength + d);
    const auto scale = static_cast<Sample>(fftLength);
    productOffset = static_cast<std::size_t>(begin);
    productLength = begin < end ? static_cast<std::size_t>(end - begin) : 0;
    const Sample* in = inputWindow.data() + (begin - d);
    const Sample* out = outputWindow.data() + begin;
    for (std::size_t j = 0; j < productLength; ++j)
        windowProduct[j] = in[j] * out[j] * scale;
    // The analysis frames only ever write around these zeros, which the peaks place.
    std::fill(analysisFrame.begin(), analysisFrame.end(), Sample(0));
    for (std::size_t i = 0; i < length; ++i)
        analysisWindow[i] = i < inputWindowPeak ? -inputWindow[i] : inputWindow[i];
}

template <typename Sample, bool splitVariant, int revision>
void DynamicSTFT<Sample, splitVariant, revision>::reset(float productWeight) noexcept
{
    // Starting one window in puts the first frame with samplesInPast = 0 at ring position 0, all
    // zeros.
    inputRing.writeIndex = historyLength > 0 ? windowLength % historyLength : 0;
    outputRing.readIndex = 0;
    std::fill(inputRing.samples.begin(), inputRing.samples.end(), Sample(0));
    std::fill(outputRing.samples.begin(), outputRing.samples.end(), Sample(0));
    std::fill(spectra.begin(), spectra.end(), std::complex<Sample>{});
    auto& sums = outputRing.windowSums;
    std::fill(sums.begin(), sums.end(), Sample(0));
    if (windowLength == 0)
        return;
    addWindowProduct();
    // Adds the tails of the earlier frames of a steady stream. Running downwards lets each sum
    // pick up totals already complete: with L = 8 and hop 2, sums[5] becomes p5 + p7, then sums[3]
    // becomes p3 + p5 + p7. Upwards, each would gain a single term.
    if (hop < windowLength)
        for (std::size_t i = windowLength - hop; i-- > 0;)
            sums[i] += sums[i + hop];
    // A weight of 1 makes the first frames fade in, as if silent frames had come before; 0 leaves
    // only the floor, so they are divided by their own products alone.
    for (auto& s : sums)
        s = s * productWeight + sumFloor;
    // Steps past the seeded frame's hop, so the next frame's product completes the steady sum at
    // the read position.
    moveOutput(hop);
}

template <typename Sample, bool splitVariant, int revision>
void DynamicSTFT<Sample, splitVariant, revision>::addWindowProduct() noexcept
{
    // Also covers an empty window, for which the modulo below would divide by zero.
    if (productLength == 0)
        return;
    Sample* sums = outputRing.windowSums.data();
    const Sample* product = windowProduct.data();
    const std::size_t start = (outputRing.readIndex + productOffset) % windowLength;
    forRingPieces(start, productLength, windowLength,
                  [&](std::size_t a, std::size_t b, std::size_t ringStart)
                  {
                      Sample* target = sums + ringStart;
                      loops->add(product + a, target, b - a);
                  });
}

template <typename Sample, bool splitVariant, int revision>
void DynamicSTFT<Sample, splitVariant, revision>::writeRing(std::size_t channel, const Sample* source,
                                                            std::size_t count) noexcept
{
    Sample* ring = inputRing.samples.data() + channel * historyLength;
    // A count longer than the ring keeps only its newest historyLength samples.
    std::size_t start = inputRing.writeIndex;
    if (count > historyLength)
    {
        // The start moves on with the source, so the kept samples land where a full write would
        // have left them. With a ring of 8, write index 3 and count 10, they start at 5, which is
        // also where appendInput then puts the write index.
        const std::size_t skip = count - historyLength;
        source += skip;
        count = historyLength;
        start = (start + skip) % historyLength;
    }
    // Non-finite samples are stored as silence: one NaN kept in the history would otherwise
    // reach every frame analysed for a whole window.
    forRingPieces(start, count, historyLength,
                  [&](std::size_t a, std::size_t b, std::size_t ringStart)
                  { loops->finiteOrZero(source + a, ring + ringStart, b - a); });
}

template <typename Sample, bool splitVariant, int revision>
void DynamicSTFT<Sample, splitVariant, revision>::analyseStep(std::size_t channel, std::size_t samplesInPast,
                                                              std::complex<Sample>* bins, Sample* power) noexcept
{
    const std::size_t length = windowLength, n = fftLength, peak = inputWindowPeak;
    // Adding two ring lengths keeps the unsigned subtraction from wrapping below zero. With
    // history 10, L = 8, write index 3 and samplesInPast 1, the start is 14 % 10 = 4, and the
    // frame ends at position 1, one before the newest sample.
    const std::size_t start = (inputRing.writeIndex + 2 * historyLength - (samplesInPast + length)) % historyLength;
    const Sample* ring = inputRing.samples.data() + channel * historyLength;
    const Sample* w = analysisWindow.data();
    Sample* frame = analysisFrame.data();
    forRingPieces(start, length, historyLength,
                  [&](std::size_t a, std::size_t b, std::size_t ringStart)
                  {
                      const Sample* in = ring + ringStart;
                      // A ring piece may straddle the peak, so it is cut there too. With L = 8, N
                      // = 12 and peak 4, samples 4 to 7 go to frame positions 0 to 3 and samples 0
                      // to 3 to positions 8 to 11.
                      const std::size_t split = std::clamp(peak, a, b);
                      // Before the peak the frame wraps to the end (negated by the window).
                      if (split > a)
                          loops->multiply(w + a, in, frame + (n - peak + a), split - a);
                      if (b > split)
                          loops->multiply(w + split, in + (split - a), frame + (split - peak), b - split);
                  });
    fft.forward(frame, bins, power);
}

template <typename Sample, bool splitVariant, int revision>
void DynamicSTFT<Sample, splitVariant, revision>::addFrame(std::size_t channel,
                                                           const std::complex<Sample>* bins) noexcept
{
    // All channels share the window sums, so each frame must be added once for channel 0, or the
    // others are divided by sums lacking its product.
    if (channel == 0)
        addWindowProduct();
    const std::size_t length = windowLength, n = fftLength, peak = outputWindowPeak;
    Sample* frame = frameBuffer.data();
    fft.inverse(bins, frame);
    Sample* ring = outputRing.samples.data() + channel * length;
    const Sample* w = outputWindow.data();
    forRingPieces(outputRing.readIndex, length, length,
                  [&](std::size_t a, std::size_t b, std::size_t ringStart)
                  {
                      Sample* out = ring + ringStart;
                      const std::size_t split = std::clamp(peak, a, b);
                      // The part before the peak comes back negated from the wrapped end of the
                      // frame; subtracting it restores the sign.
                      if (split > a)
                          loops->subtractProduct(w + a, frame + (n - peak + a), out, split - a);
                      if (b > split)
                          loops->addProduct(w + split, frame + (split - peak), out + (split - a), b - split);
                  });
}

template <typename Sample, bool splitVariant, int revision>
void DynamicSTFT<Sample, splitVariant, revision>::moveOutput(std::size_t samples) noexcept
{
    const std::size_t length = windowLength;
    if (length == 0)
        return;
    std::size_t remaining = samples;
    while (remaining > 0)
    {
        // Each run stops at the ring's end, so a count beyond one window just goes round again.
        const std::size_t run = std::min(remaining, length - outputRing.readIndex);
        for (std::size_t c = 0; c < outputChannels; ++c)
        {
            Sample* ring = outputRing.samples.data() + c * length + outputRing.readIndex;
            loops->fill(ring, run, Sample(0));
        }
        // A cleared position becomes the farthest one ahead, where later frames add their tails,
        // so its sum must restart at the floor along with the zeroed samples.
        loops->fill(outputRing.windowSums.data() + outputRing.readIndex, run, sumFloor);
        outputRing.readIndex = (outputRing.readIndex + run) % length;
        remaining -= run;
    }
}

// The member definitions above are visible only in this source, so any other template arguments
// would need their own instantiation here to link.
template class DynamicSTFT<float, false, 1>;
} // namespace wyvel::linear
