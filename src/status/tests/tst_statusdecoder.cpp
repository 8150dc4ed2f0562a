// status
#include "status/printerstate.h"
#include "status/statusdecoder.h"

// Qt
#include <QtTest>

// std
#include <map>
#include <optional>

using qv::status::PrinterState;
using qv::status::StatusDecoder;
using Answer = StatusDecoder::Answer;
using Word = PrinterState::Word;

// Lets an Answer travel through the QTest data tables, which hold their values by meta type; it
// has to stand at global scope, before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Answer)

namespace
{

// Takes ints so that a table can write 0x80 and above without a narrowing error, and keeps zero
// bytes, at which a plain string literal would be cut.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// The words each one-byte answer reads directly, and the bits that make each hold (either bit, for a sensor
// on two bits). Words not named here are derived (online, error, ready) or not told by that answer.
using BitWords = std::map<QString, unsigned>;
// The masks are written out by hand and not taken from the decoder, so a bit moved there shows up
// as a failure here. Only one-byte answers have an entry: at() would throw for Automatic or Star.
const std::map<Answer, BitWords>& directWords()
{
    static const std::map<Answer, BitWords> table = {
        {Answer::Printer, {{"drawer-open", 0x04}, {"offline", 0x08}}},
        {Answer::OfflineCause, {{"cover-open", 0x04}, {"feed-button", 0x08}}},
        {Answer::ErrorCause,
         {{"mechanical-error", 0x04},
          {"cutter-error", 0x08},
          {"unrecoverable-error", 0x20},
          {"auto-recoverable-error", 0x40}}},
        {Answer::PaperRoll, {{"paper-near-end", 0x0C}, {"paper-end", 0x60}}},
        {Answer::PaperSensor, {{"paper-near-end", 0x03}, {"paper-end", 0x0C}}},
        {Answer::Drawer, {{"drawer-open", 0x01}}},
    };
    return table;
}

// Chooses between the two fixed-bit rules: true for the DLE EOT answers, false for those of GS r.
bool isRealTime(Answer a)
{
    return a == Answer::Printer || a == Answer::OfflineCause || a == Answer::ErrorCause ||
           a == Answer::PaperRoll;
}

std::optional<bool> holds(const PrinterState& state, const QString& word)
{
    const auto w = PrinterState::wordFromName(word);
    // Stops the program on a word misspelt in a test table. Otherwise its nullopt would look like
    // a word the answer does not tell.
    if (!w)
        qFatal("no word %s", qPrintable(word));
    return state.holds(*w);
}

} // namespace

class TestStatusDecoder : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data before the slot it is named after, then runs that one
    // once for each row; wordNames() has no table and runs once.
    void everyByteOfEachAnswer_data();
    void everyByteOfEachAnswer();
    void answerInWords_data();
    void answerInWords();
    void automaticStatusBack_data();
    void automaticStatusBack();
    void automaticStatusBackEveryByte_data();
    void automaticStatusBackEveryByte();
    void fourAnswersTogether_data();
    void fourAnswersTogether();
    void wrongLength_data();
    void wrongLength();
    void requests_data();
    void requests();
    void wordNames();
    void starStatus_data();
    void starStatus();
};

void TestStatusDecoder::everyByteOfEachAnswer_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("value");
    const std::pair<Answer, const char*> answers[] = {
        {Answer::Printer, "DLE EOT 1"},    {Answer::OfflineCause, "DLE EOT 2"},
        {Answer::ErrorCause, "DLE EOT 3"}, {Answer::PaperRoll, "DLE EOT 4"},
        {Answer::PaperSensor, "GS r 1"},   {Answer::Drawer, "GS r 2"}};
    // Six answers with 256 values each make 1536 rows, tagged like "DLE EOT 1 1A".
    for (const auto& [answer, name] : answers)
        for (int v = 0; v < 256; ++v)
            QTest::addRow("%s %02X", name, v) << answer << v;
}

