#pragma once

#include <iterator>
#include <string>

namespace lume::test
{
/** "row N" for row `row` of the table `table` (an array, a vector or an initializer list): for SCOPED_TRACE in a
    table test, so that a failing row names itself while the rows after it still run. */
template <typename Table, typename Row>
std::string rowName(const Table& table, const Row& row)
{
    return "row " + std::to_string(&row - std::data(table));
}
} // namespace lume::test
