// The staged complex FFT's passes and the real transform's split (Kernels.h's fft… and real…
// entries), written once over a lane type. Included like KernelBodies.h (inside a target's
// namespace, with its lanes visible and `V` defined, before KernelBodies.h, whose table lists
// these functions, and after Butterflies.h, whose short DFTs and complex product the passes
// take); no include guard on purpose, and includes nothing.
//
// Arrays are split (real parts and imaginary parts apart) unless named pairs. Every product
// that meets a sum here is one of the lanes' multiply-adds (mulAdd, mulSub, negMulAdd): the
// twiddles, the ports' factors, the 8-point DFT's √½ terms and the split's halves. They fuse
// on the eight-lane table and round twice on the four-lane ones, as Lanes.h states, so the
// four-lane tables give the scalar table's results bit for bit and the eight-lane one agrees
// to rounding.

// Bodies written once over a lane type W, which is V for whole vectors and one::F1 for what a
// loop leaves, so that no loop keeps a scalar copy of itself. Every body header takes these;
// this one is included first.

/** W's load and splat: the target's own for V (and load4 and splat4 for four lanes beside eight),
    `one`'s for one lane. */
template <typename W>
inline W loadAs(const float* p) noexcept
{
    if constexpr (W::width == V::width)
        return load(p);
    else if constexpr (W::width == 1)
        return one::load(p);
    else
        return load4(p);
}
template <typename W>
inline W splatAs(float x) noexcept
{
    if constexpr (W::width == V::width)
        return splat(x);
    else if constexpr (W::width == 1)
        return one::splat(x);
    else
        return splat4(x);
}

/** Of the state a body keeps once for each lane type, the one for W. */
template <typename W, typename Wide, typename Single>
inline auto& forLanes(Wide& wide, Single& single) noexcept
{
    if constexpr (W::width == 1)
        return single;
    else
        return wide;
}

/** body<W>(args…). */
template <typename W, typename Body, typename... Args>
inline decltype(auto) runOn(const Body& body, Args... args) noexcept
{
    return body.template operator()<W>(args...);
}

/** body<V>(i) for i = 0, w, 2w, … (w the lane count) while a whole vector remains of `count`,
    `turn` (1, 2 or 4) vectors at a time where that many remain, so that a short body's loop
    spreads its own count and branch over them; `downward` mirrors the positions (count − w − i),
    for the recursions that scan from the top. Returns the elements done. */
template <int turn = 1, bool downward = false, typename Body>
inline std::size_t wholeVectors(std::size_t count, const Body& body) noexcept
{
    constexpr std::size_t w = V::width;
    const auto at = [count](std::size_t i) { return downward ? count - w - i : i; };
    std::size_t i = 0;
    for (; i + turn * w <= count; i += turn * w)
    {
        runOn<V>(body, at(i));
        if constexpr (turn >= 2)
            runOn<V>(body, at(i + w));
        if constexpr (turn == 4)
        {
            runOn<V>(body, at(i + 2 * w));
            runOn<V>(body, at(i + 3 * w));
        }
    }
    for (; i + w <= count; i += w)
        runOn<V>(body, at(i));
    return i;
}

/** body<one::F1>(i) for the elements from `done` to `count`, in wholeVectors' order. */
template <bool downward = false, typename Body>
inline void oneByOne(std::size_t done, std::size_t count, const Body& body) noexcept
{
    for (std::size_t i = done; i < count; ++i)
        runOn<one::F1>(body, downward ? count - 1 - i : i);
}

/** body over every element: whole vectors, then one lane at a time. */
template <int turn = 1, bool downward = false, typename Body>
inline void vectorsThenOne(std::size_t count, const Body& body) noexcept
{
    oneByOne<downward>(wholeVectors<turn, downward>(count, body), count, body);
}

