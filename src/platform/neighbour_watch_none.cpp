// Systems without neighbour table events: the watch never starts, and the
// quick search waits its whole settle bound instead.
#include "platform/neighbour_watch.h"

namespace dz {

struct NeighbourWatch::Impl {};

NeighbourWatch::NeighbourWatch(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}
NeighbourWatch::~NeighbourWatch() = default;

bool NeighbourWatch::start()
{
    return false;
}

bool NeighbourWatch::active() const
{
    return false;
}

QString NeighbourWatch::error() const
{
    return QStringLiteral("no neighbour table events on this system");
}

}  // namespace dz
