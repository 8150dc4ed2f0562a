// One contract suite for both text panes: random sequences of every contract operation, typing, marks,
// received bytes, Clear, save and load, run on the document-backed pane (the reference) and on the dump
// pane side by side, compared after every step by text, selection, and the colour and underline of every
// character. A mismatch fails and prints the seed, the steps and the first difference.
// platform
#include "platform/codepage.h"
#include "platform/pane/panecontract.h"
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpdrain.h"
#include "dump/dumpline.h"
#include "dump/dumpmarker.h"
#include "dump/dumpview.h"
#include "dump/tests/burst.h"
#include "dump/tests/dumpscenario.h"

// app
#include "app/formstate.h"

// Qt
#include <QClipboard>
#include <QInputMethodEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace qv;
using namespace qv::test;

static_assert(PaneContract<TextPane>);
static_assert(PaneContract<DumpView>);

namespace
{

struct Look {
    int colour = -1;
    bool underline = false;
    friend bool operator==(const Look&, const Look&) = default;
};

// The look of every character of the reference pane but the line ends (a line end is one character of the
// document whose format the pane never shows).
std::vector<Look> looksOf(const TextPane& pane)
{
    std::vector<Look> out;
    for (QTextBlock block = pane.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const Look look{f.hasProperty(QTextFormat::ForegroundBrush)
                                ? static_cast<int>(f.foreground().color().rgb() & 0xFFFFFF)
                                : -1,
                            f.fontUnderline()};
            out.insert(out.end(), static_cast<std::size_t>(it.fragment().length()), look);
        }
    }
    return out;
}

std::vector<Look> looksOf(const DumpView& pane)
{
    std::vector<DumpText::Look> all;
    QString chars;
    pane.content().read(0, pane.textLength(), &chars, &all);
    std::vector<Look> out;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (chars.at(i) != QLatin1Char('\r') && chars.at(i) != QLatin1Char('\n'))
            out.push_back(
                Look{all[static_cast<std::size_t>(i)].colour, all[static_cast<std::size_t>(i)].underline});
    }
    return out;
}

// Both panes and their marker state.
struct Panes {
    TextPane reference;
    DumpView dump;
    FormState referenceState;
    FormState dumpState;

    template <class Op> void both(Op&& op)
    {
        op(reference, referenceState);
        op(dump, dumpState);
    }

    [[nodiscard]] QString difference() const
    {
        const QString a = reference.text();
        const QString b = dump.text();
        if (a != b) {
            qsizetype i = 0;
            while (i < std::min(a.size(), b.size()) && a.at(i) == b.at(i))
                ++i;
            return QStringLiteral("text differs at %1 (lengths %2, %3): \"%4\" vs \"%5\"")
                .arg(i)
                .arg(a.size())
                .arg(b.size())
                .arg(a.mid(i, 12), b.mid(i, 12));
        }
        if (reference.textLength() != dump.textLength())
            return QStringLiteral("textLength %1 vs %2").arg(reference.textLength()).arg(dump.textLength());
        if (reference.selStart() != dump.selStart() || reference.selLength() != dump.selLength())
            return QStringLiteral("selection %1+%2 vs %3+%4")
                .arg(reference.selStart())
                .arg(reference.selLength())
                .arg(dump.selStart())
                .arg(dump.selLength());
        const std::vector<Look> x = looksOf(reference);
        const std::vector<Look> y = looksOf(dump);
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
            if (!(x[i] == y[i]))
                return QStringLiteral("character %1 (not counting line ends): colour %2 underline %3 vs "
                                      "colour %4 underline %5")
                    .arg(i)
                    .arg(x[i].colour, 0, 16)
                    .arg(x[i].underline)
                    .arg(y[i].colour, 0, 16)
                    .arg(y[i].underline);
        }
        if (referenceState.markLine != dumpState.markLine || referenceState.markHex != dumpState.markHex ||
            referenceState.markText != dumpState.markText ||
            referenceState.dumpColumn != dumpState.dumpColumn)
            return QStringLiteral("marker state differs");
        return {};
    }
};

QString randomText(QRandomGenerator& rng, int maxLength)
{
    static const QString pieces[] = {QStringLiteral("a"),  QStringLiteral(" "),    QStringLiteral("\r\n"),
                                     QStringLiteral("\n"), QStringLiteral("\r"),   QStringLiteral("7F"),
                                     QStringLiteral("."),  QStringLiteral("한글"), QStringLiteral("Zz9"),
                                     QStringLiteral("😀")};
    QString out;
    const int n = rng.bounded(maxLength + 1);
    while (out.size() < n)
        out += pieces[rng.bounded(int(std::size(pieces)))];
    return out;
}

} // namespace

