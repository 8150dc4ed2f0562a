#pragma once

// Qt
#include <QCoreApplication>

namespace qv
{

// The toolkit's yield: handle every waiting event, then return.
inline void yieldToEventLoop()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace qv
