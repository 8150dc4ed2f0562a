/*
 * Finds the table row that decodes the bytes received so far. The set's own rows are tried first,
 * then those of its base set, and bytes that still mean nothing are offered to the other language,
 * which can only give them a name, not an effect. At each stage the answer may be that more bytes
 * are needed, so a caller must be ready to parse the same bytes again once they have grown. The
 * listing walks the same rows in table order.
 */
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

CommandStep CommandSet::parseOwn(const QByteArray& buf) const
{
    const CommandRow* best = nullptr;
    qsizetype shortestLonger = 0;
    for (const CommandRow& row : rows_) {
        const auto length = static_cast<qsizetype>(row.prefix.size());
        // Compares only the part both have, so a row stays a candidate while its prefix is still
        // arriving.
        if (!startsWith(buf, row.prefix, std::min(length, buf.size())))
            continue;
        if (length <= buf.size()) {
            if (!best || length > static_cast<qsizetype>(best->prefix.size()))
                best = &row;
        } else if (shortestLonger == 0 || length < shortestLonger) {
            // The shortest candidate sets the wait: with one byte received and prefixes of two and
            // three bytes possible, two are asked for, since the second may already rule out the
            // longer one.
            shortestLonger = length;
        }
    }
    // A longer prefix may still come: wait for it.
    if (shortestLonger > 0)
        return parsing::needMore(shortestLonger);
    // Reached only when no row here matches or could still match, so a set's own rows take
    // precedence over its base.
    if (!best && links_.base)
        return links_.base().parse(buf);
    if (!best) {
        const bool escape = escapes_.find(buf.at(0)) != std::string_view::npos;
        return parsing::finished(buf, escape && buf.size() >= 2 ? 2 : 1, EscPosCommand::Kind::Unknown);
    }
    CommandStep step = best->parse ? best->parse(buf, *best) : parsing::fixedLength(buf, *best);
    // The command keeps a pointer into the table, so the rows must outlive the commands decoded
    // from them.
    if (step.done)
        step.command.row = best;
    return step;
}

CommandStep CommandSet::parse(const QByteArray& buf) const
{
    CommandStep step = parseOwn(buf);
    if (step.done && step.command.kind == EscPosCommand::Kind::Unknown && links_.other)
        return nameForeign(buf, std::move(step));
    return step;
}

CommandStep CommandSet::nameForeign(const QByteArray& buf, CommandStep own) const
{
    const CommandSet& other = links_.other();
    // parseOwn rather than parse, so that two sets linked to each other do not keep passing the
    // same bytes back and forth.
    CommandStep theirs = other.parseOwn(buf);
    // The other set needs more bytes to decide, so the unknown bytes stay pending instead of being
    // given up now.
    if (!theirs.done)
        return theirs;
    const EscPosCommand& c = theirs.command;
    // A lone control byte is as likely noise on the line as a command of the other language: only commands
    // of two bytes or more are named.
    if (c.kind == EscPosCommand::Kind::Unknown || c.kind == EscPosCommand::Kind::Malformed || !c.row ||
        c.row->prefix.size() < 2)
        return own;
    // "GS V 00: an ESC/POS cut; this printer speaks Star": the command as the other set's log says it, and
    // what it is by the first words of the other set's note.
    const QString said = c.describe();
    const qsizetype bracket = said.indexOf(QStringLiteral(" ("));
    QString what = QString::fromUtf8(c.row->note);
    // Each mark cuts what the previous ones left, so the text ends at whichever comes first. A
    // mark at the very start is passed over, as cutting there would leave nothing.
    for (const QString& end : {QStringLiteral(" ("), QStringLiteral(":"), QStringLiteral(",")})
        if (const qsizetype at = what.indexOf(end); at > 0)
            what.truncate(at);
    const QString theirName = QString::fromLatin1(other.name());
    const bool vowel = QStringLiteral("AEIOU").contains(theirName.at(0));
    // The kind stays Unknown, but the whole foreign command is consumed, and its skipped data with
    // it, so its parameters are not read as text or commands of this language.
    CommandStep s = parsing::finished(buf, theirs.consumed, EscPosCommand::Kind::Unknown);
    s.skip = theirs.skip;
    s.command.skipped = theirs.skip;
    s.command.note =
        QStringLiteral("%1: %2 %3 %4; this printer speaks %5")
            .arg(bracket > 0 ? said.left(bracket) : said, vowel ? QStringLiteral("an") : QStringLiteral("a"),
                 theirName, what, QString::fromLatin1(name_));
    return s;
}

// The match is exact and case-sensitive; the raster mode and the generic set cannot be reached by
// name.
const CommandSet* CommandSet::byName(const QString& name)
{
    if (name == QLatin1String("escpos"))
        return &escPos();
    if (name == QLatin1String("star"))
        return &star();
    return nullptr;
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
        // Negative widths pad on the right. Nine columns hold the hexadecimal of three selecting
        // bytes, and longer text is not cut.
        lines << QStringLiteral("%1  %2  %3  %4")
                     .arg(hex.join(QLatin1Char(' ')), -9)
                     .arg(QString::fromLatin1(row.syntax), -38)
                     .arg(length, -8)
                     .arg(QString::fromUtf8(row.note));
    }
    if (links_.base)
        lines << links_.base().list();
    return lines;
}

} // namespace qv::printer