namespace fft
{
struct Complex
{
    V re, im;
};

inline Complex operator+(Complex a, Complex b) noexcept
{
    return {a.re + b.re, a.im + b.im};
}

inline Complex operator-(Complex a, Complex b) noexcept
{
    return {a.re - b.re, a.im - b.im};
}

/** z·w, or z·conj(w) when `inverse`. */
template <bool inverse>
inline Complex twiddle(Complex z, V wr, V wi) noexcept
{
    V re, im;
    ::wyvel::linear::complexProduct<inverse>(z.re, z.im, wr, wi, re, im);
    return {re, im};
}

/** a − i·b forward, a + i·b inverse. */
template <bool inverse>
inline Complex minusIRotated(Complex a, Complex b) noexcept
{
    V re, im;
    ::wyvel::linear::kernels::quarterTurnAdd<inverse>(a.re, a.im, b.re, b.im, re, im);
    return {re, im};
}

/** 4-point DFT in place: forward uses e^(−2πi/4) = −i, inverse +i. */
template <bool inverse>
inline void dft4(Complex& x0, Complex& x1, Complex& x2, Complex& x3) noexcept
{
    ::wyvel::linear::kernels::dft4<inverse>(x0.re, x0.im, x1.re, x1.im, x2.re, x2.im, x3.re, x3.im);
}

/** 8-point DFT in place: two 4-point DFTs of the even and odd points joined by the eighth
    roots of unity w^k, w = e^(∓iπ/4) = (1 ∓ i)·√½, w² = ∓i, w³ = (−1 ∓ i)·√½. */
template <bool inverse>
inline void dft8(Complex* x) noexcept
{
    Complex e0 = x[0], e1 = x[2], e2 = x[4], e3 = x[6];
    Complex o0 = x[1], o1 = x[3], o2 = x[5], o3 = x[7];
    dft4<inverse>(e0, e1, e2, e3);
    dft4<inverse>(o0, o1, o2, o3);
    // w·o1 and w³·o3 from the sums and differences of their parts, scaled by √½ inside the adds.
    const V sqrtHalf = splat(0.70710678118654752f);
    const V sum1 = o1.re + o1.im, dif1 = o1.re - o1.im;
    const V sum3 = o3.re + o3.im, dif3 = o3.re - o3.im;
    x[0] = e0 + o0;
    x[4] = e0 - o0;
    x[2] = minusIRotated<inverse>(e2, o2);
    x[6] = minusIRotated<!inverse>(e2, o2);
    if constexpr (inverse)
    {
        // w·o1 = (dif1, sum1)·√½, w³·o3 = (−sum3, dif3)·√½.
        x[1] = {mulAdd(dif1, sqrtHalf, e1.re), mulAdd(sum1, sqrtHalf, e1.im)};
        x[5] = {negMulAdd(dif1, sqrtHalf, e1.re), negMulAdd(sum1, sqrtHalf, e1.im)};
        x[3] = {negMulAdd(sum3, sqrtHalf, e3.re), mulAdd(dif3, sqrtHalf, e3.im)};
        x[7] = {mulAdd(sum3, sqrtHalf, e3.re), negMulAdd(dif3, sqrtHalf, e3.im)};
    }
    else
    {
        // w·o1 = (sum1, −dif1)·√½, w³·o3 = (−dif3, −sum3)·√½.
        x[1] = {mulAdd(sum1, sqrtHalf, e1.re), negMulAdd(dif1, sqrtHalf, e1.im)};
        x[5] = {negMulAdd(sum1, sqrtHalf, e1.re), mulAdd(dif1, sqrtHalf, e1.im)};
        x[3] = {negMulAdd(dif3, sqrtHalf, e3.re), negMulAdd(sum3, sqrtHalf, e3.im)};
        x[7] = {mulAdd(dif3, sqrtHalf, e3.re), mulAdd(sum3, sqrtHalf, e3.im)};
    }
}

inline void put(float* re, float* im, Complex z) noexcept
{
    store(re, z.re);
    store(im, z.im);
}

/** The ports (see Kernels.h's FftSource and FftSink), element i and the lanes after it. The
    passes take them by value: the stores may alias anything, so fields read through a
    reference would be read again after each. */
struct SplitIn
{
    const float* real;
    const float* imag;