class TestPaneContract : public QObject
{
    Q_OBJECT
private slots:
    void randomOperationsAgree();
    void saveStreamsWhatTextHolds();
    void koreanPlainFilesReadBack();
    void keysStepOverASurrogatePair_data();
    void keysStepOverASurrogatePair();
    void inputMethodTextIsTyped();
    void textFromOutsideTakesTheDefaultLook_data();
    void textFromOutsideTakesTheDefaultLook();
};

void TestPaneContract::randomOperationsAgree()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SeedRange seeds = seedRange("QV_CONTRACT_SEEDS", "QV_CONTRACT_SEED", 400);
    static const QString sets[] = {QStringLiteral(" "), QStringLiteral("\r\n"), QStringLiteral("0a"),
                                   QStringLiteral("한")};
    static const unsigned colours[] = {0x000000u, 0x000080u, 0x008000u, 0xFF0000u, 0x123456u};
    for (quint32 seed = seeds.first; seed < seeds.end; ++seed) {
        QRandomGenerator rng(seed);
        Panes p;
        QString log;
        for (int step = 0; step < 40; ++step) {
            const qint64 length = p.reference.textLength();
            const qint64 where = rng.bounded(int(length) + 4) - 1;
            const int op = rng.bounded(15);
            switch (op) {
            case 0: {
                const QString t = randomText(rng, 60);
                p.both([&](auto& pane, FormState&) { pane.setText(t); });
                log += QStringLiteral(" setText");
                break;
            }
            case 1:
                p.both([&](auto& pane, FormState&) { pane.setSelStart(where); });
                log += QStringLiteral(" start(%1)").arg(where);
                break;
            case 2: {
                const qint64 n = rng.bounded(-1, 90);
                p.both([&](auto& pane, FormState&) { pane.setSelLength(n); });
                log += QStringLiteral(" length(%1)").arg(n);
                break;
            }
            case 3: {
                const QString t = randomText(rng, 8);
                p.both([&](auto& pane, FormState&) { pane.setSelText(t); });
                log += QStringLiteral(" write");
                break;
            }
            case 4: {
                const unsigned c = colours[rng.bounded(5)];
                p.both([&](auto& pane, FormState&) { pane.setSelColor(QColor::fromRgb(c)); });
                log += QStringLiteral(" colour(%1)").arg(c, 0, 16);
                break;
            }
            case 5: {
                const bool u = rng.bounded(2) == 0;
                p.both([&](auto& pane, FormState&) { pane.setSelUnderline(u); });
                log += QStringLiteral(" underline(%1)").arg(u);
                break;
            }
            case 6:
            case 7: {
                const QString& set = sets[rng.bounded(4)];
                const bool forward = rng.bounded(2) == 0;
                const bool negate = rng.bounded(2) == 0;
                if (op == 6)
                    p.both([&](auto& pane, FormState&) { pane.moveToSet(set, forward, negate); });
                else
                    p.both([&](auto& pane, FormState&) { pane.selectRun(set, forward, negate); });
                log += QStringLiteral(" %1(%2,%3)")
                           .arg(op == 6 ? "moveToSet" : "selectRun")
                           .arg(forward)
                           .arg(negate);
                break;
            }
            case 8:
            case 9: {
                // A click: the caret there, then the marker.
                p.both([&](auto& pane, FormState& state) {
                    pane.setSelStart(where);
                    DumpMarker::MarkDumpCaret(pane, state.markLine, state.markHex, state.markText);
                });
                log += QStringLiteral(" mark(%1)").arg(where);
                break;
            }
            case 10:
            case 11: {
                const QByteArray bytes = Scenario::randomBytes(rng, rng.bounded(3) == 0 ? 300 : 40);
                p.both([&](auto& pane, FormState& state) {
                    Burst burst(bytes);
                    DumpDrain::receive(pane, state.dumpColumn, burst, burst);
                });
                log += QStringLiteral(" receive(%1)").arg(bytes.size());
                break;
            }
            case 12:
                p.both([&](auto& pane, FormState&) { pane.setText(QString()); });
                log += QStringLiteral(" clear");
                break;
            case 13: {
                // Each pane saves and loads its own file.
                const int kind = rng.bounded(2);
                int codes[4] = {};
                int k = 0;
                p.both([&](auto& pane, FormState&) {
                    const QString path = dir.filePath(QStringLiteral("pane%1").arg(k / 2));
                    codes[k++] = pane.saveFile(path, kind);
                    codes[k++] = pane.loadFile(path, kind);
                });
                QVERIFY2(codes[0] == 0 && codes[1] == 0 && codes[2] == 0 && codes[3] == 0,
                         qPrintable(QStringLiteral("seed %1: save or load failed").arg(seed)));
                log += QStringLiteral(" saveLoad(%1)").arg(kind);
                break;
            }
            default: {
                // Typing at the caret: letters, a line break, a character beyond the Basic Multilingual
                // Plane, a backspace, a delete, the caret moved left or right.
                const QString typed = rng.bounded(2) == 0 ? QStringLiteral("ab") : QStringLiteral("Q");
                const int key = rng.bounded(7);
                p.both([&](auto& pane, FormState&) {
                    QTest::keyClicks(&pane, typed);
                    static constexpr Qt::Key keys[] = {Qt::Key_unknown,   Qt::Key_Return, Qt::Key_unknown,
                                                       Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left,
                                                       Qt::Key_Right};
                    if (key == 2)
                        QTest::sendKeyEvent(QTest::KeyAction::Click, &pane, Qt::Key_unknown,
                                            QStringLiteral("😀"), Qt::NoModifier);
                    else if (keys[key] != Qt::Key_unknown)
                        QTest::keyClick(&pane, keys[key]);
                });
                log += QStringLiteral(" type(%1,%2)").arg(typed).arg(key);
                break;
            }
            }
            const QString diff = p.difference();
            if (!diff.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1 after%2: %3").arg(seed).arg(log, diff)));
        }
    }
}

