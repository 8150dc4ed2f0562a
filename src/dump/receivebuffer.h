#pragma once

// platform
#include "platform/errorcodes.h"

// dump
#include "dump/receivedbytes.h"

// Qt
#include <QByteArrayView>

// std
#include <cstdint>

namespace qv
{

// A receive buffer as the receive event is defined to read it: how many bytes wait, then the next one taken
// (InBufferCount, then Input of one byte). The byte-by-byte algorithm reads it so; the receive loop reads the
// same bytes as runs (ReceivedBytes), by default a run of one byte through the same two calls, so that a
// buffer written once serves both. Every call that can fail returns 0 or a code of errorcodes.h.
class ReceiveBuffer
{
public:
    virtual ~ReceiveBuffer() = default;

    // Bytes waiting in the receive buffer.
    [[nodiscard]] virtual int inBufferCount(int* count) = 0;
    // Takes the next waiting byte.
    [[nodiscard]] virtual int input(std::uint8_t* byte) = 0;
    // The oldest waiting bytes that lie together, in place (a failure as inBufferCount or input would give
    // it); by default one byte, through inBufferCount and input.
    [[nodiscard]] virtual int receivedRun(QByteArrayView* run)
    {
        *run = {};
        int count = 0;
        if (const int code = inBufferCount(&count))
            return code;
        if (count == 0)
            return err::Ok;
        if (const int code = input(&one_))
            return code;
        *run = QByteArrayView(reinterpret_cast<const char*>(&one_), 1);
        return err::Ok;
    }
    // By default the byte was taken by input already.
    virtual void takeReceived(qsizetype /*n*/) {}

private:
    std::uint8_t one_ = 0;
};

static_assert(ReceivedBytes<ReceiveBuffer>);

} // namespace qv
