#pragma once

// platform
#include "platform/comm/porttarget.h"

// Qt
#include <QString>
#include <QStringList>

// std
#include <array>

class QProcessEnvironment;

namespace qv
{

// Which target stands behind each of the window's fixed port names COM1, COM2 and LPT1. Four sources, each
// overriding the one before: the built-in defaults (/dev/ttyS0, /dev/ttyS1, /dev/lp0), the user's
// ports.conf (INI, [ports] with COM1=, COM2=, LPT1=), the environment (QUORVANE_COM1, QUORVANE_COM2,
// QUORVANE_LPT1) and the command line. A malformed entry never stops anything: it is reported as one line
// naming where it stands and what is wrong, and the port keeps what the sources before gave it.
class PortMap
{
public:
    static constexpr std::array<const char*, 3> kNames{"COM1", "COM2", "LPT1"};

    PortMap(); // the built-in defaults

    // Invalid for a name that is not a port.
    [[nodiscard]] PortTarget target(const QString& name) const;
    // Where the target of a port came from: "default", the file, the variable or the option.
    [[nodiscard]] QString source(const QString& name) const;

    // The largest ports.conf read: a few lines are what it holds.
    static constexpr qint64 kMaxFileBytes = 64 * 1024;
    // Reads the [ports] section of an INI file; a missing file is no entry. Returns one message per
    // malformed entry, "FILE:LINE: what is wrong; the port keeps TARGET", and one for a file that is not
    // read at all (not a regular file, larger than kMaxFileBytes). A value that is not UTF-8 is not taken,
    // and a port given twice is named (its last line counts).
    [[nodiscard]] QStringList readFile(const QString& path);
    // Reads QUORVANE_COM1, QUORVANE_COM2 and QUORVANE_LPT1 where they are set and not empty.
    [[nodiscard]] QStringList readEnvironment(const QProcessEnvironment& environment);
    // One option's target for a port (source "--com1" etc.); the message when the text is malformed.
    [[nodiscard]] QString setOption(const QString& name, const QString& text);

    // Each port with its target and whether the target is there now: "COM1: /dev/ttyUSB0 (present)".
    [[nodiscard]] QString describe() const;

    // $XDG_CONFIG_HOME/quorvane/ports.conf, by default under ~/.config.
    [[nodiscard]] static QString userFile();

    // The map the program resolved at start-up. Before one is installed (tests, benchmarks), the defaults
    // with the environment over them, read afresh on each call.
    static void install(const PortMap& map);
    [[nodiscard]] static PortMap current();

private:
    struct Entry {
        PortTarget target;
        QString source;
    };
    [[nodiscard]] static int indexOf(const QString& name);
    // The message for a malformed entry, or empty once the entry is taken.
    [[nodiscard]] QString take(int index, const QString& text, const QString& where, const QString& source);

    std::array<Entry, kNames.size()> entries_;
};

// The target text of a port name ("COM1" …), or of a port number (1 or 2), in the current map: a device
// path or tcp://HOST:PORT; empty for any other name or number.
namespace portmap
{
[[nodiscard]] QString deviceForName(const QString& portName);
[[nodiscard]] QString deviceForComPort(int commPort);
} // namespace portmap

} // namespace qv