void TestPaneContract::saveStreamsWhatTextHolds()
{
    // A dump of many lines with a mark, typed text between dump runs and a Korean word: the plain file is
    // the text byte for byte in the ANSI code page, and the rich text file reads back as the same runs.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Panes p;
    p.both([&](auto& pane, FormState& state) {
        QRandomGenerator rng(7);
        Burst first(Scenario::randomBytes(rng, 5000));
        DumpDrain::receive(pane, state.dumpColumn, first, first);
        pane.setSelStart(77 * 40 + 20);
        DumpMarker::MarkDumpCaret(pane, state.markLine, state.markHex, state.markText);
        pane.setSelStart(pane.textLength());
        pane.setSelText(QStringLiteral("한글 text\r\n"));
        Burst second(QByteArray(3000, '\x7F'));
        DumpDrain::receive(pane, state.dumpColumn, second, second);
    });
    QCOMPARE(p.difference(), QString());
    for (const int kind : {0, 1}) {
        const QString a = dir.filePath(QStringLiteral("reference%1").arg(kind));
        const QString b = dir.filePath(QStringLiteral("dump%1").arg(kind));
        QCOMPARE(p.reference.saveFile(a, kind), 0);
        QCOMPARE(p.dump.saveFile(b, kind), 0);
        QFile fa(a);
        QFile fb(b);
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        if (kind == 1)
            QCOMPARE(fb.readAll(), fa.readAll());
        TextPane probe;
        QCOMPARE(probe.loadFile(b, kind), 0);
        QCOMPARE(probe.text(), p.reference.text());
        if (kind == 0) {
            QVERIFY(looksOf(probe) == looksOf(p.reference));
            QCOMPARE(p.dump.richDocument(), p.reference.richDocument());
        } else {
            const std::vector<Look> looks = looksOf(probe);
            QVERIFY(std::all_of(looks.begin(), looks.end(), [](const Look& l) { return l == Look{}; }));
        }
    }
}

