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

Reading readUtf8(const QByteArray& name)
{
    Reading out;
    qsizetype i = 0;
    while (i < name.size()) {
        const auto byte = static_cast<unsigned char>(name.at(i));
        if (byte < 0x80) {
            out.text += QLatin1Char(char(byte));
            ++i;
            continue;
        }
        const int length = utf8Length(byte);
        const QByteArray piece = name.mid(i, length);
        if (length > 0 && piece.size() == length && isValidUtf8(piece)) {
            out.text += fromUtf8(piece);
            i += length;
            continue;
        }
        out.text += escapedByte(byte);
        ++out.undecoded;
        ++i;
    }
    return out;
}

Reading readAnsi(const QByteArray& name)
{
    Reading out;
    qsizetype i = 0;
    while (i < name.size()) {
        const auto byte = static_cast<unsigned char>(name.at(i));
        if (byte < 0x80) {
            out.text += QLatin1Char(char(byte));
            ++i;
            continue;
        }
        // A lead byte and its trail byte, or one of the few single bytes above 0x7F the code page knows.
        bool taken = false;
        for (const int length : {2, 1}) {
            if (i + length > name.size())
                continue;
            if (std::optional<QString> text = codepage::fromAnsiExact(name.mid(i, length))) {
                out.text += *text;
                i += length;
                taken = true;
                break;
            }
        }
        if (taken)
            continue;
        out.text += escapedByte(byte);
        ++out.undecoded;
        ++i;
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
    Reading utf8 = readUtf8(name);
    Reading ansi = readAnsi(name);
    return ansi.undecoded < utf8.undecoded ? std::move(ansi.text) : std::move(utf8.text);
}

} // namespace qv
