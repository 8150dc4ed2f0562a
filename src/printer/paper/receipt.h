#pragma once

// Qt
#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QStringList>

namespace qv::printer
{

// One finished receipt: the paper from its first line to the cut, the decoded commands, one a line, and
// the bytes they were decoded from (printed again, they make the same paper).
struct Receipt {
    QImage paper;
    QStringList log;
    QByteArray bytes;
    // Who sent it ("127.0.0.1:40312" on a network line, empty where a line has no peers) and how long it
    // took from its first byte to its end.
    QString client;
    qint64 durationMs = 0;
};

} // namespace qv::printer

Q_DECLARE_METATYPE(qv::printer::Receipt)
