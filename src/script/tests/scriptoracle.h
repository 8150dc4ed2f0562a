#pragma once

// A second reading of send scripts, written to be obviously right rather than fast: the script is split at
// its double quotes, odd segments are texts, even segments are scanned for digits looked up in a table of
// the 22 hexadecimal characters. The script reader's tests and its fuzzer compare against it.

// script
#include "script/scriptreader.h"

// Qt
#include <QString>
#include <QStringList>

// std
#include <vector>

namespace qv::test
{

struct OracleReading {
    std::vector<ScriptReader::Write> writes;
    std::vector<qint64> progress;
    ScriptReader::Outcome outcome = ScriptReader::Outcome::End;
    bool droppedDigit = false;
};

inline int oracleDigit(QChar c)
{
    static const QString digits = QStringLiteral("0123456789abcdefABCDEF");
    const qsizetype i = digits.indexOf(c);
    return i < 0 ? -1 : (i < 16 ? int(i) : int(i) - 6);
}

inline OracleReading oracleRead(const QString& script)
{
    OracleReading r;
    const QStringList segments = script.split(QLatin1Char('"'), Qt::KeepEmptyParts);
    // An odd number of quotes leaves the last text open: the send stops at its opening quote.
    const bool unclosed = segments.size() % 2 == 0;
    r.outcome = unclosed ? ScriptReader::Outcome::UnclosedQuote : ScriptReader::Outcome::End;
    QString waiting;
    qint64 before = 0; // characters of the script before this segment
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& segment = segments.at(i);
        const bool text = i % 2 == 1;
        if (text && unclosed && i == segments.size() - 1)
            break;
        if (text) {
            const qint64 closing = before + segment.size() + 1;
            r.writes.push_back({ScriptReader::Piece::Text, 0, segment, closing});
            r.progress.push_back(closing);
        } else {
            for (qsizetype j = 0; j < segment.size(); ++j) {
                const qint64 position = before + j + 1;
                r.progress.push_back(position);
                if (oracleDigit(segment.at(j)) < 0)
                    continue;
                waiting += segment.at(j);
                if (waiting.size() == 2) {
                    const int value = oracleDigit(waiting.at(0)) * 16 + oracleDigit(waiting.at(1));
                    r.writes.push_back({ScriptReader::Piece::Byte, quint8(value), QString(), position});
                    waiting.clear();
                }
            }
        }
        before += segment.size() + 1; // the quote that ends the segment
    }
    r.droppedDigit = waiting.size() == 1;
    return r;
}

} // namespace qv::test