// Every value: the fixed bits decide whether it is an answer at all; then each word the answer tells holds
// exactly when its bits are set, and every word it does not tell stays unknown.
void TestStatusDecoder::everyByteOfEachAnswer()
{
    QFETCH(Answer, answer);
    QFETCH(int, value);
    const unsigned v = static_cast<unsigned>(value);
    // Spells the rule out bit by bit, apart from the decoder's masks. 0x1A is good for DLE EOT but
    // not for GS r, where bit 4 must be clear.
    const bool fixedOk =
        isRealTime(answer) ? ((v & 0x02) && (v & 0x10) && !(v & 0x80)) : !(v & 0x10) && !(v & 0x80);

    const auto state = StatusDecoder::decode(answer, bytes({value}));
    QCOMPARE(state.has_value(), fixedOk);
    if (!fixedOk) {
        QCOMPARE(StatusDecoder::describe(answer, bytes({value})), QStringLiteral("not a status answer"));
        return;
    }
    // A state whose facts are all false still has to say something: 0x12 for DLE EOT 3 reads as
    // "no error".
    QVERIFY(!StatusDecoder::describe(answer, bytes({value})).isEmpty());

    const BitWords& direct = directWords().at(answer);
    for (const QString& word : PrinterState::wordNames()) {
        const auto got = holds(*state, word);
        // Words read straight from bits come first. With 0x16 as DLE EOT 4, the mask 0x0C meets
        // bit 2, so paper-near-end is true, while 0x60 meets nothing and paper-end is a known
        // false.
        if (const auto it = direct.find(word); it != direct.end()) {
            QVERIFY2(got.has_value(), qPrintable(word));
            QCOMPARE(*got, (v & it->second) != 0);
        } else if (word == "online" && answer == Answer::Printer) {
            // Online is the reverse of bit 3, the offline bit, and is known from this one-byte
            // answer alone.
            QCOMPARE(got, std::optional<bool>((v & 0x08) == 0));
        } else if (word == "error" && answer == Answer::OfflineCause) {
            // Only bit 6 is the error here. Bit 5, stopped by paper end, is none: 0x32 must give a
            // known false.
            QCOMPARE(got, std::optional<bool>((v & 0x40) != 0));
        } else if (word == "error" && answer == Answer::ErrorCause) {
            // 0x6C joins the four cause bits 0x04, 0x08, 0x20 and 0x40; with none of them set,
            // error is known to be false.
            QCOMPARE(got, std::optional<bool>((v & 0x6C) != 0));
        } else {
            // Ready ends up here for each of the six answers. Even 0x1A from DLE EOT 1, which says
            // off-line, must leave it unknown and not make it false.
            QVERIFY2(!got.has_value(), qPrintable(word + " is told by no such answer"));
        }
    }
}

