// How fast a large Serial.cfg is read to its last line: in memory (the line rule alone, 100 MB) and from a
// file on disk of the largest size read (1 MiB), for short lines (a CR every 9 bytes) and for one line
// without any line end; and how long a file beyond that size (8 GB, sparse) holds the start-up.
// settings
#include "settings/settingsfile.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using qv::SettingsFile;

namespace
{

QTextStream out(stdout);
constexpr qint64 kSize = 100 * 1024 * 1024;

void report(const char* what, qint64 bytes, qint64 nsecs)
{
    const double mbPerSecond =
        static_cast<double>(bytes) / (1024.0 * 1024.0) / (static_cast<double>(nsecs) / 1e9);
    out << QStringLiteral("%1_mb_per_s=%2\n").arg(QLatin1String(what)).arg(mbPerSecond, 0, 'f', 0);
    out.flush();
}

QByteArray shortLines(qint64 size)
{
    const QByteArray line("1111111\r\n");
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() + line.size() <= size)
        bytes += line;
    return bytes;
}

void inMemory(const char* what, const QByteArray& bytes)
{
    QElapsedTimer timer;
    timer.start();
    SettingsFile::LastLine reader;
    constexpr qsizetype piece = 64 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        reader.feed(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at)));
    const qint64 nsecs = timer.nsecsElapsed();
    if (reader.head().isEmpty())
        out << "unexpected empty last line\n";
    report(what, bytes.size(), nsecs);
}

void fromDisk(const char* what, const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Serial.cfg"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return;
    f.close();
    QElapsedTimer timer;
    timer.start();
    const auto values = SettingsFile::read(path);
    const qint64 nsecs = timer.nsecsElapsed();
    if (!values)
        out << "unexpected failure\n";
    report(what, bytes.size(), nsecs);
}

void oversized()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Serial.cfg"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(8) << 30))
        return;
    f.close();
    QString skipped;
    QElapsedTimer timer;
    timer.start();
    const auto values = SettingsFile::read(path, &skipped);
    const qint64 nsecs = timer.nsecsElapsed();
    if (values || skipped.isEmpty())
        out << "unexpected read of an oversized file\n";
    out << QStringLiteral("file_8gb_skipped_us=%1\n").arg(static_cast<double>(nsecs) / 1e3, 0, 'f', 0);
    out.flush();
}

} // namespace

int main()
{
    const QByteArray lines = shortLines(kSize);
    QByteArray oneLine(kSize, '1');
    inMemory("memory_short_lines", lines);
    inMemory("memory_one_line", oneLine);
    fromDisk("file_short_lines", shortLines(SettingsFile::kMaxBytes));
    fromDisk("file_one_line", oneLine.left(SettingsFile::kMaxBytes));
    oversized();
    return 0;
}
