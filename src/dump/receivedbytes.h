#pragma once

// Qt
#include <QByteArrayView>
#include <QtGlobal>

// std
#include <concepts>

namespace qv
{

// Where the receive loop takes the received bytes from: the oldest waiting bytes that lie together, lent in
// place (empty when none wait), of which takeReceived(n) then takes the first n. The run stays valid until
// it is taken or the loop yields. receivedRun returns 0 or a code of errorcodes.h; a port that is not open
// has nothing to give and is no failure. The port link is one, as the serial component lends its blocks; a
// test's buffer is another.
template <class T>
concept ReceivedBytes = requires(T& source, QByteArrayView* run, qsizetype n)
{
    {
        source.receivedRun(run)
        } -> std::same_as<int>;
    source.takeReceived(n);
};

} // namespace qv
