#pragma once

// dump
#include "dump/dumphost.h"
#include "dump/receivebuffer.h"

// Qt
#include <QByteArray>

// std
#include <cstdint>
#include <utility>

namespace qv::test
{

// A receive buffer holding a burst of bytes that are all waiting at once, with nothing happening in the
// yields: the receive loop sees exactly these bytes and no event of the window between them.
class Burst : public ReceiveBuffer, public DumpHost
{
public:
    explicit Burst(QByteArray bytes) : bytes_(std::move(bytes)) {}
    int inBufferCount(int* count) override
    {
        *count = static_cast<int>(bytes_.size() - next_);
        return 0;
    }
    int input(std::uint8_t* b) override
    {
        *b = static_cast<std::uint8_t>(bytes_.at(next_++));
        return 0;
    }
    void yieldToEventLoop() override {}
    bool unloaded() const override { return false; }
    void abortOnTransferError(int) override {}
    void armBarTimer() override {}
    int barValue() const override { return 0; }
    void setBarValue(int) override {}

private:
    QByteArray bytes_;
    qsizetype next_ = 0;
};

} // namespace qv::test
