#pragma once

// Qt
#include <QByteArray>
#include <QString>

// std
#include <optional>

namespace qv
{

// A small file the program reads whole at start-up (Serial.cfg, ports.conf): only a regular file, and only
// up to a bound. A FIFO with no writer would hold the start-up for good, /dev/zero would fill the memory, and
// a huge file would hold the window for as long as the disk takes.
class SmallFile
{
public:
    // The content, or nothing; why then says why (what the file is, how large, the system's reason), and
    // stays empty for a file that is not there at all (a dangling link included).
    [[nodiscard]] static std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* why);
};

} // namespace qv
