#pragma once

// Qt
#include <QByteArray>
#include <QString>
#include <QStringView>

// std
#include <optional>
#include <vector>

namespace qv::check
{

// What an expect step waits for, element by element: a byte (1B), any byte (??), a byte under a mask
// (12/12: the bits set in the mask must equal the value's), a text's CP949 bytes ("text"), and any run of
// bytes (*), as few as let the rest match. Elements are separated by blanks or commas; hex in either case.
class Pattern
{
public:
    struct Element {
        enum class Kind { Byte, Star };
        Kind kind = Kind::Byte;
        quint8 value = 0;
        quint8 mask = 0xFF; // 0 for ??
        [[nodiscard]] bool accepts(quint8 byte) const { return (byte & mask) == (value & mask); }
        friend bool operator==(const Element&, const Element&) = default;
    };

    // What stands between elements, here and between the bytes of a check file's send: a blank, a tab or
    // a comma.
    [[nodiscard]] static bool separator(QChar c);

    // nullopt with the reason in error ("'1G' is not a hex pair, ??, VV/MM, \"text\" or *").
    [[nodiscard]] static std::optional<Pattern> parse(QStringView text, QString* error);

    [[nodiscard]] const std::vector<Element>& elements() const { return elements_; }
    // As hex, one element a blank apart: "1B 40 ?? 12/12 * 41"; a text shows as its bytes.
    [[nodiscard]] QString text() const;
    // The number of one-byte elements (everything but *).
    [[nodiscard]] int fixedLength() const;
    [[nodiscard]] bool hasStar() const;

private:
    std::vector<Element> elements_;
};

} // namespace qv::check