void TestStatusDecoder::answerInWords_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("printer idle") << Answer::Printer << 0x12 << "online";
    QTest::newRow("printer off-line") << Answer::Printer << 0x1A << "offline";
    // 0x13 differs from the idle 0x12 in bit 0 alone, so the text must be the same.
    QTest::newRow("bit 0 is not read") << Answer::Printer << 0x13 << "online";
    QTest::newRow("drawer pin high") << Answer::Printer << 0x16 << "online, drawer open";
    QTest::newRow("cover closed") << Answer::OfflineCause << 0x12 << "cover closed";
    QTest::newRow("cover open") << Answer::OfflineCause << 0x16 << "cover open";
    // 0x72 is the fixed 0x12 with bits 5 and 6 added: the stop by paper end and the error.
    QTest::newRow("paper end stop") << Answer::OfflineCause << 0x72
                                    << "cover closed, stopped by paper end, error";
    // The same 0x1A that means off-line for DLE EOT 1 means the feed button here, so the kind of
    // answer has to come with the byte.
    QTest::newRow("feed button") << Answer::OfflineCause << 0x1A << "cover closed, feed button pressed";
    QTest::newRow("no error") << Answer::ErrorCause << 0x12 << "no error";
    QTest::newRow("cutter") << Answer::ErrorCause << 0x1A << "cutter error";
    QTest::newRow("mechanical") << Answer::ErrorCause << 0x16 << "mechanical error";
    QTest::newRow("all errors")
        << Answer::ErrorCause << 0x7E
        << "mechanical error, cutter error, unrecoverable error, auto-recoverable error";
    QTest::newRow("paper present") << Answer::PaperRoll << 0x12 << "paper present";
    QTest::newRow("paper near end") << Answer::PaperRoll << 0x1E << "paper near end";
    // 0x16 sets only bit 2 of the pair 2-3, as a printer with one sensor may; it must read like
    // 0x1E, which sets both.
    QTest::newRow("near end, one sensor bit") << Answer::PaperRoll << 0x16 << "paper near end";
    // 0x7E sets both pairs, near end and end, but the text names only the stronger of the two.
    QTest::newRow("paper end wins") << Answer::PaperRoll << 0x7E << "paper end";
    QTest::newRow("paper end, one bit") << Answer::PaperRoll << 0x32 << "paper end";
    QTest::newRow("NUL") << Answer::Printer << 0x00 << "not a status answer";
    QTest::newRow("bit 7 set") << Answer::Printer << 0x92 << "not a status answer";
    QTest::newRow("bit 1 clear") << Answer::PaperRoll << 0x10 << "not a status answer";
    QTest::newRow("bit 4 clear") << Answer::ErrorCause << 0x02 << "not a status answer";
    // Zero is a good GS r answer, since that form wants bits 4 and 7 clear and asks for no set
    // bit.
    QTest::newRow("GS r 1 present") << Answer::PaperSensor << 0x00 << "paper present";
    QTest::newRow("GS r 1 near end") << Answer::PaperSensor << 0x03 << "paper near end";
    QTest::newRow("GS r 1 end") << Answer::PaperSensor << 0x0F << "paper end";
    QTest::newRow("GS r 1 with bit 4: an XOFF-free status byte has none")
        << Answer::PaperSensor << 0x10 << "not a status answer";
    // With the drawer the only known fact, the text names it even when closed; beside other facts
    // a closed drawer goes unsaid.
    QTest::newRow("GS r 2 closed") << Answer::Drawer << 0x00 << "drawer closed";
    QTest::newRow("GS r 2 open") << Answer::Drawer << 0x01 << "drawer open";
    QTest::newRow("GS r 2 bit 7") << Answer::Drawer << 0x80 << "not a status answer";
    QTest::newRow("a real-time answer is no GS r answer")
        << Answer::PaperSensor << 0x12 << "not a status answer";
}

void TestStatusDecoder::answerInWords()
{
    QFETCH(Answer, answer);
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(StatusDecoder::describe(answer, bytes({value})), text);
}