    Complex operator()(std::size_t i) const noexcept { return {load(real + i), load(imag + i)}; }
};

template <bool strided>
struct PairsIn
{
    const float* pairs;
    std::size_t step;
    const float* factorReal;
    const float* factorImag;

    Complex operator()(std::size_t i) const noexcept
    {
        Complex z;
        if constexpr (strided)
            loadComplexStrided(pairs + 2 * step * i, step, z.re, z.im);
        else
            loadPairs(pairs + 2 * i, z.re, z.im);
        return twiddle<false>(z, loadAligned(factorReal + i), loadAligned(factorImag + i));
    }
};

struct SplitOut
{
    float* real;
    float* imag;

    void operator()(std::size_t i, Complex z) const noexcept { put(real + i, imag + i, z); }
};

template <bool strided>
struct PairsOut
{
    float* pairs;
    std::size_t step;
    const float* factorReal;
    const float* factorImag;

    void operator()(std::size_t i, Complex z) const noexcept
    {
        const Complex y = twiddle<true>(z, loadAligned(factorReal + i), loadAligned(factorImag + i));
        if constexpr (strided)
            storeComplexStrided(pairs + 2 * step * i, step, y.re, y.im);
        else
            storePairs(pairs + 2 * i, y.re, y.im);
    }
};

// Each port's pass is a function of its own and each bin's columns are part of their pass,
// so that every loop gets the registers to itself and no call sits inside a pass.
template <bool inverse, std::size_t radix, typename In>
[[gnu::noinline]] void first(std::size_t length, In in, float* outReal, float* outImag) noexcept
{
    const std::size_t stride = length / radix;
    for (std::size_t s = 0; s < stride; s += V::width)
    {
        Complex x[radix];
        for (std::size_t n = 0; n < radix; ++n)
            x[n] = in(s + n * stride);
        if constexpr (radix == 8)
            dft8<inverse>(x);
        else
            dft4<inverse>(x[0], x[1], x[2], x[3]);
        for (std::size_t n = 0; n < radix; ++n)
            put(outReal + s + n * stride, outImag + s + n * stride, x[n]);
    }
}

template <bool inverse, typename In>
void firstOfRadix(std::size_t length, std::size_t radix, In in, float* outReal, float* outImag) noexcept
{
    if (radix == 8)
        first<inverse, 8>(length, in, outReal, outImag);
    else
        first<inverse, 4>(length, in, outReal, outImag);
}

template <bool inverse>
void firstFrom(std::size_t length, std::size_t radix, const FftSource& in, float* outReal, float* outImag) noexcept
{
    if (in.pairs == nullptr)
        firstOfRadix<inverse>(length, radix, SplitIn{in.real, in.imag}, outReal, outImag);
    else if (in.step == 1)
        firstOfRadix<inverse>(length, radix, PairsIn<false>{in.pairs, in.step, in.factorReal, in.factorImag}, outReal,
                              outImag);
    else
        firstOfRadix<inverse>(length, radix, PairsIn<true>{in.pairs, in.step, in.factorReal, in.factorImag}, outReal,
                              outImag);
}

/** The twiddle at w (a block entry, repeated in four lanes there) in every lane. */
inline V twiddleLanes(const float* w) noexcept
{
    if constexpr (V::width == 4)
        return loadAligned(w);
    else
        return splat(*w);
}

/** Bin k of a radix-4 pass with a stride of at least the lane count: `stride` transforms, four
    inputs each at stride apart, the outputs `outStep` apart, twiddled by the block `w`. */
template <bool inverse, bool twiddled>
[[gnu::always_inline]] inline void columns(std::size_t stride, std::size_t outStep, const float* w, const float* ir,
                                           const float* ii, float* orr, float* oi) noexcept
{
    V w1r{}, w1i{}, w2r{}, w2i{}, w3r{}, w3i{};
    if constexpr (twiddled)
    {
        w1r = twiddleLanes(w);
        w1i = twiddleLanes(w + 4);
        w2r = twiddleLanes(w + 8);
        w2i = twiddleLanes(w + 12);
        w3r = twiddleLanes(w + 16);
        w3i = twiddleLanes(w + 20);
    }
    for (std::size_t s = 0; s < stride; s += V::width)
    {
        Complex x0{load(ir + s), load(ii + s)};
        Complex x1{load(ir + s + stride), load(ii + s + stride)};
        Complex x2{load(ir + s + 2 * stride), load(ii + s + 2 * stride)};
        Complex x3{load(ir + s + 3 * stride), load(ii + s + 3 * stride)};
        if constexpr (twiddled)
        {
            x1 = twiddle<inverse>(x1, w1r, w1i);
            x2 = twiddle<inverse>(x2, w2r, w2i);
            x3 = twiddle<inverse>(x3, w3r, w3i);
        }
        dft4<inverse>(x0, x1, x2, x3);
        put(orr + s, oi + s, x0);
        put(orr + s + outStep, oi + s + outStep, x1);
        put(orr + s + 2 * outStep, oi + s + 2 * outStep, x2);
        put(orr + s + 3 * outStep, oi + s + 3 * outStep, x3);
    }
}

template <bool inverse>
void middle(std::size_t size, std::size_t length, const float* twiddles, const float* ir, const float* ii, float* orr,
            float* oi) noexcept
{
    const std::size_t quarter = size / 4, stride = length / size, outStep = stride * quarter;
    if (stride >= static_cast<std::size_t>(V::width))
    {
        columns<inverse, false>(stride, outStep, nullptr, ir, ii, orr, oi);
        for (std::size_t k = 1; k < quarter; ++k)
            columns<inverse, true>(stride, outStep, twiddles + fftTwiddleBlock * k, ir + stride * 4 * k,
                                   ii + stride * 4 * k, orr + stride * k, oi + stride * k);
        return;
    }
    // Stride 4 on wider lanes (the last middle pass has stride 4, so four lanes never come here):
    // each group of four lanes is the four transforms of one bin, so a vector holds width/4 bins,
    // and bin 0 takes its identity block like the others. The loads go through a generic lambda,
    // so that four lanes need no loadFours.
    if constexpr (V::width > 4)
    {
        const auto fours = [](const float* p, auto step) { return loadFours(p, step); };
        for (std::size_t k = 0; k < quarter; k += V::width / 4)
        {
            const float* w = twiddles + fftTwiddleBlock * k;
            Complex x[4];
            for (std::size_t q = 0; q < 4; ++q)
                x[q] = {fours(ir + 16 * k + 4 * q, 16), fours(ii + 16 * k + 4 * q, 16)};
            for (std::size_t q = 1; q < 4; ++q)
                x[q] = twiddle<inverse>(x[q], fours(w + 8 * (q - 1), fftTwiddleBlock),
                                        fours(w + 8 * (q - 1) + 4, fftTwiddleBlock));
            dft4<inverse>(x[0], x[1], x[2], x[3]);
            for (std::size_t q = 0; q < 4; ++q)
                put(orr + 4 * k + q * outStep, oi + 4 * k + q * outStep, x[q]);
        }
    }
}

template <bool inverse, typename Out>
[[gnu::noinline]] void last(std::size_t length, const float* tw, const float* ir, const float* ii, Out out) noexcept
{
    // The inputs of bin k are 4k..4k+3; one vector per input of width consecutive bins.
    const std::size_t quarter = length / 4;
    for (std::size_t k = 0; k < quarter; k += V::width)
    {
        Complex x[4];
        deinterleave4(ir + 4 * k, x[0].re, x[1].re, x[2].re, x[3].re);
        deinterleave4(ii + 4 * k, x[0].im, x[1].im, x[2].im, x[3].im);
        for (std::size_t q = 1; q < 4; ++q)
            x[q] = twiddle<inverse>(x[q], loadAligned(tw + (2 * q - 2) * quarter + k),
                                    loadAligned(tw + (2 * q - 1) * quarter + k));
        dft4<inverse>(x[0], x[1], x[2], x[3]);
        for (std::size_t q = 0; q < 4; ++q)
            out(k + q * quarter, x[q]);
    }
}

template <bool inverse>
void lastTo(std::size_t length, const float* tw, const float* ir, const float* ii, const FftSink& out) noexcept
{
    if (out.pairs == nullptr)
        last<inverse>(length, tw, ir, ii, SplitOut{out.real, out.imag});
    else if (out.step == 1)
        last<inverse>(length, tw, ir, ii, PairsOut<false>{out.pairs, out.step, out.factorReal, out.factorImag});
    else
        last<inverse>(length, tw, ir, ii, PairsOut<true>{out.pairs, out.step, out.factorReal, out.factorImag});
}

/** The odd-factor columns: q rows of p, column k's q values replaced by their q-point DFT
    (row t becomes bin k + p·t), forward with row j (j ≥ 1) first multiplied by its twiddles
    (rows of p at wr, wi from row 1), inverse with the conjugate DFT followed by the conjugate
    twiddles; without twiddles the DFT alone. Whole vectors of columns; returns the first left. */
template <bool inverse, std::size_t q>
std::size_t columns(std::size_t p, const float* wr, const float* wi, const float* ir, const float* ii, float* orr,
                    float* oi) noexcept
{
    using ::wyvel::linear::kernels::dft3;
    using ::wyvel::linear::kernels::dft5;
    constexpr double pi = 3.141592653589793238462643383279502884;
    const V half = splat(0.5f), s3 = splat(static_cast<float>(1.732050807568877293527446341505872367 / 2.0));
    const V c1 = splat(static_cast<float>(std::cos(2.0 * pi / 5.0))),
            c2 = splat(static_cast<float>(-std::cos(pi / 5.0)));
    const V s1 = splat(static_cast<float>(std::sin(2.0 * pi / 5.0))),
            s2 = splat(static_cast<float>(std::sin(pi / 5.0)));
    std::size_t k = 0;
    for (; k + V::width <= p; k += V::width)
    {
        Complex x[q];
        for (std::size_t j = 0; j < q; ++j)
        {
            x[j] = {load(ir + j * p + k), load(ii + j * p + k)};
            if (!inverse && j > 0 && wr != nullptr)
                x[j] = twiddle<false>(x[j], loadAligned(wr + (j - 1) * p + k), loadAligned(wi + (j - 1) * p + k));
        }
        if constexpr (q == 3)
            dft3<inverse>(x[0].re, x[0].im, x[1].re, x[1].im, x[2].re, x[2].im, half, s3);
        else
            dft5<inverse>(x[0].re, x[0].im, x[1].re, x[1].im, x[2].re, x[2].im, x[3].re, x[3].im, x[4].re, x[4].im, c1,
                          c2, s1, s2);
        for (std::size_t j = 0; j < q; ++j)
        {
            if (inverse && j > 0 && wr != nullptr)
                x[j] = twiddle<true>(x[j], loadAligned(wr + (j - 1) * p + k), loadAligned(wi + (j - 1) * p + k));
            put(orr + j * p + k, oi + j * p + k, x[j]);
        }
    }
    return k;
}
} // namespace fft

