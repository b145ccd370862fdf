/*
 * Hands the frame and its copy from `firstLag` on to the table's kernel in one call.
 */
#include "processor/LagDifferences.h"

#include "shifter/Kernels.h"

namespace lume
{
void lagDifferences(const float* frame, int window, int firstLag, int count, double* out,
                    const wyvel::kernels::Table& loops) noexcept
{
    loops.squaredDifferences(frame, window, frame + firstLag, count, out);
}
} // namespace lume