// The holding column lists the words that must be true; a word left out must be known to be false.
// An empty list marks a refused block, which works because a good block always holds either online
// or offline.
void TestStatusDecoder::automaticStatusBack_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("holding");
    QTest::newRow("ready") << bytes({0x10, 0, 0, 0}) << "online, cover closed, paper present"
                           << QStringList{"ready", "online"};
    // 0x38 is the fixed 0x10 with bit 3, off-line, and bit 5, cover open.
    QTest::newRow("off-line, cover open") << bytes({0x38, 0, 0, 0}) << "offline, cover open, paper present"
                                          << QStringList{"offline", "cover-open"};
    // 0x54 adds bits 2 and 6 to 0x10; neither an open drawer nor a pressed feed button takes ready
    // away.
    QTest::newRow("feed button, drawer")
        << bytes({0x54, 0, 0, 0}) << "online, cover closed, paper present, feed button pressed, drawer open"
        << QStringList{"ready", "online", "feed-button", "drawer-open"};
    QTest::newRow("cutter error") << bytes({0x18, 0x08, 0, 0})
                                  << "offline, cover closed, paper present, cutter error"
                                  << QStringList{"offline", "error", "cutter-error"};
    // The first byte says on-line, yet bits 5 and 6 of the second are errors, so online holds
    // without ready.
    QTest::newRow("unrecoverable, auto-recoverable")
        << bytes({0x10, 0x60, 0, 0})
        << "online, cover closed, paper present, unrecoverable error, auto-recoverable error"
        << QStringList{"online", "error", "unrecoverable-error", "auto-recoverable-error"};
    QTest::newRow("paper near end is still ready")
        << bytes({0x10, 0, 0x03, 0}) << "online, cover closed, paper near end"
        << QStringList{"ready", "online", "paper-near-end"};
    // 0x0F sets both sensor pairs, so paper-near-end holds as a word although the text says only
    // paper end.
    QTest::newRow("paper end") << bytes({0x18, 0, 0x0F, 0}) << "offline, cover closed, paper end"
                               << QStringList{"offline", "paper-near-end", "paper-end"};
    QTest::newRow("first byte without bit 4")
        << bytes({0x00, 0, 0, 0}) << "not a status answer" << QStringList{};
    QTest::newRow("first byte with bit 0")
        << bytes({0x11, 0, 0, 0}) << "not a status answer" << QStringList{};
    // Bit 4 is set in a good first byte and clear in the other three, so a block read from the
    // wrong place does not pass as a state.
    QTest::newRow("second byte with bit 4: out of step")
        << bytes({0x10, 0x10, 0, 0}) << "not a status answer" << QStringList{};
    // The last byte carries no word, but its fixed bits can still refuse the block.
    QTest::newRow("last byte with bit 7")
        << bytes({0x10, 0, 0, 0x80}) << "not a status answer" << QStringList{};
}

void TestStatusDecoder::automaticStatusBack()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, text);
    QFETCH(QStringList, holding);
    QCOMPARE(StatusDecoder::describe(Answer::Automatic, block), text);
    const auto state = StatusDecoder::decode(Answer::Automatic, block);
    // A row with no words expects a refusal, so this one comparison covers good and bad blocks.
    QCOMPARE(state.has_value(), !holding.isEmpty());
    if (!state)
        return;
    // Automatic status back tells every word.
    for (const QString& word : PrinterState::wordNames())
        QCOMPARE(holds(*state, word), std::optional<bool>(holding.contains(word)));
}

void TestStatusDecoder::automaticStatusBackEveryByte_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("value");
    // Four positions with 256 values each make 1024 rows; the tag counts the bytes from 1, as the
    // layout in the header does, while the column counts from 0.
    for (int position = 0; position < 4; ++position)
        for (int v = 0; v < 256; ++v)
            QTest::addRow("byte %d %02X", position + 1, v) << position << v;
}

