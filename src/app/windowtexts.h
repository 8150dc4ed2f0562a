#pragma once

// platform
#include "platform/errorcodes.h"

// Qt
#include <QString>

namespace qv
{

// The window's own texts that handlers outside it show or use as well: its caption (the title of their
// questions), the data folder's name and the message of a failed transfer. Pure, so that a handler needs
// nothing of the window to say them.
class WindowTexts
{
public:
    [[nodiscard]] static QString caption() { return QStringLiteral("Quorvane              Ver 1.33"); }

    // The data folder's name; the folder stands in appDir.
    [[nodiscard]] static QString dataFolderName() { return QStringLiteral("데이타"); }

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