void fftFirstPass(bool inverse, std::size_t length, std::size_t radix, const FftSource& in, float* outReal,
                  float* outImag) noexcept
{
    // A transform too short for these lanes (P ≤ 32 on eight) takes the four-lane passes.
    if (length / radix < static_cast<std::size_t>(V::width))
        return ::wyvel::kernels::four::table.fftFirstPass(inverse, length, radix, in, outReal, outImag);
    inverse ? fft::firstFrom<true>(length, radix, in, outReal, outImag)
            : fft::firstFrom<false>(length, radix, in, outReal, outImag);
}

void fftMiddlePass(bool inverse, std::size_t size, std::size_t length, const float* twiddles, const float* inReal,
                   const float* inImag, float* outReal, float* outImag) noexcept
{
    inverse ? fft::middle<true>(size, length, twiddles, inReal, inImag, outReal, outImag)
            : fft::middle<false>(size, length, twiddles, inReal, inImag, outReal, outImag);
}

void fftLastPass(bool inverse, std::size_t length, const float* twiddles, const float* inReal, const float* inImag,
                 const FftSink& out) noexcept
{
    if (length / 4 < static_cast<std::size_t>(V::width))
        return ::wyvel::kernels::four::table.fftLastPass(inverse, length, twiddles, inReal, inImag, out);
    inverse ? fft::lastTo<true>(length, twiddles, inReal, inImag, out)
            : fft::lastTo<false>(length, twiddles, inReal, inImag, out);
}

