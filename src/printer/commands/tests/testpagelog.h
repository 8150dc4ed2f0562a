/*
 * Gives the expected log for the decoder's test page, to be compared line by line with what the
 * decoded bytes describe.
 */
#pragma once

// Qt
#include <QStringList>

// The decoded log of the tool's "Test" page, one command a line, for the given port word.
inline QStringList testPageLog(const QString& portWord)
{
    // The port word goes into the first and the last text. The page sends three NULs after the bar
    // code: the first ends its data and has no line here, the other two are commands of their own.
    return {QStringLiteral("TEXT \"%1중입니다\"").arg(portWord),
            "LF",
            "TEXT \"12\"",
            "ESC ! 01 (font B)",
            "TEXT \"34\"",
            "ESC ! 10 (double height)",
            "TEXT \"56\"",
            "ESC ! 20 (double width)",
            "TEXT \"78\"",
            "ESC ! 80 (underline)",
            "TEXT \"90\"",
            "LF",
            "ESC @ (initialize)",
            "TEXT \"12345\"",
            "GS B 01 (reverse on)",
            "TEXT \"ABCD\"",
            "GS B 00 (reverse off)",
            "TEXT \"67890\"",
            "LF",
            "ESC @ (initialize)",
            "TEXT \"CODE 39 Test\"",
            "LF",
            "LF",
            "GS H 02 (HRI below)",
            "GS k 04 CODE39 \"123456789\"",
            "NUL",
            "NUL",
            QStringLiteral("TEXT \"%1 테스트 OK\"").arg(portWord),
            "LF",
            "LF"};
}
