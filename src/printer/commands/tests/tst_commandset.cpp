// printer
#include "printer/commands/commanddecoder.h"
#include "printer/commands/commandparsing.h"
#include "printer/commands/commandset.h"

// Qt
#include <QTest>

// std
#include <array>

using qv::printer::CommandDecoder;
using qv::printer::CommandRow;
using qv::printer::CommandSet;
using qv::printer::CommandStep;
using qv::printer::EscPosCommand;
namespace parsing = qv::printer::parsing;

namespace
{

using Kind = EscPosCommand::Kind;
using namespace std::literals;

// A language of three commands, made only of rows: what a second command set takes.
CommandStep parsePicture(const QByteArray& buf, const CommandRow& row)
{
    // ESC P n d1...dn
    if (buf.size() < 3)
        return parsing::needMore(3);
    // The third byte is the data length, so the command takes 3 + n bytes: 1B 50 02 FF 00 is
    // complete and an A after it stays text. With 1B 50 03 01 two data bytes are missing, and the
    // command is not done.
    CommandStep s = parsing::withData(buf, 3, parsing::at(buf, 2), Kind::RasterImage, row.name(), "");
    s.command.n = static_cast<int>(parsing::at(buf, 2));
    return s;
}

QString describePicture(const EscPosCommand& c)
{
    // The log line shows the length byte but not the data: ESC P 02 (picture of 2 bytes).
    return parsing::said(c, 1, QStringLiteral("picture of %1 bytes").arg(c.data.size()));
}

QString describeBold(const EscPosCommand& c)
{
    return parsing::said(c, 1, c.n ? QStringLiteral("bold") : QStringLiteral("plain"));
}

// The tests index this table and the list made from it, so the order of the first three rows
// matters; add new ones at the end. A row with a parser gives its length as 0, which the list
// shows as "varies".
constexpr std::array Rows = {
    CommandRow{"\x0a"sv, "LF", Kind::LineFeed, 1, CommandRow::Param::None, nullptr, "line feed"},
    CommandRow{"\x1b\x42"sv, "ESC B n", Kind::Emphasized, 3, CommandRow::Param::Byte, nullptr, "bold",
               describeBold},
    CommandRow{"\x1b\x50"sv, "ESC P n d1...dn", Kind::RasterImage, 0, CommandRow::Param::None, parsePicture,
               "picture", describePicture},
    CommandRow{"\x1b\x5a"sv, "ESC Z", Kind::Ignored, 2, CommandRow::Param::None, nullptr, "sleep"},
};
// Only 1B is an escape byte here, so 1B 7F is one unknown command, while an unknown 1D stands
// alone and the byte after it is decoded afresh.
constexpr CommandSet Fixture("fixture", Rows, "\x1b", {});

QStringList decodeAll(const CommandSet& set, const QByteArray& bytes)
{
    CommandDecoder decoder(CommandDecoder::CharacterMode::International, set);
    std::vector<EscPosCommand> commands = decoder.feed(bytes);
    // Text at the end and a command cut short come out only here, so without finish() the
    // "truncated" row would yield nothing.
    for (auto& c : decoder.finish())
        commands.push_back(std::move(c));
    QStringList lines;
    for (const auto& c : commands)
        lines << c.describe();
    return lines;
}

} // namespace

class TestCommandSet : public QObject
{
    Q_OBJECT
private slots:
    void aTableIsALanguage_data();
    void aTableIsALanguage();
    void theListShowsTheRows();
    void theRowIsKeptWithTheCommand();
};

void TestCommandSet::aTableIsALanguage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fixture");
    QTest::addColumn<QStringList>("escPos");
    const auto row = [](const char* name, const QByteArray& bytes, const QStringList& fixture,
                        const QStringList& escPos) { QTest::newRow(name) << bytes << fixture << escPos; };
    // The same bytes mean what each table says, through the same decoder.
    row("a row's describer", "\x1b\x42\x01", {"ESC B 01 (bold)"}, {"unknown 1B 42", "unknown 01"});
    // The length is given because the bytes hold a NUL, at which a plain literal would end.
    row("a parser's data", QByteArray("\x1b\x50\x02\xff\x00", 5) + "A",
        {"ESC P 02 (picture of 2 bytes)", "TEXT \"A\""},
        {"unknown 1B 50", "unknown 02", "TEXT \"\xc2\xa0\"", "NUL", "TEXT \"A\""});
    row("a row without describer", "\x0a", {"LF"}, {"LF"});
    row("an ignored row", "\x1b\x5a", {"ESC Z (sleep)"}, {"unknown 1B 5A"});
    // Only the set's escape bytes begin a two-byte unknown command.
    row("unknown after an escape", "\x1b\x7f", {"unknown 1B 7F"}, {"unknown 1B 7F"});
    row("unknown control byte", QByteArray("\x1d\x56\x00", 3), {"unknown 1D", "TEXT \"V\"", "unknown 00"},
        {"GS V 00 (full cut)"});
    row("truncated", "\x1b\x50\x03\x01", {"truncated 1B 50 03 01"},
        {"unknown 1B 50", "unknown 03", "unknown 01"});
}

void TestCommandSet::aTableIsALanguage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fixture);
    QFETCH(QStringList, escPos);
    QCOMPARE(decodeAll(Fixture, bytes), fixture);
    QCOMPARE(decodeAll(CommandSet::escPos(), bytes), escPos);
}

void TestCommandSet::theListShowsTheRows()
{
    const QStringList list = Fixture.list();
    // QCOMPARE leaves the function on a mismatch, so the indexes below stay inside the list.
    QCOMPARE(list.size(), qsizetype(Rows.size()));
    // The selecting bytes are padded to 11 columns; tst_escposdecoder.cpp cuts the mnemonic at the
    // same column.
    QVERIFY2(list[1].startsWith("1B 42      ESC B n"), qPrintable(list[1]));
    QVERIFY2(list[1].contains("3 bytes") && list[1].endsWith("bold"), qPrintable(list[1]));
    QVERIFY2(list[2].contains("varies"), qPrintable(list[2]));
}

void TestCommandSet::theRowIsKeptWithTheCommand()
{
    // The mnemonic comes from the row's syntax, one word a selecting byte.
    QCOMPARE(Rows[2].name(), QStringLiteral("ESC P"));
    QCOMPARE(Rows[0].name(), QStringLiteral("LF"));
    const CommandStep step = Fixture.parse(QByteArray("\x1b\x42\x00", 3));
    QVERIFY(step.done);
    // The command points at the row itself, not at a copy, so the rows must outlive the commands
    // decoded from them.
    QCOMPARE(step.command.row, &Rows[1]);
    QCOMPARE(step.command.n, 0);
    QCOMPARE(step.command.describe(), QStringLiteral("ESC B 00 (plain)"));
    // A lone escape byte may still become a command, so the parser asks for more instead of
    // calling it unknown.
    QVERIFY(!Fixture.parse(QByteArray("\x1b", 1)).done);
}

QTEST_GUILESS_MAIN(TestCommandSet)
#include "tst_commandset.moc"
