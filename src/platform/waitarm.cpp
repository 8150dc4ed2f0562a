#include "platform/waitarm.h"

// Qt
#include <QCoreApplication>

// std
#include <algorithm>
#include <vector>

namespace qv
{
namespace
{

// Everything runs on the window's thread.
std::vector<WaitArm*>& armed()
{
    static std::vector<WaitArm*> list;
    return list;
}

} // namespace

WaitArm::WaitArm(std::function<void()> engage) : engage_(std::move(engage))
{
    armed().push_back(this);
}

WaitArm::~WaitArm()
{
    std::vector<WaitArm*>& list = armed();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void WaitArm::yield(QEventLoop::ProcessEventsFlags flags)
{
    // An engage function may arm or disarm others (it runs handler code): walk a copy, and engage only
    // those still armed.
    const std::vector<WaitArm*> pending = armed();
    for (WaitArm* arm : pending) {
        const std::vector<WaitArm*>& now = armed();
        if (arm->engaged_ || std::find(now.begin(), now.end(), arm) == now.end())
            continue;
        arm->engaged_ = true;
        if (arm->engage_)
            arm->engage_();
    }
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents(flags);
}

} // namespace qv