// One byte of a ready block at a time over all its values, the others left as a ready printer sends them.
void TestStatusDecoder::automaticStatusBackEveryByte()
{
    QFETCH(int, position);
    QFETCH(int, value);
    // Starts from a ready, idle block, so whatever the state shows beyond that comes from the one
    // byte replaced.
    QByteArray block = bytes({0x10, 0, 0, 0});
    block[position] = static_cast<char>(value);
    const unsigned v = static_cast<unsigned>(value);
    // The first byte must have bit 4 set and bits 0, 1 and 7 clear; the others need bits 4 and 7
    // clear.
    const bool fixedOk = position == 0 ? (v & 0x93) == 0x10 : (v & 0x90) == 0;
    const auto state = StatusDecoder::decode(Answer::Automatic, block);
    QCOMPARE(state.has_value(), fixedOk);
    if (!state)
        return;
    // Gives the words of each byte by position; the fourth has none, so changing it must leave the
    // state ready.
    const std::map<int, BitWords> words = {
        {0, {{"drawer-open", 0x04}, {"offline", 0x08}, {"cover-open", 0x20}, {"feed-button", 0x40}}},
        {1,
         {{"mechanical-error", 0x04},
          {"cutter-error", 0x08},
          {"unrecoverable-error", 0x20},
          {"auto-recoverable-error", 0x40}}},
        {2, {{"paper-near-end", 0x03}, {"paper-end", 0x0C}}},
        {3, {}},
    };
    for (const auto& [pos, table] : words)
        for (const auto& [word, mask] : table)
            QCOMPARE(holds(*state, word), std::optional<bool>(pos == position && (v & mask) != 0));
    QCOMPARE(holds(*state, "error"), std::optional<bool>(position == 1 && (v & 0x6C) != 0));
    QCOMPARE(holds(*state, "online"), std::optional<bool>(!(position == 0 && (v & 0x08))));
    // Ready is lost to bits 3 and 5 of the first byte (0x28), to any error bit of the second
    // (0x6C) and to paper end in the third (0x0C). The drawer, the feed button and paper near end
    // do not count.
    const bool ready = position == 0   ? (v & 0x28) == 0
                       : position == 1 ? (v & 0x6C) == 0
                       : position == 2 ? (v & 0x0C) == 0
                                       : true;
    QCOMPARE(holds(*state, "ready"), std::optional<bool>(ready));
}

// The four bytes of a row are the answers to DLE EOT 1, 2, 3 and 4, in that order.
void TestStatusDecoder::fourAnswersTogether_data()
{
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("holding");
    QTest::newRow("ready") << bytes({0x12, 0x12, 0x12, 0x12}) << "online, cover closed, paper present"
                           << QStringList{"ready", "online"};
    QTest::newRow("paper near end") << bytes({0x12, 0x12, 0x12, 0x1E})
                                    << "online, cover closed, paper near end"
                                    << QStringList{"ready", "online", "paper-near-end"};
    QTest::newRow("cover open") << bytes({0x1A, 0x16, 0x12, 0x12}) << "offline, cover open, paper present"
                                << QStringList{"offline", "cover-open"};
    // The last byte, 0x72, sets bits 5 and 6 but not 2 and 3, so paper-end holds without
    // paper-near-end. 0x32 adds the stop by paper end, which is not an error.
    QTest::newRow("paper end") << bytes({0x1A, 0x32, 0x12, 0x72})
                               << "offline, cover closed, paper end, stopped by paper end"
                               << QStringList{"offline", "paper-end"};
    // 0x52 carries the error bit of DLE EOT 2 and the second 0x1A the cutter bit of DLE EOT 3, so
    // the text names both.
    QTest::newRow("cutter error") << bytes({0x1A, 0x52, 0x1A, 0x12})
                                  << "offline, cover closed, paper present, error, cutter error"
                                  << QStringList{"offline", "error", "cutter-error"};
    // No cause is given by DLE EOT 3, but the error bit of DLE EOT 2 is enough for error to hold
    // and ready to fail, even on-line.
    QTest::newRow("error bit alone is an error")
        << bytes({0x12, 0x52, 0x12, 0x12}) << "online, cover closed, paper present, error"
        << QStringList{"online", "error"};
    // The reverse case: the cause is set while the error bit of DLE EOT 2 is clear. The word error
    // still holds, but the text gives only the cause.
    QTest::newRow("mechanical error is not ready")
        << bytes({0x12, 0x12, 0x16, 0x12}) << "online, cover closed, paper present, mechanical error"
        << QStringList{"online", "error", "mechanical-error"};
}

