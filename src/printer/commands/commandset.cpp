#include "printer/commands/commandset.h"

// printer
#include "printer/commands/commandparsing.h"

namespace qv::printer
{
namespace
{

bool startsWith(const QByteArray& buf, std::string_view prefix, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        if (static_cast<char>(buf.at(i)) != prefix[static_cast<size_t>(i)])
            return false;
    return true;
}

} // namespace

CommandStep CommandSet::parse(const QByteArray& buf) const
{
    const CommandRow* best = nullptr;
    qsizetype shortestLonger = 0;
    for (const CommandRow& row : rows_) {
        const auto length = static_cast<qsizetype>(row.prefix.size());
        if (!startsWith(buf, row.prefix, std::min(length, buf.size())))
            continue;
        if (length <= buf.size()) {
            if (!best || length > static_cast<qsizetype>(best->prefix.size()))
                best = &row;
        } else if (shortestLonger == 0 || length < shortestLonger) {
            shortestLonger = length;
        }
    }
    // A longer prefix may still come: wait for it.
    if (shortestLonger > 0)
        return parsing::needMore(shortestLonger);
    if (!best) {
        const bool escape = escapes_.find(buf.at(0)) != std::string_view::npos;
        return parsing::finished(buf, escape && buf.size() >= 2 ? 2 : 1, EscPosCommand::Kind::Unknown);
    }
    CommandStep step = best->parse ? best->parse(buf, *best) : parsing::fixedLength(buf, *best);
    if (step.done)
        step.command.row = best;
    return step;
}

QStringList CommandSet::list() const
{
    QStringList lines;
    for (const CommandRow& row : rows_) {
        if (row.kind == EscPosCommand::Kind::Malformed)
            continue;
        QStringList hex;
        for (char c : row.prefix)
            hex << parsing::hex(static_cast<unsigned char>(c));
        const QString length =
            row.parse ? QStringLiteral("varies")
                      : QStringLiteral("%1 byte%2").arg(row.length).arg(row.length == 1 ? "" : "s");
        lines << QStringLiteral("%1  %2  %3  %4")
                     .arg(hex.join(QLatin1Char(' ')), -9)
                     .arg(QString::fromLatin1(row.syntax), -38)
                     .arg(length, -8)
                     .arg(QString::fromUtf8(row.note));
    }
    return lines;
}

} // namespace qv::printer