void TestPaneContract::koreanPlainFilesReadBack()
{
    // Every KS X 1001 syllable alone and in a script line, in each pane: what the pane saves as plain text
    // loads back as the same text into either pane, and so do a CP949 file of an older tool and a UTF-8 file
    // of an ordinary editor (no BOM). A tenth of these pairs also read as UTF-8 ("창" C3 A2 is "â").
    // Thousands of saves, each flushed to the disk: in memory where the system has a folder there.
    QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                          ? QStringLiteral("/dev/shm/tst_panecontract-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/tst_panecontract-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    const QString ansi = dir.filePath(QStringLiteral("ansi.txt"));
    const QString utf8 = dir.filePath(QStringLiteral("utf8.txt"));
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    Panes p;
    TextPane otherText;
    DumpView otherDump;
    // Each syllable alone in a file and in a script line; then a file for each lead byte with its 94
    // syllables in script lines, alone and in words with the next one.
    QStringList texts;
    for (int lead = 0xB0; lead <= 0xC8; ++lead) {
        QString lines;
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
            const QString syllable = codepage::fromAnsi(QByteArray(pair, 2));
            QVERIFY(syllable.size() == 1 && syllable.at(0).unicode() >= 0xAC00 &&
                    syllable.at(0).unicode() <= 0xD7A3);
            const char next[] = {static_cast<char>(lead),
                                 static_cast<char>(trail == 0xFE ? 0xA1 : trail + 1)};
            texts << syllable << QStringLiteral("\"%1\" 0a\r\n\"%1%1\"").arg(syllable);
            lines += QStringLiteral("\"%1\" 0a \"%1%2\"\r\n")
                         .arg(syllable, codepage::fromAnsi(QByteArray(next, 2)));
        }
        texts << lines;
    }
    texts << QStringLiteral("\"치킨\" 0a\r\n\"체크\" 0a\r\n\"짝\"");
    QCOMPARE(texts.size(), 2 * 2350 + 25 + 1);
    // Texts whose CP949 bytes would read as UTF-8 (a Hanja run, a start like the BOM) or that have no CP949
    // form: either pane saves them as UTF-8 with a BOM, and only that save and the UTF-8 file read back.
    const QStringList unlike = {
        codepage::fromAnsi(QByteArray("\xEA\xA1\xB0\x41")) + QStringLiteral("\r\n1b 40"),
        codepage::fromAnsi(QByteArray("\xEF\xBB\xBF\xA1")), QStringLiteral("\"창\" 😀")};
    texts << unlike;
    for (const QString& text : std::as_const(texts)) {
        QVERIFY(put(ansi, unlike.contains(text) ? QByteArray() : codepage::toAnsi(text)));
        QVERIFY(put(utf8, text.toUtf8()));
        const QStringList paths =
            unlike.contains(text) ? QStringList{saved, utf8} : QStringList{saved, ansi, utf8};
        bool ok = true;
        QList<QByteArray> files;
        p.both([&](auto& pane, FormState&) {
            pane.setText(text);
            ok = ok && pane.saveFile(saved, 1) == 0;
            QFile file(saved);
            ok = ok && file.open(QIODevice::ReadOnly);
            files << file.readAll();
            for (const QString& path : paths) {
                ok = ok && otherText.loadFile(path, 1) == 0 && otherText.text() == text;
                ok = ok && otherDump.loadFile(path, 1) == 0 && otherDump.text() == text;
            }
        });
        QVERIFY2(ok, qPrintable(QStringLiteral("\"%1\" does not read back").arg(text)));
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[1], files[0]);
        if (unlike.contains(text))
            QVERIFY(files[0].startsWith("\xEF\xBB\xBF"));
        else
            QCOMPARE(files[0], codepage::toAnsi(text)); // the file stays what older tools read
    }
}

void TestPaneContract::keysStepOverASurrogatePair_data()
{
    // 😀 (U+1F600) is the two characters D83D DE00 of the contract's positions; 𠀀 (U+20000) a wide one.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caretAfter");
    const QString pair = QStringLiteral("😀");
    QTest::newRow("left") << "a" + pair + "b" << 3 << int(Qt::Key_Left) << "a" + pair + "b" << 1;
    QTest::newRow("right") << "a" + pair + "b" << 1 << int(Qt::Key_Right) << "a" + pair + "b" << 3;
    QTest::newRow("backspace") << "a" + pair + "b" << 3 << int(Qt::Key_Backspace) << QStringLiteral("ab")
                               << 1;
    QTest::newRow("delete") << "a" + pair + "b" << 1 << int(Qt::Key_Delete) << QStringLiteral("ab") << 1;
    QTest::newRow("two pairs, backspace")
        << pair + QStringLiteral("𠀀") << 4 << int(Qt::Key_Backspace) << pair << 2;
    QTest::newRow("pair after a line end, left")
        << "a\r\n" + pair << 5 << int(Qt::Key_Left) << "a\r\n" + pair << 3;
    QTest::newRow("pair before a line end, delete")
        << pair + "\r\nb" << 0 << int(Qt::Key_Delete) << QStringLiteral("\r\nb") << 0;
    QTest::newRow("line end still one step")
        << pair + "\r\nb" << 4 << int(Qt::Key_Left) << pair + "\r\nb" << 2;
}

