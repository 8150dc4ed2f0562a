// files
#include "files/renamerules.h"

// Qt
#include <QTest>

// Checks the naming rules as plain text functions: the rows hold only strings and no file is set
// up. Choosing a name and accepting it are separate steps, so a name that newName produces may
// still be one that acceptableName refuses.
class TestRenameRules : public QObject
{
    Q_OBJECT
private slots:
    void newName_data();
    void newName();
    void promptAndDefault_data();
    void promptAndDefault();
    void acceptableName_data();
    void acceptableName();
};

void TestRenameRules::newName_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected"); // empty: cancelled

    // The answer has no extension, so that of the selected file is added: "b" becomes "b.txt".
    QTest::newRow("no extension keeps the old") << "a.txt"
                                                << "b"
                                                << "b.txt";
    // A recognised extension is matched without regard to case and comes out in lower case.
    QTest::newRow("extension in capitals") << "a.txt"
                                           << "b.TXT"
                                           << "b.txt";
    QTest::newRow("plain extension changes") << "a.txt"
                                             << "b.hex"
                                             << "b.hex";
    // Only the extension is lowered; the capital B before it stays as typed.
    QTest::newRow("typed capitals kept") << "a.bat"
                                         << "B.Bat"
                                         << "B.bat";
    QTest::newRow("rich text keeps rtf") << "a.rtf"
                                         << "b"
                                         << "b.rtf";
    QTest::newRow("rich text typed rtf") << "a.rtf"
                                         << "b.rtf"
                                         << "b.rtf";
    // A typed .rtf counts as an extension only when the selected file is .rtf already. Here it is
    // taken as part of the name, and the old extension follows it.
    QTest::newRow("rtf never replaces") << "a.txt"
                                        << "b.rtf"
                                        << "b.rtf.txt";
    // ".tx" is neither the old extension nor one of txt, bat and hex, so the answer is treated as
    // having none.
    QTest::newRow("unknown extension") << "a.txt"
                                       << "b.tx"
                                       << "b.tx.txt";
    // An untouched template means that no name was given. It cancels even where it differs from
    // the selected file's own extension, here .hex.
    QTest::newRow("template txt cancels") << "a.hex"
                                          << "*.txt"
                                          << "";
    QTest::newRow("empty cancels") << "a.hex"
                                   << ""
                                   << "";
    QTest::newRow("template bat in capitals cancels") << "a.txt"
                                                      << "*.BAT"
                                                      << "";
    QTest::newRow("template hex cancels") << "a.txt"
                                          << "*.hex"
                                          << "";
    // The rtf template is not among those that cancel, so it comes back as a name; acceptableName
    // then refuses it for its star.
    QTest::newRow("template rtf does not cancel") << "a.rtf"
                                                  << "*.rtf"
                                                  << "*.rtf";
    // The extension taken over from the selected file is lowered as well.
    QTest::newRow("capital selected name") << "A.RTF"
                                           << "b"
                                           << "b.rtf";
    QTest::newRow("rich text to plain") << "a.rtf"
                                        << "b.txt"
                                        << "b.txt";
    QTest::newRow("hangul name") << "데이타.txt"
                                 << "새이름"
                                 << "새이름.txt";
    // One character is shorter than an extension with its dot, so looking at the last four
    // characters must cope with a shorter text.
    QTest::newRow("short answer") << "a.hex"
                                  << "x"
                                  << "x.hex";
    // Exactly four characters with nothing before the dot: the answer is complete as it stands and
    // gets no second extension.
    QTest::newRow("answer only an extension") << "a.hex"
                                              << ".txt"
                                              << ".txt";
    // Blanks are not trimmed at either end, so the trailing one lands before the added extension.
    QTest::newRow("blank kept") << "a.txt"
                                << " b "
                                << " b .txt";
    // U+0130 lower-cases to two characters: the typed extension is still its own four characters.
    QTest::newRow("extension that grows when lower-cased")
        << QStringLiteral("x.\u0130\u0130\u0130") << QStringLiteral("y.\u0130\u0130\u0130")
        << QStringLiteral("y.i\u0307i\u0307i\u0307");
}

void TestRenameRules::newName()
{
    QFETCH(QString, selected);
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    const std::optional<QString> name = qv::RenameRules::newName(selected, answer);
    // cancels() sees the answer alone, without the selected name, and must agree with newName() on
    // every row.
    QCOMPARE(qv::RenameRules::cancels(answer), expected.isEmpty());
    // An empty expected text stands for a cancel, so the result must hold no value at all; an
    // empty name would fail here.
    if (expected.isEmpty())
        QVERIFY(!name.has_value());
    else
        QCOMPARE(name.value_or(QStringLiteral("<cancelled>")), expected);
}

void TestRenameRules::promptAndDefault_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("defaultAnswer");
    QTest::newRow("txt") << "a.txt"
                         << "*.txt";
    // The default answer is the template in lower case, whatever the case of the selected name.
    QTest::newRow("capitals") << "A.RTF"
                              << "*.rtf";
    QTest::newRow("hangul") << "시험.Hex"
                            << "*.hex";
}

void TestRenameRules::promptAndDefault()
{
    QFETCH(QString, selected);
    QFETCH(QString, defaultAnswer);
    QCOMPARE(qv::RenameRules::defaultAnswer(selected), defaultAnswer);
    // The prompt ends with the selected name unchanged: "시험.Hex" keeps its capital here although
    // its default answer is "*.hex".
    QCOMPARE(qv::RenameRules::prompt(selected),
             QStringLiteral("새로운 이름을 입력하세요\r\n\r\n"
                            "    확장자를 생략하면 기존 형식으로 저장 됩니다\r\n"
                            "    확장자가 기존형식과 다르면 변경됩니다.\r\n"
                            "    *.(txt) 또는 *.(bat) 또는 *.(hex)\r\n\r\n"
                            "기존화일명 : ") +
                 selected);
}

void TestRenameRules::acceptableName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("plain") << "b.txt" << true;
    QTest::newRow("hangul and blanks") << "새 이름 (2).txt" << true;
    // A name that is only an extension is accepted, which fits newName() letting the answer ".txt"
    // through.
    QTest::newRow("hidden") << ".txt" << true;
    QTest::newRow("slash") << "sub/b.txt" << false;
    // Without separators a name cannot lead out of the folder, so two dots in front gain nothing.
    QTest::newRow("leaves the folder") << "../b.txt" << false;
    QTest::newRow("backslash") << "sub\\b.txt" << false;
    QTest::newRow("star") << "*.rtf" << false;
    QTest::newRow("question mark") << "b?.txt" << false;
    // The characters in this and the neighbouring rows are reserved in Windows file names; most
    // are legal on Linux, so the file system there would not refuse them.
    QTest::newRow("colon") << "c:b.txt" << false;
    QTest::newRow("quote") << "\"b\".txt" << false;
    QTest::newRow("angle and bar") << "a<b>|c.txt" << false;
    QTest::newRow("control character") << "b\n.txt" << false;
    // The two dot names hold no forbidden character but stand for folders, so they need a rule of
    // their own.
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("empty") << "" << false;
}

void TestRenameRules::acceptableName()
{
    QFETCH(QString, name);
    QFETCH(bool, acceptable);
    QCOMPARE(qv::RenameRules::acceptableName(name), acceptable);
}

QTEST_GUILESS_MAIN(TestRenameRules)
#include "tst_renamerules.moc"
