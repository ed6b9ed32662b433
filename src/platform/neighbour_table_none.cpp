// Systems without rtnetlink: no report of the neighbour table.
#include "platform/neighbour_table.h"

namespace dz::platform {

std::optional<NeighbourTableState> readNeighbourTableState()
{
    return std::nullopt;
}

std::optional<std::vector<NeighbourEntry>> readNeighbours()
{
    return std::nullopt;
}

bool removeNeighbours(const std::vector<NeighbourEntry> &)
{
    return false;
}

}  // namespace dz::platform
