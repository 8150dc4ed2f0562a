#include "receive/receivepace.h"

namespace qv
{

int ReceivePace::barAfter(int value, qint64 bytes)
{
    // value == maximum goes to 0, anything else up by one: a cycle through maximum + 1 values.
    return static_cast<int>((value + bytes) % (kBarMaximum + 1));
}

} // namespace qv
