// The level matcher's two-voice pass over a four-lane type `V` whose operations are in scope
// (EngineKernels.cpp and EngineKernelsAvx2.cpp include it once per target, after MatchStep.h).
// Lanes: {voice 1, voice 2, input, input}. Every lane runs the same envelope step; the gains use
// the input lane's envelope against each voice's, so each voice's arithmetic is that of one
// matcher alone. No include guard on purpose.

int matchTogether(MatchPair& m, const float* delayed, float* voice1, float* voice2, int n) noexcept
{
    const V c = splat(m.coefficient);
    const MatchConstants<V> constants{
        splat(MatchPair::creep),       splat(0.25f), splat(4.0f), splat(MatchPair::inputFloor),
        splat(MatchPair::outputFloor), splat(0.0f)};
    const float startEnvelopes[4] = {m.outputEnvelope[0], m.outputEnvelope[1], m.inputEnvelope, m.inputEnvelope};
    const float startGains[4] = {m.gain[0], m.gain[1], 1.0f, 1.0f};
    V envelope = load(startEnvelopes), gain = load(startGains);

    auto step = [&](V x) noexcept
    {
        envelope = envelopeStep(envelope, x, c);
        V unused, input;
        interleave(envelope, envelope, unused, input); // {in, in, in, in}
        gain = gainStep(gain, input, envelope, constants);
        return x * gain;
    };

    const int fours = n & ~3;
    for (int i = 0; i < fours; i += 4)
    {
        V s0 = load(voice1 + i), s1 = load(voice2 + i), s2 = load(delayed + i), s3 = s2;
        transpose(s0, s1, s2, s3); // sample by sample
        V y0 = step(s0), y1 = step(s1), y2 = step(s2), y3 = step(s3);
        transpose(y0, y1, y2, y3); // voice by voice
        store(voice1 + i, y0);
        store(voice2 + i, y1);
    }

    float e[4], g[4];
    store(e, envelope);
    store(g, gain);
    m.inputEnvelope = e[2];
    m.outputEnvelope = {e[0], e[1]};
    m.gain = {g[0], g[1]};
    return fours;
}
