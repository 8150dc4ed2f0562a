#pragma once

// printer
#include "printer/commands/commandrow.h"

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The pieces every command table's parsers and describers are made of: reading parameters, the outcomes of a
// step, and the hexadecimal of the log.
namespace qv::printer::parsing
{

[[nodiscard]] inline unsigned at(const QByteArray& b, qsizetype i)
{
    return static_cast<unsigned char>(b.at(i));
}

// The number in the `bytes` bytes from `i` on, low byte first (nL nH, or p1 p2 p3 p4).
[[nodiscard]] qint64 number(const QByteArray& b, qsizetype i, int bytes = 2);

[[nodiscard]] CommandStep needMore(qsizetype total = 0);
[[nodiscard]] CommandStep finished(const QByteArray& buf, qsizetype length, EscPosCommand::Kind kind,
                                   int n = 0, int m = 0);
[[nodiscard]] CommandStep named(const QByteArray& buf, qsizetype length, EscPosCommand::Kind kind,
                                const QString& name, const char* note);
[[nodiscard]] CommandStep malformed(const QByteArray& buf, qsizetype length, const QString& name,
                                    const char* note);
// A header of headerLength bytes followed by dataLength data bytes: kept when small, skipped when large.
[[nodiscard]] CommandStep withData(const QByteArray& buf, qsizetype headerLength, qint64 dataLength,
                                   EscPosCommand::Kind kind, const QString& name, const char* note);
// A raster image after a header of headerLength bytes: `widthBytes` bytes a row, `height` rows (the command's
// `n` and `m`).
[[nodiscard]] CommandStep rasterImage(const QByteArray& buf, const CommandRow& row, qsizetype headerLength,
                                      qint64 widthBytes, qint64 height);
// A command of the row's fixed length, its parameter read as the row says.
[[nodiscard]] CommandStep fixedLength(const QByteArray& buf, const CommandRow& row);

[[nodiscard]] QString hex(int value);
// At most `cap` bytes, then how many there were.
[[nodiscard]] QString hexBytes(QByteArrayView bytes, qsizetype cap = 16);
// The row's mnemonic and `params` bytes of the command after its selecting bytes (-1: all of them).
[[nodiscard]] QString head(const EscPosCommand& c, qsizetype params);
// head, then what the command means in brackets.
[[nodiscard]] QString said(const EscPosCommand& c, qsizetype params, const QString& meaning);

// ESC D n1 ... nk NUL, the tab positions, in either language.
[[nodiscard]] CommandStep parseTabPositions(const QByteArray& buf, const CommandRow& row);

// Pieces of the meanings the log gives.
[[nodiscard]] QString onOff(int n);
// A parameter given as 0..9 or as the digit '0'..'9'.
[[nodiscard]] int zeroOrDigit(int n);
// Bar code data as text, with bytes outside printable ASCII written as \xHH.
[[nodiscard]] QString quotedData(const QByteArray& data);
// The name of a code table by its ESC t number.
[[nodiscard]] QString codeTableName(int n);

// Describers more than one table's rows use.
[[nodiscard]] QString mnemonicOnly(const EscPosCommand& c);
[[nodiscard]] QString byNote(const EscPosCommand& c);
[[nodiscard]] QString tabPositions(const EscPosCommand& c);

} // namespace qv::printer::parsing