std::size_t fftOddColumns(bool inverse, std::size_t q, std::size_t p, const float* twiddleReal,
                          const float* twiddleImag, const float* inReal, const float* inImag, float* outReal,
                          float* outImag) noexcept
{
    const auto run = [&](auto pass) { return pass(p, twiddleReal, twiddleImag, inReal, inImag, outReal, outImag); };
    if (q == 3)
        return inverse ? run(fft::columns<true, 3>) : run(fft::columns<false, 3>);
    return inverse ? run(fft::columns<true, 5>) : run(fft::columns<false, 5>);
}

void realUnpack(std::size_t h, const float* sr, const float* si, const float* twr, const float* twi, float* out,
                float* power) noexcept
{
    // Bins j and h − 1 − j from the half spectrum's j and its mirror: even part e, odd part
    // o times the twist t; low = e + t·o, high = conj(e − t·o). Lanes take j upwards and the
    // mirrors reversed, while a whole vector of each fits below the middle.
    const std::size_t last = h / 2;
    const auto bins = [=]<typename W>(std::size_t j)
    {
        const std::size_t m = h - W::width - j;
        const W half = splatAs<W>(0.5f);
        const W ar = loadAs<W>(sr + j), ai = loadAs<W>(si + j);
        const W br = reverse(loadAs<W>(sr + m)), bi = reverse(loadAs<W>(si + m));
        const W sumRe = ar + br, difIm = ai - bi;
        W tr, ti;
        ::wyvel::linear::complexProduct<false>((ar - br) * half, (ai + bi) * half, loadAs<W>(twr + j),
                                               loadAs<W>(twi + j), tr, ti);
        const W lowRe = mulAdd(sumRe, half, tr), lowIm = mulAdd(difIm, half, ti);
        const W highRe = reverse(mulSub(sumRe, half, tr)), highIm = reverse(negMulAdd(difIm, half, ti));
        storePairs(out + 2 * j, lowRe, lowIm);
        storePairs(out + 2 * m, highRe, highIm);
        if (power != nullptr)
        {
            store(power + j, lowRe * lowRe + lowIm * lowIm);
            store(power + m, highRe * highRe + highIm * highIm);
        }
    };
    oneByOne(h >= 2 * V::width ? wholeVectors(last + 1, bins) : 0, last + 1, bins);
}

void realPack(std::size_t h, const float* in, const float* twr, const float* twi, float* sr, float* si) noexcept
{
    // realUnpack undone (times two): bins j and h − 1 − j back into the half spectrum's j and
    // its mirror, over the same blocks.
    const std::size_t last = h / 2;
    const auto bins = [=]<typename W>(std::size_t j)
    {
        const std::size_t m = h - W::width - j;
        W ar, ai, br, bi;
        loadPairs(in + 2 * j, ar, ai);
        loadPairs(in + 2 * m, br, bi);
        br = reverse(br);
        bi = reverse(bi);
        const W c = loadAs<W>(twr + j), s = loadAs<W>(twi + j);
        const W sumRe = ar + br, difRe = ar - br, sumIm = ai + bi, difIm = ai - bi;
        const W u = mulAdd(difRe, c, s * sumIm), v = mulSub(sumIm, c, difRe * s);
        store(sr + j, sumRe + u);
        store(si + j, difIm + v);
        store(sr + m, reverse(sumRe - u));
        store(si + m, reverse(v - difIm));
    };
    oneByOne(h >= 2 * V::width ? wholeVectors(last + 1, bins) : 0, last + 1, bins);
}
