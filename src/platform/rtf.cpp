/*
 * Answers every read with err::RtfFormat and an emptied document, and every write with an empty
 * byte array.
 */
#include "rtf.h"

#include "errorcodes.h"

// TODO(files): reader and writer pending.
namespace qv::rtf {
int read(const QByteArray&, Document* document, QString* error)
{
    document->runs.clear();
    if (error)
        *error = QStringLiteral("rich text is not supported yet");
    return err::RtfFormat;
}
QByteArray write(const Document&, const QString&, int) { return {}; }
} // namespace qv::rtf
