#include "script/testscript.h"

namespace qv
{

QString TestScript::portWord(const QString& portName)
{
    return portName == QLatin1String("LPT1") ? QStringLiteral("패러렐 통신") : QStringLiteral("시리얼 통신");
}

QString TestScript::build(const QString& portWord)
{
    const QString q = QStringLiteral("\"");
    const QString crlf = QStringLiteral("\r\n");
    QString s;
    // Line 1: which port is in use.
    s += q + portWord + QStringLiteral("중입니다") + q + QStringLiteral(",0a") + crlf;
    // Line 2: ESC ! n print modes: font B, double height, double width, underline.
    s += q + QStringLiteral("12") + q + QStringLiteral(",1b,21,01,") + q + QStringLiteral("34") + q +
         QStringLiteral(",1b,21,10,") + q + QStringLiteral("56") + q + QStringLiteral(",1b,21,20,") + q +
         QStringLiteral("78") + q + QStringLiteral(",1b,21,80,") + q + QStringLiteral("90") + q +
         QStringLiteral(",0a") + crlf;
    // Line 3: ESC @ resets the printer; GS B n turns reverse printing on and off.
    s += QStringLiteral("1b,") + q + QStringLiteral("@") + q + QStringLiteral(",") + q +
         QStringLiteral("12345") + q + QStringLiteral(",1d,42,01,") + q + QStringLiteral("ABCD") + q +
         QStringLiteral(",1d,42,00,") + q + QStringLiteral("67890") + q + QStringLiteral(",0a") + crlf;
    // Line 4.
    s += QStringLiteral("1b,") + q + QStringLiteral("@") + q + QStringLiteral(",") + q +
         QStringLiteral("CODE 39 Test") + q + QStringLiteral(",0a,0a") + crlf;
    // Line 5: GS H 2 puts the digits below the bar code; GS k 4 prints CODE39 up to the first NUL.
    s += QStringLiteral("1d,48,02,1d,6b,04,") + q + QStringLiteral("123456789") + q +
         QStringLiteral(",00,00,00") + crlf;
    // Line 6, without a line end.
    s += q + portWord + QStringLiteral(" 테스트 OK") + q + QStringLiteral(",0a,0a");
    return s;
}

} // namespace qv
