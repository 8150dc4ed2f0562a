#include "platform/controls/filenametext.h"

// platform
#include "platform/codepage.h"
#include "platform/pane/utf8scan.h"

// Qt
#include <QStringDecoder>

// std
#include <optional>

namespace qv
{
namespace
{

QString escapedByte(unsigned char byte)
{
    return QStringLiteral("\\x%1").arg(unsigned(byte), 2, 16, QLatin1Char('0'));
}

bool isValidUtf8(QByteArrayView bytes)
{
    Utf8Scan scan;
    scan.feed(bytes);
    return scan.valid();
}

QString fromUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return utf8.decode(bytes);
}

// The length a UTF-8 character that begins with this byte would have; 0 for a byte no character begins with.
int utf8Length(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

struct Reading {
    QString text;
    int undecoded = 0;
};

// One character of a name in one encoding: its text and how many bytes it took.
struct Character {
    QString text;
    qsizetype length = 0;
};

std::optional<Character> utf8CharacterAt(const QByteArray& name, qsizetype i)
{
    const int length = utf8Length(static_cast<unsigned char>(name.at(i)));
    const QByteArray piece = name.mid(i, length);
    if (length > 0 && piece.size() == length && isValidUtf8(piece))
        return Character{fromUtf8(piece), length};
    return std::nullopt;
}

std::optional<Character> ansiCharacterAt(const QByteArray& name, qsizetype i)
{
    // A lead byte and its trail byte, or one of the few single bytes above 0x7F the code page knows.
    for (const qsizetype length : {2, 1}) {
        if (i + length > name.size())
            continue;
        if (std::optional<QString> text = codepage::fromAnsiExact(name.mid(i, length)))
            return Character{*std::move(text), length};
    }
    return std::nullopt;
}

// Reads a name in one encoding: ASCII as itself, each character the encoding decodes as its text, and each
// byte it does not as the byte's escape, counted.
Reading readWith(const QByteArray& name,
                 std::optional<Character> (*characterAt)(const QByteArray&, qsizetype))
{
    Reading out;
    qsizetype i = 0;
    while (i < name.size()) {
        const auto byte = static_cast<unsigned char>(name.at(i));
        if (byte < 0x80) {
            out.text += QLatin1Char(char(byte));
            ++i;
        } else if (std::optional<Character> character = characterAt(name, i)) {
            out.text += character->text;
            i += character->length;
        } else {
            out.text += escapedByte(byte);
            ++out.undecoded;
            ++i;
        }
    }
    return out;
}

} // namespace

QString FileNameText::shown(const QByteArray& name)
{
    if (isValidUtf8(name))
        return fromUtf8(name);
    if (std::optional<QString> ansi = codepage::fromAnsiExact(name))
        return *std::move(ansi);
    Reading utf8 = readWith(name, utf8CharacterAt);
    Reading ansi = readWith(name, ansiCharacterAt);
    return ansi.undecoded < utf8.undecoded ? std::move(ansi.text) : std::move(utf8.text);
}

} // namespace qv
