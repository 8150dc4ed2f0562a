#pragma once

// Qt
#include <QString>

// std
#include <deque>

namespace qv::check
{

// Lines of text kept within bounds: the first ones up to headLimit characters, then the last ones up to
// tailLimit; what falls between is counted and said in their place. A file's traffic under a flood stays
// readable in its report, and its size stays flat.
class KeptLines
{
public:
    KeptLines(qsizetype headLimit, qsizetype tailLimit);

    void append(const QString& line);
    void clear();
    // The lines kept, with "... N lines (M characters) left out ...\n" where lines were left out.
    [[nodiscard]] QString text() const;

private:
    qsizetype headLimit_;
    qsizetype tailLimit_;
    QString head_;
    bool headFull_ = false;
    std::deque<QString> tail_;
    qsizetype tailSize_ = 0;
    qint64 leftOutLines_ = 0;
    qint64 leftOutCharacters_ = 0;
};

} // namespace qv::check