void TestPaneContract::keysStepOverASurrogatePair()
{
    // The same keys in either pane: a character beyond the Basic Multilingual Plane is one step, one
    // deletion, never half a pair left behind.
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, key);
    QFETCH(QString, after);
    QFETCH(int, caretAfter);
    Panes p;
    p.both([&](auto& pane, FormState&) {
        pane.setText(text);
        pane.setSelStart(caret);
        QTest::keyClick(&pane, Qt::Key(key));
    });
    QCOMPARE(p.reference.text(), after);
    QCOMPARE(p.reference.selStart(), qint64(caretAfter));
    QCOMPARE(p.dump.text(), after);
    QCOMPARE(p.dump.selStart(), qint64(caretAfter));
    QCOMPARE(p.difference(), QString());
}

void TestPaneContract::inputMethodTextIsTyped()
{
    // An input method composes "한" (first its jamo, shown at the caret but no part of the text) and
    // commits it, then commits "글" at once; either pane holds what the user typed, at the caret. A locked
    // pane takes no input method.
    Panes p;
    const auto send = [](QWidget& pane, const QString& preedit, const QString& commit) {
        QInputMethodEvent event(preedit, {});
        event.setCommitString(commit);
        QCoreApplication::sendEvent(&pane, &event);
    };
    p.both([&](auto& pane, FormState&) {
        pane.setText(QStringLiteral("\"\"\r\n0a"));
        pane.setSelStart(1);
        QVERIFY(pane.testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(pane.inputMethodQuery(Qt::ImEnabled).toBool());
        send(pane, QStringLiteral("ㅎ"), QString());
        send(pane, QStringLiteral("하"), QString());
        QCOMPARE(pane.text(), QStringLiteral("\"\"\r\n0a"));
        send(pane, QString(), QStringLiteral("한"));
        send(pane, QString(), QStringLiteral("글"));
        QCOMPARE(pane.text(), QStringLiteral("\"한글\"\r\n0a"));
        QCOMPARE(pane.selStart(), qint64(3));
        QCOMPARE(pane.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("\"한글\""));
        QCOMPARE(pane.inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
        // Qt hands input-method text only to a widget that takes it.
        pane.setLocked(true);
        QVERIFY(!pane.testAttribute(Qt::WA_InputMethodEnabled));
        pane.setLocked(false);
        QVERIFY(pane.testAttribute(Qt::WA_InputMethodEnabled));
    });
    QCOMPARE(p.difference(), QString());
}

void TestPaneContract::textFromOutsideTakesTheDefaultLook_data()
{
    QTest::addColumn<bool>("paste"); // pasted with Ctrl+V, or typed
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length"); // selected, replaced by what comes in
    // The panes hold a green "AB", a line end and a red underlined "CD", as a dump line and a mark do.
    for (const bool paste : {false, true}) {
        const char* how = paste ? "pasted" : "typed";
        QTest::addRow("%s after a coloured run", how) << paste << qint64(2) << qint64(0);
        QTest::addRow("%s at a line start before a coloured run", how) << paste << qint64(4) << qint64(0);
        QTest::addRow("%s over a coloured selection", how) << paste << qint64(4) << qint64(2);
        QTest::addRow("%s inside a coloured run", how) << paste << qint64(1) << qint64(0);
    }
}

void TestPaneContract::textFromOutsideTakesTheDefaultLook()
{
    QFETCH(bool, paste);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QGuiApplication::clipboard()->setText(QStringLiteral("xy"));
    Panes p;
    p.both([&](auto& pane, FormState&) {
        pane.setSelColor(QColor(0x00, 0x80, 0x00));
        pane.setSelText(QStringLiteral("AB\r\n"));
        pane.setSelColor(QColor(0xFF, 0x00, 0x00));
        pane.setSelUnderline(true);
        pane.setSelText(QStringLiteral("CD"));
        pane.setSelStart(start);
        pane.setSelLength(length);
        if (paste)
            QTest::keyClick(&pane, Qt::Key_V, Qt::ControlModifier);
        else
            QTest::keyClicks(&pane, QStringLiteral("xy"));
    });
    QCOMPARE(p.difference(), QString());
    // The two characters that came in, counted without line ends as looksOf counts.
    const qint64 at = start > 2 ? start - 2 : start;
    const std::vector<Look> looks = looksOf(p.reference);
    QVERIFY(at + 2 <= qint64(looks.size()));
    for (qint64 i = at; i < at + 2; ++i)
        QVERIFY2(looks[std::size_t(i)] == Look{},
                 qPrintable(QStringLiteral("character %1: colour %2 underline %3")
                                .arg(i)
                                .arg(looks[std::size_t(i)].colour, 0, 16)
                                .arg(looks[std::size_t(i)].underline)));
}

QTEST_MAIN(TestPaneContract)
#include "tst_panecontract.moc"
