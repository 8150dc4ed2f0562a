#pragma once

// Qt
#include <QByteArray>
#include <QString>

// std
#include <optional>

// The system's ANSI code page is Microsoft's code page 949 (Korean). Conversion goes through iconv,
// since Qt's own "CP949" codec is IBM's table and lacks characters such as '똠'.
namespace qv::codepage
{

// Text to CP949 bytes; a character with no CP949 form becomes '?', the code page's default character.
[[nodiscard]] QByteArray toAnsi(const QString& text);
// CP949 bytes to text; a byte sequence that is not CP949 becomes U+FFFD.
[[nodiscard]] QString fromAnsi(const QByteArray& bytes);
// The text of CP949 bytes, or nothing when a byte sequence is not CP949.
[[nodiscard]] std::optional<QString> fromAnsiExact(const QByteArray& bytes);
// True when every character of the text has a CP949 form.
[[nodiscard]] bool representable(const QString& text);
// The CP949 bytes of the text, or nothing when a character has no CP949 form (one pass for both).
[[nodiscard]] std::optional<QByteArray> toAnsiExact(const QString& text);

} // namespace qv::codepage
