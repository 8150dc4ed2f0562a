/*
 * Turns a decoded command into its log line. Text and the kinds that report something unused,
 * rejected or cut short are worded here from the command's own fields, because they may have no
 * table row; the rest are handed to their row's describer. It only reads the command, so it can be
 * called at any time and repeatedly.
 */
#include "printer/commands/escposcommand.h"

// printer
#include "printer/commands/commandparsing.h"
#include "printer/commands/commandrow.h"

namespace qv::printer
{
namespace
{

using Kind = EscPosCommand::Kind;
using parsing::hexBytes;

QString quoted(const QString& text)
{
    QString s = text;
    // Backslashes go first; done after the quotes, this would double the ones just added to escape
    // them.
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

// The two forms number the first seven systems 65 apart, so 4 and 69 are both CODE39; 72 and 73
// have no counterpart in the short form.
QString barcodeSystemName(int m)
{
    switch (m) {
    case 0:
    case 65:
        return QStringLiteral("UPC-A");
    case 1:
    case 66:
        return QStringLiteral("UPC-E");
    case 2:
    case 67:
        return QStringLiteral("EAN13");
    case 3:
    case 68:
        return QStringLiteral("EAN8");
    case 4:
    case 69:
        return QStringLiteral("CODE39");
    case 5:
    case 70:
        return QStringLiteral("ITF");
    case 6:
    case 71:
        return QStringLiteral("CODABAR");
    case 72:
        return QStringLiteral("CODE93");
    case 73:
        return QStringLiteral("CODE128");
    default:
        return QStringLiteral("unknown");
    }
}

QString EscPosCommand::describe() const
{
    switch (kind) {
    case Kind::Text:
        return QStringLiteral("TEXT ") + quoted(text);
    case Kind::Ignored:
    case Kind::Malformed: {
        // A name has one word for each selecting byte, so "ESC p" stands for two bytes and the
        // hexadecimal starts at the third.
        const qsizetype nameBytes = name.count(QLatin1Char(' ')) + 1;
        QString s = kind == Kind::Malformed ? QStringLiteral("malformed ") + name : name;
        if (raw.size() > nameBytes)
            s += QLatin1Char(' ') + hexBytes(raw.mid(nameBytes));
        QString meaning = note;
        if (skipped > 0)
            meaning += QStringLiteral(", %1 data bytes skipped").arg(skipped);
        if (!meaning.isEmpty())
            s += QStringLiteral(" (") + meaning + QLatin1Char(')');
        return s;
    }
    case Kind::Unknown:
        // The note names a command of another printer's language.
        return QStringLiteral("unknown ") + hexBytes(raw) +
               (note.isEmpty() ? QString() : QStringLiteral(" (") + note + QLatin1Char(')'));
    case Kind::Truncated: {
        // Without raw bytes there is no hexadecimal to show, so the line says that data were cut
        // short.
        QString s =
            raw.isEmpty() ? QStringLiteral("truncated data") : QStringLiteral("truncated ") + hexBytes(raw);
        if (!note.isEmpty())
            s += QStringLiteral(" (") + note + QLatin1Char(')');
        return s;
    }
    default:
        break;
    }
    if (!row)
        return hexBytes(raw);
    // A row without a describer is logged by its mnemonic alone.
    return row->describe ? row->describe(*this) : row->name();
}

} // namespace qv::printer
