#pragma once

// Qt
#include <QByteArray>
#include <QHash>
#include <QRandomGenerator>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

// std
#include <algorithm>
#include <vector>

// A random send script written together with the bytes it must put on the line. The expected bytes come
// from how the script was made, not from reading it: each byte is known when its two digits are written,
// each quoted text when its characters are chosen, and the text's code page form comes from a second
// converter (Qt's ICU "windows-949"), one character at a time, '?' for one without a form.
struct SoakScript {
    QString script;
    QByteArray expected;
    // Where the script stood when each piece of expected began: (offset in expected, position in script).
    std::vector<std::pair<qsizetype, qsizetype>> marks;

    // The script position of the piece that holds expected byte at.
    [[nodiscard]] qsizetype scriptPositionOf(qsizetype at) const
    {
        auto it = std::upper_bound(marks.begin(), marks.end(), std::pair<qsizetype, qsizetype>(at, -1),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
        return it == marks.begin() ? 0 : std::prev(it)->second;
    }

    static SoakScript generate(quint32 seed, qsizetype length);
};

namespace soak_detail
{

// Characters that have no form in code page 949 (Latin, Hebrew, Thai, an emoji outside the BMP).
inline const QStringList& unmappable()
{
    static const QStringList list{QStringLiteral("ą"), QStringLiteral("א"), QStringLiteral("ก"),
                                  QString::fromUtf8("\xF0\x9F\x98\x80")};
    return list;
}

class Encoder
{
public:
    QByteArray encode(const QString& character)
    {
        auto it = cache_.constFind(character);
        if (it != cache_.constEnd())
            return *it;
        QStringEncoder encoder("windows-949");
        QByteArray bytes = encoder.encode(character);
        // A character the code page lacks is its default character, once per character (a pair of
        // surrogates is one character).
        if (encoder.hasError() || !encoder.isValid())
            bytes = QByteArray(1, '?');
        else {
            QStringDecoder decoder("windows-949");
            if (QString(decoder.decode(bytes)) != character)
                bytes = QByteArray(1, '?');
        }
        cache_.insert(character, bytes);
        return bytes;
    }

private:
    QHash<QString, QByteArray> cache_;
};

} // namespace soak_detail

inline SoakScript SoakScript::generate(quint32 seed, qsizetype length)
{
    using soak_detail::unmappable;
    QRandomGenerator rng(seed);
    soak_detail::Encoder encoder;
    SoakScript s;
    s.script.reserve(length + 64);
    s.expected.reserve(length / 2);

    const QString digitsUpper = QStringLiteral("0123456789ABCDEF");
    const QString digitsLower = QStringLiteral("0123456789abcdef");
    const auto digit = [&](int value) {
        return rng.bounded(2) ? digitsUpper.at(value) : digitsLower.at(value);
    };
    const auto hangul = [&] { return QChar(char16_t(0xAC00 + rng.bounded(11172))); };
    // Outside quotes: everything that is not a digit is skipped.
    const auto junk = [&]() -> QString {
        switch (rng.bounded(8)) {
        case 0:
            return QStringLiteral(" ");
        case 1:
            return QStringLiteral(",");
        case 2:
            return QStringLiteral("\r\n");
        case 3:
            return QString(QChar(char16_t('g' + rng.bounded(20))));
        case 4:
            return QString(QChar(char16_t('G' + rng.bounded(20))));
        case 5: {
            static const QString punctuation = QStringLiteral("!#$%&'()*+-./:;<=>?@[\\]^_`{|}~");
            return QString(punctuation.at(rng.bounded(int(punctuation.size()))));
        }
        case 6:
            return rng.bounded(2) ? QString(hangul()) : QString(QChar(char16_t(0xFF10 + rng.bounded(10))));
        default:
            return unmappable().at(rng.bounded(unmappable().size()));
        }
    };
    const auto text = [&]() {
        QString t;
        QByteArray bytes;
        const int n = rng.bounded(5) == 0 ? 0 : 1 + rng.bounded(40);
        for (int i = 0; i < n; ++i) {
            QString c;
            const int kind = rng.bounded(20);
            if (kind < 9)
                c = QChar(char16_t(0x20 + rng.bounded(95)));
            else if (kind < 16)
                c = hangul();
            else if (kind < 18)
                c = QStringLiteral("\r\n");
            else
                c = unmappable().at(rng.bounded(unmappable().size()));
            if (c == QLatin1String("\""))
                c = QStringLiteral("'");
            t += c;
            bytes += c == QLatin1String("\r\n") ? QByteArray("\r\n") : encoder.encode(c);
        }
        return std::pair<QString, QByteArray>(t, bytes);
    };
    const auto mark = [&] { s.marks.emplace_back(s.expected.size(), s.script.size()); };

    while (s.script.size() < length) {
        const int kind = rng.bounded(100);
        if (kind < 55) {
            // A byte; its digits may have skipped characters between them.
            mark();
            const int value = rng.bounded(256);
            s.script += digit(value >> 4);
            while (rng.bounded(4) == 0)
                s.script += junk();
            s.script += digit(value & 15);
            s.expected += char(value);
        } else if (kind < 85) {
            s.script += junk();
        } else if (kind < 95) {
            mark();
            const auto [t, bytes] = text();
            s.script += QLatin1Char('"') + t + QLatin1Char('"');
            s.expected += bytes;
        } else {
            // A digit that waits for its partner across a quoted text: the text goes first.
            mark();
            const int value = rng.bounded(256);
            s.script += digit(value >> 4);
            const auto [t, bytes] = text();
            s.script += QLatin1Char('"') + t + QLatin1Char('"');
            s.script += digit(value & 15);
            s.expected += bytes;
            s.expected += char(value);
        }
    }
    // A digit left alone at the end is dropped.
    if (rng.bounded(2))
        s.script += digit(rng.bounded(16));
    return s;
}
