#include "platform/codepage.h"

// std
#include <cerrno>

// system
#include <iconv.h>

namespace qv::codepage
{
namespace
{

enum class Direction { ToAnsi, FromAnsi };

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// The conversion descriptors of a thread, one a direction, opened at their first use and closed when the
// thread ends: opening one costs more than most conversions do. A failed open is not kept: a shortage of
// file descriptors (loading the converter opens a file) passes, and the next conversion opens again.
class Descriptors
{
public:
    Descriptors() = default;
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;
    ~Descriptors()
    {
        for (iconv_t cd : open_) {
            if (cd != kNoDescriptor)
                iconv_close(cd);
        }
    }

    // The descriptor in its initial state, or kNoDescriptor when it cannot be opened.
    [[nodiscard]] iconv_t get(Direction direction)
    {
        iconv_t& cd = open_[direction == Direction::ToAnsi ? 0 : 1];
        if (cd == kNoDescriptor) {
            cd = direction == Direction::ToAnsi ? iconv_open("CP949", "UTF-16LE")
                                                : iconv_open("UTF-16LE", "CP949");
            return cd;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // a conversion cut short left its state behind
        return cd;
    }

private:
    iconv_t open_[2] = {kNoDescriptor, kNoDescriptor};
};

// One iconv conversion; an unconvertible input unit is replaced (or reported when replacement is empty).
// Returns false when the input held something unconvertible and no replacement was given.
bool convert(Direction direction, const QByteArray& in, int unitBytes, const QByteArray& replacement,
             QByteArray& out)
{
    out.clear();
    thread_local Descriptors descriptors;
    iconv_t cd = descriptors.get(direction);
    if (cd == kNoDescriptor)
        return false;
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
    convert(Direction::ToAnsi, utf16le(text), 2, QByteArrayLiteral("?"), out);
    return out;
}

QString fromAnsi(const QByteArray& bytes)
{
    QByteArray out;
    convert(Direction::FromAnsi, bytes, 1, QByteArray("\xFD\xFF", 2), out);
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size() / 2);
}

std::optional<QString> fromAnsiExact(const QByteArray& bytes)
{
    QByteArray out;
    if (!convert(Direction::FromAnsi, bytes, 1, QByteArray(), out))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size() / 2);
}

std::optional<QByteArray> toAnsiExact(const QString& text)
{
    QByteArray out;
    if (!convert(Direction::ToAnsi, utf16le(text), 2, QByteArray(), out))
        return std::nullopt;
    return out;
}

bool representable(const QString& text)
{
    QByteArray out;
    return convert(Direction::ToAnsi, utf16le(text), 2, QByteArray(), out);
}

} // namespace qv::codepage
