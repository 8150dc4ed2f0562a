#include "platform/codepage.h"

// std
#include <cerrno>
#include <cstring>

// system
#include <iconv.h>

namespace qv::codepage
{
namespace
{

// The conversion descriptor for a direction, opened once a thread: opening one loads the converter's
// module, which costs more than most conversions do.
iconv_t descriptor(const char* to, const char* from)
{
    struct Cached {
        const char* to = nullptr;
        const char* from = nullptr;
        iconv_t cd = reinterpret_cast<iconv_t>(-1);
    };
    struct Cache {
        Cached entries[2];
        ~Cache()
        {
            for (const Cached& c : entries) {
                if (c.cd != reinterpret_cast<iconv_t>(-1))
                    iconv_close(c.cd);
            }
        }
    };
    thread_local Cache cache;
    for (Cached& c : cache.entries) {
        if (c.to && std::strcmp(c.to, to) == 0 && std::strcmp(c.from, from) == 0)
            return c.cd;
    }
    for (Cached& c : cache.entries) {
        if (!c.to) {
            c = Cached{to, from, iconv_open(to, from)};
            return c.cd;
        }
    }
    return reinterpret_cast<iconv_t>(-1);
}

// One iconv conversion; an unconvertible input unit is replaced (or reported when replacement is empty).
// Returns false when the input held something unconvertible and no replacement was given.
bool convert(const char* to, const char* from, const QByteArray& in, int unitBytes,
             const QByteArray& replacement, QByteArray& out)
{
    out.clear();
    iconv_t cd = descriptor(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // a conversion cut short left its state behind
    bool clean = true;
    QByteArray buffer(in.size() * 4 + 16, Qt::Uninitialized);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = static_cast<size_t>(buffer.size());
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer.constData(), buffer.size() - static_cast<qsizetype>(outLeft));
        if (r != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: skip one unit (a surrogate pair counts as one character) and replace it.
        clean = false;
        if (replacement.isEmpty())
            return false;
        size_t skip = static_cast<size_t>(unitBytes);
        if (unitBytes == 2 && inLeft >= 4) {
            // A high surrogate is one character with the low one after it; alone, the unit after it is a
            // character of its own and must not be swallowed with it.
            const auto* u = reinterpret_cast<const unsigned char*>(inPtr);
            const unsigned hi = u[0] | (u[1] << 8);
            const unsigned lo = u[2] | (u[3] << 8);
            if (QChar::isHighSurrogate(hi) && QChar::isLowSurrogate(lo))
                skip = 4;
        }
        if (skip > inLeft)
            skip = inLeft;
        inPtr += skip;
        inLeft -= skip;
        out.append(replacement);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = buffer.data();
    size_t outLeft = static_cast<size_t>(buffer.size());
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer.constData(), buffer.size() - static_cast<qsizetype>(outLeft));
    return clean;
}

QByteArray utf16le(const QString& text)
{
    QByteArray raw(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return raw; // x86 and every Debian Qt target we build for are little-endian
}

} // namespace

QByteArray toAnsi(const QString& text)
{
    QByteArray out;
    convert("CP949", "UTF-16LE", utf16le(text), 2, QByteArrayLiteral("?"), out);
    return out;
}

QString fromAnsi(const QByteArray& bytes)
{
    QByteArray out;
    convert("UTF-16LE", "CP949", bytes, 1, QByteArray("\xFD\xFF", 2), out);
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size() / 2);
}

std::optional<QString> fromAnsiExact(const QByteArray& bytes)
{
    QByteArray out;
    if (!convert("UTF-16LE", "CP949", bytes, 1, QByteArray(), out))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size() / 2);
}

std::optional<QByteArray> toAnsiExact(const QString& text)
{
    QByteArray out;
    if (!convert("CP949", "UTF-16LE", utf16le(text), 2, QByteArray(), out))
        return std::nullopt;
    return out;
}

bool representable(const QString& text)
{
    QByteArray out;
    return convert("CP949", "UTF-16LE", utf16le(text), 2, QByteArray(), out);
}

} // namespace qv::codepage
