#include "printer/commands/commandset.h"

// printer
#include "printer/commands/commandparsing.h"

// std
#include <array>
#include <string_view>

namespace qv::printer
{
namespace
{

using Kind = EscPosCommand::Kind;
using namespace parsing;
using namespace std::literals;

// ESC Z m n k dL dH d1...dk: the version, the error correction level ('L', 'M', 'Q', 'H'), the module size,
// the data's length and the data. The module size leads `data`, so that the renderer has it with the data.
CommandStep parseCloneCode(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 7)
        return needMore(7);
    CommandStep s = withData(buf, 7, number(buf, 5), Kind::CloneCode, row.name(), "");
    s.command.n = static_cast<int>(at(buf, 2));
    s.command.m = static_cast<int>(at(buf, 3));
    if (s.done && s.command.kind == Kind::CloneCode)
        s.command.data.prepend(buf.at(4));
    return s;
}

QString cloneCodeType(const EscPosCommand& c)
{
    static const char* const names[] = {"PDF417", "DataMatrix", "QR code"};
    const QString name =
        c.n >= 0 && c.n < 3 ? QString::fromLatin1(names[c.n]) : QStringLiteral("no such code");
    return said(c, 1, QStringLiteral("2D code: ") + name);
}

QString cloneCode(const EscPosCommand& c)
{
    const int module = c.data.isEmpty() ? 0 : static_cast<unsigned char>(c.data.front());
    const QChar level = c.m > 0x20 && c.m < 0x7F ? QChar(c.m) : QChar(u'?');
    return said(c, 5,
                QStringLiteral("print the 2D code, version %1, level %2, module %3, %4 data bytes")
                    .arg(c.n)
                    .arg(level)
                    .arg(module)
                    .arg(c.data.size() - 1));
}

using enum CommandRow::Param;

// The commands that printers sold as ESC/POS add to it, as receipt libraries for them send: a 2D code chosen
// by GS Z and printed by ESC Z. A strict ESC/POS printer knows neither.
constexpr std::array CloneCommands = {
    CommandRow{"\x1b\x5a"sv, "ESC Z m n k dL dH d1...dk", Kind::CloneCode, 0, None, parseCloneCode,
               "print a 2D code (the clones): m version, n level L/M/Q/H, k module size", cloneCode},
    CommandRow{"\x1d\x5a"sv, "GS Z n", Kind::CloneCodeType, 3, Byte, nullptr,
               "2D code for ESC Z (the clones): 0 PDF417, 1 DataMatrix, 2 QR", cloneCodeType},
};

} // namespace

const CommandSet& CommandSet::escPosGeneric()
{
    static constexpr CommandSet set("ESC/POS with the clones' QR", CloneCommands, "\x1b\x1c\x1d",
                                    {.base = &CommandSet::escPos});
    return set;
}

} // namespace qv::printer
