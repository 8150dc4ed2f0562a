#pragma once

// platform
#include "platform/errorcodes.h"

// Qt
#include <QString>
#include <QStringList>

// std
#include <array>

namespace qv
{

// The window's own texts that handlers outside it show or use as well: its caption (the title of their
// questions), the data folder's name, the message of a failed transfer, and the entries of its lists, which
// a handler's test puts in the controls it builds. Pure, so that a handler needs nothing of the window to say
// them.
class WindowTexts
{
public:
    [[nodiscard]] static QString caption() { return QStringLiteral("Quorvane              Ver 1.33"); }

    // The data folder's name; the folder stands in appDir.
    [[nodiscard]] static QString dataFolderName() { return QStringLiteral("데이타"); }

    // The entries of Combo1 ... Combo6 (port, baud rate, data bits, parity, stop bits, flow control): the
    // settings file stores their indices.
    [[nodiscard]] static std::array<QStringList, 6> settingEntries()
    {
        return {QStringList{QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("LPT1")},
                QStringList{QStringLiteral("300"), QStringLiteral("600"), QStringLiteral("1200"),
                            QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                            QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                            QStringLiteral("115200")},
                QStringList{QStringLiteral("7"), QStringLiteral("8")},
                QStringList{QStringLiteral("짝수               E"), QStringLiteral("홀수               O"),
                            QStringLiteral("없음               N")},
                QStringList{QStringLiteral("1"), QStringLiteral("2")},
                QStringList{QStringLiteral("없음"), QStringLiteral("DTR/DSR"), QStringLiteral("CTS/RTS"),
                            QStringLiteral("Xon/Xoff")}};
    }

    // The names the file list shows of the data folder.
    [[nodiscard]] static QString scriptPattern() { return QStringLiteral("*.txt;*.bat;*.hex;*.rtf"); }

    // The message with which a failed transfer ends the program, for its code.
    [[nodiscard]] static QString abortMessage(int code)
    {
        if (code == err::InvalidCall)
            return QStringLiteral("통신중 중단되었습니다. 프로그램을 종료합니다.");
        return QStringLiteral("오류코드 ") + QString::number(code) +
               QStringLiteral(" 번 에러로 프로그램을 종료합니다.");
    }
};

} // namespace qv
