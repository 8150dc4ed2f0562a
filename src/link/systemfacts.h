#pragma once

#include <QString>
#include <optional>

namespace qv
{

// What the system can tell about a device that refused to open: the group that may use it, whether this
// user belongs to that group, and which process holds it. A seam: tests fake what they cannot arrange.
class SystemFacts
{
public:
    struct Holder {
        qint64 pid = 0;
        QString name; // the process's command name; may be empty
    };

    virtual ~SystemFacts() = default;

    // The group owning the device when that group may read and write it (dialout, lp …).
    [[nodiscard]] virtual std::optional<QString> accessGroup(const QString& path) const = 0;
    // Whether this process runs with the group now, and whether the user's account lists it (which takes
    // effect only at the next login).
    [[nodiscard]] virtual bool processHasGroup(const QString& group) const = 0;
    [[nodiscard]] virtual bool accountHasGroup(const QString& group) const = 0;
    // The process that locked the serial device (its UUCP lock file) or, failing that, another process that
    // holds it open.
    [[nodiscard]] virtual std::optional<Holder> holder(const QString& path) const = 0;

    // The facts of the running system.
    [[nodiscard]] static const SystemFacts& system();
};

} // namespace qv
