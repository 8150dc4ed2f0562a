#pragma once

// Qt
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// std
#include <concepts>
#include <cstdint>

namespace qv
{

// What the byte-by-byte receive algorithm and the marker use of a pane: the caret operations, with colours
// given as 0xRRGGBB. Every PaneContract pane is one, and so are the plain models the tests compare with.
template <class Pane>
concept DumpTarget = requires(Pane& pane, const Pane& readOnly, const QString& text, qint64 position,
                              bool flag, unsigned rgb, const QString& set)
{
    {
        readOnly.selStart()
        } -> std::convertible_to<qint64>;
    {
        readOnly.selLength()
        } -> std::convertible_to<qint64>;
    {
        readOnly.textLength()
        } -> std::convertible_to<qint64>;
    pane.setSelStart(position);
    pane.setSelLength(position);
    pane.setSelText(text);
    pane.setSelColor(rgb);
    pane.setSelUnderline(flag);
};

// A pane that the receive path can append bytes to directly (DumpView, DumpText): takesByte tells when
// that is exactly what the byte-by-byte algorithm would do, takeByte does it and returns the caret;
// takeableBytes tells for how many bytes in a row it would be, takeBytes appends such a row in one call.
template <class Pane>
concept TakesDumpBytes = requires(Pane& pane, const Pane& readOnly, std::int16_t& dumpColumn, std::uint8_t b,
                                  QByteArrayView bytes)
{
    {
        readOnly.takesByte(dumpColumn)
        } -> std::same_as<bool>;
    {
        pane.takeByte(b, dumpColumn)
        } -> std::same_as<qint64>;
    {
        readOnly.takeableBytes(dumpColumn)
        } -> std::same_as<qint64>;
    {
        pane.takeBytes(bytes, dumpColumn)
        } -> std::same_as<qint64>;
};

} // namespace qv