void TestStatusDecoder::fourAnswersTogether()
{
    QFETCH(QByteArray, answers);
    QFETCH(QString, text);
    QFETCH(QStringList, holding);
    PrinterState state;
    // Must follow the order of the bytes in the rows, as the loop pairs them by index.
    const Answer kinds[] = {Answer::Printer, Answer::OfflineCause, Answer::ErrorCause, Answer::PaperRoll};
    for (int i = 0; i < 4; ++i) {
        const auto one = StatusDecoder::decode(kinds[i], answers.mid(i, 1));
        QVERIFY(one);
        // The answers tell different facts, so merging adds to the state and nothing gathered
        // earlier is lost.
        state.merge(*one);
    }
    QCOMPARE(state.text(), text);
    // Together the four answers tell every word, so none may be unknown here, unlike with a single
    // answer.
    for (const QString& word : PrinterState::wordNames())
        QCOMPARE(holds(state, word), std::optional<bool>(holding.contains(word)));
}

void TestStatusDecoder::wrongLength_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("bytes");
    // Empty input has to be refused by its length, before the decoder looks at a first byte.
    QTest::newRow("no byte") << Answer::Printer << QByteArray();
    // Both bytes are good answers on their own; a one-byte answer takes exactly one, so the second
    // is not quietly dropped.
    QTest::newRow("two bytes") << Answer::Printer << bytes({0x12, 0x12});
    QTest::newRow("automatic, three bytes") << Answer::Automatic << bytes({0x10, 0, 0});
    QTest::newRow("automatic, five bytes") << Answer::Automatic << bytes({0x10, 0, 0, 0, 0});
}

void TestStatusDecoder::wrongLength()
{
    QFETCH(Answer, answer);
    // This local hides the helper bytes() for the rest of the function.
    QFETCH(QByteArray, bytes);
    QVERIFY(!StatusDecoder::decode(answer, bytes).has_value());
    QCOMPARE(StatusDecoder::describe(answer, bytes), QStringLiteral("not a status answer"));
}

void TestStatusDecoder::requests_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("answer"); // -1: none
    QTest::newRow("DLE EOT 1") << bytes({0x10, 0x04, 0x01}) << int(Answer::Printer);
    // Only the first three bytes decide, so data following the request does not matter.
    QTest::newRow("DLE EOT 4, more after") << bytes({0x10, 0x04, 0x04, 0x1B}) << int(Answer::PaperRoll);
    // This row and the next stand just outside the range 1 to 4 that DLE EOT n is matched for.
    QTest::newRow("DLE EOT 5") << bytes({0x10, 0x04, 0x05}) << -1;
    QTest::newRow("DLE EOT 0") << bytes({0x10, 0x04, 0x00}) << -1;
    QTest::newRow("GS r 1") << bytes({0x1D, 0x72, 0x01}) << int(Answer::PaperSensor);
    // 0x31 is the digit '1', which GS r takes as well as the plain value 1.
    QTest::newRow("GS r 49") << bytes({0x1D, 0x72, 0x31}) << int(Answer::PaperSensor);
    QTest::newRow("GS r 2") << bytes({0x1D, 0x72, 0x02}) << int(Answer::Drawer);
    QTest::newRow("GS r 50") << bytes({0x1D, 0x72, 0x32}) << int(Answer::Drawer);
    QTest::newRow("GS r 3") << bytes({0x1D, 0x72, 0x03}) << -1;
    // Two bytes lack the n that tells the answers apart, so there is no match yet.
    QTest::newRow("cut short") << bytes({0x10, 0x04}) << -1;
    QTest::newRow("text") << QByteArray("abc") << -1;
}

void TestStatusDecoder::requests()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, answer);
    const auto got = StatusDecoder::answerTo(sent);
    QCOMPARE(got.has_value(), answer >= 0);
    if (!got)
        return;
    QCOMPARE(int(*got), answer);
    // The request the decoder sends for an answer is one it recognises again.
    QCOMPARE(StatusDecoder::answerTo(StatusDecoder::request(*got)), got);
}

