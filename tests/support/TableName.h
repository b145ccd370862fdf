#pragma once

#include <gtest/gtest.h>

#include <string>

namespace lume::test
{
/** The name a test over kernel tables (the shifter's or the engine's) runs under: the table's
    own, "scalar", "sse2", "avx2" and so on. */
template <typename Table>
std::string nameOf(const ::testing::TestParamInfo<const Table*>& info)
{
    return info.param->name;
}
} // namespace lume::test
