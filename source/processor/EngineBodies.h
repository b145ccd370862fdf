// The engine's loops of one target and its table: included inside each target's namespace, with
// that target's lane operations in scope and `V` and `targetName` defined (EngineKernels.cpp,
// EngineKernelsAvx2.cpp). No include guard on purpose.
#include "processor/LowPassBody.h"
#include "processor/MatchBody.h"
#include "processor/MixBody.h"
#include "processor/MonoBody.h"

void mixAhead(const MixPiece& p, int count, std::array<float, 3>& peaks) noexcept
{
    mix(p, 0, count, peaks);
}

extern const Table table;
// By name, so that two entries of the same signature cannot change places unnoticed.
const Table table{
    .name = targetName, .mix = mixAhead, .matchTogether = matchTogether, .lowPass = lowPass, .monoSum = monoSum};