void TestStatusDecoder::wordNames()
{
    // Fixes both the spelling of the names and the order of the enum, which wordNames() follows.
    const QStringList expected{"ready",
                               "online",
                               "offline",
                               "cover-open",
                               "paper-near-end",
                               "paper-end",
                               "feed-button",
                               "error",
                               "cutter-error",
                               "mechanical-error",
                               "unrecoverable-error",
                               "auto-recoverable-error",
                               "drawer-open"};
    QCOMPARE(PrinterState::wordNames(), expected);
    for (const QString& name : expected)
        QCOMPARE(PrinterState::wordName(*PrinterState::wordFromName(name)), name);
    // Names match with their case and in full; a leading "!" is not taken off.
    QVERIFY(!PrinterState::wordFromName("Ready"));
    QVERIFY(!PrinterState::wordFromName("!ready"));
}

void TestStatusDecoder::starStatus_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("text"); // "" when it is no Star status
    // 0x23 announces nine bytes; the second byte, 0x86, is not read by the decoder.
    QTest::newRow("ready") << bytes({0x23, 0x86, 0, 0, 0, 0, 0, 0, 0})
                           << "online, cover closed, paper present";
    // 0x28 in byte 2 is bit 3, off-line, with bit 5, cover open.
    QTest::newRow("cover open") << bytes({0x23, 0x86, 0x28, 0, 0, 0, 0, 0, 0})
                                << "offline, cover open, paper present";
    // A Star block gives one bit to each paper fact: 0x08 in byte 5 is the end, 0x04 the near end.
    QTest::newRow("paper end") << bytes({0x23, 0x86, 0x08, 0, 0, 0x08, 0, 0, 0})
                               << "offline, cover closed, paper end";
    QTest::newRow("paper near end") << bytes({0x23, 0x86, 0, 0, 0, 0x04, 0, 0, 0})
                                    << "online, cover closed, paper near end";
    // The cutter bit in byte 3 also counts as the general error, so the text has both.
    QTest::newRow("cutter error") << bytes({0x23, 0x86, 0x08, 0x08, 0, 0, 0, 0, 0})
                                  << "offline, cover closed, paper present, error, cutter error";
    QTest::newRow("mechanical error") << bytes({0x23, 0x86, 0x08, 0, 0x20, 0, 0, 0, 0})
                                      << "offline, cover closed, paper present, error, mechanical error";
    QTest::newRow("drawer open") << bytes({0x23, 0x86, 0x04, 0, 0, 0, 0, 0, 0})
                                 << "online, cover closed, paper present, drawer open";
    // 0x0F has bits 1-3 all set and bit 5 clear, so it announces seven bytes, enough to reach the
    // paper in byte 5.
    QTest::newRow("a block of seven")
        << bytes({0x0F, 0x86, 0, 0, 0, 0, 0}) << "online, cover closed, paper present";
    QTest::newRow("an ESC/POS answer") << bytes({0x12}) << "";
    // 0x23 promises nine bytes and seven came: a block cut short is refused although its paper
    // byte is there.
    QTest::newRow("shorter than its first byte says") << bytes({0x23, 0x86, 0, 0, 0, 0, 0}) << "";
    // 0x09 announces four bytes and four are given, so the length agrees; the block fails because
    // it ends before byte 5.
    QTest::newRow("too short to hold the paper") << bytes({0x09, 0x86, 0, 0}) << "";
}

// Star's automatic status: its first byte gives the length and marks it; the words are those of ESC/POS.
void TestStatusDecoder::starStatus()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, text);
    const auto state = StatusDecoder::decode(Answer::Star, block);
    QCOMPARE(state.has_value(), !text.isEmpty());
    QCOMPARE(StatusDecoder::describe(Answer::Star, block),
             text.isEmpty() ? QStringLiteral("not a status answer") : text);
    // Does not depend on the row; it pins the bytes that ask for this block.
    QCOMPARE(StatusDecoder::request(Answer::Star), bytes({0x1B, 0x06, 0x01}));
}

QTEST_GUILESS_MAIN(TestStatusDecoder)
#include "tst_statusdecoder.moc"
