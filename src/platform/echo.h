#pragma once

// Qt
#include <QString>
#include <QStringView>

// A value the user gave (an option, a path, a line of a file), shown in a message on one line as it was
// given: a line break or an escape sequence in it would otherwise break the message or drive the terminal.
namespace qv::echo
{

// Control characters as escapes: \n, \t, \r and \xNN (\u{NNNN} above U+00FF); everything else as it is.
[[nodiscard]] QString escaped(const QString& text);
// escaped(text) between double quotes.
[[nodiscard]] QString quoted(const QString& text);
// escaped(text), but of a long text only its first limit characters and how long it was: a message quotes
// enough to find the place, not a whole line of junk.
[[nodiscard]] QString piece(QStringView text, qsizetype limit = 40);

} // namespace qv::echo
