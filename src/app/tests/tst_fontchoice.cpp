// app
#include "app/fontchoice.h"

// Qt
#include <QFontMetricsF>
#include <QImage>
#include <QTest>

using qv::FontChoice;

// Checks the font mapping against hand-made family lists, so the name rules are tested apart from
// the fonts installed here. Qt Test runs each slot ending in _data first, then calls the slot of
// the same name once for every row it added. The system fallbacks are passed in as SysFixed and
// SysSans, names that no list contains, so either one in a result shows that the lookup ran out of
// listed families. The half-width test differs: it measures real glyphs on an image of a chosen
// resolution.
class TestFontChoice : public QObject
{
    Q_OBJECT
private slots:
    void family_data();
    void family();
    void fontKeepsSizeAndPitchHint();
    void halfWidthAdvanceAtAnyDpi_data();
    void halfWidthAdvanceAtAnyDpi();
};

void TestFontChoice::family_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QString>("expected");

    // Holds all three fixed fallbacks and two of the three for 굴림, so the order of preference
    // decides these rows, not mere presence.
    const QStringList debianKorean = {
        QStringLiteral("DejaVu Sans"),           QStringLiteral("D2Coding"),
        QStringLiteral("NanumGothic"),           QStringLiteral("NanumGothicCoding"),
        QStringLiteral("Noto Sans Mono CJK KR"), QStringLiteral("Noto Sans CJK KR")};

    QTest::newRow("MS Gothic present")
        << "MS Gothic" << (QStringList{"MS Gothic"} + debianKorean) << "MS Gothic";
    // The result is the name as listed, not as requested, and a listed family wins before any
    // fallback is tried.
    QTest::newRow("MS Gothic listed in another case")
        << "MS Gothic" << QStringList{"ms gothic", "D2Coding"} << "ms gothic";
    QTest::newRow("MS Gothic -> D2Coding first") << "MS Gothic" << debianKorean << "D2Coding";
    QTest::newRow("MS Gothic -> NanumGothicCoding")
        << "MS Gothic" << QStringList{"NanumGothicCoding", "Noto Sans Mono CJK KR", "DejaVu Sans Mono"}
        << "NanumGothicCoding";
    QTest::newRow("MS Gothic -> Noto Sans Mono CJK KR")
        << "MS Gothic" << QStringList{"Noto Sans Mono CJK KR", "DejaVu Sans Mono"} << "Noto Sans Mono CJK KR";
    // The suffix is cut only for the comparison; the result keeps it.
    QTest::newRow("MS Gothic -> foundry-suffixed entry")
        << "MS Gothic" << QStringList{"D2Coding [NAVER]"} << "D2Coding [NAVER]";
    // A fixed-pitch family outside the fallback list is not picked up by itself: the system's
    // fixed family is returned, though the list lacks it.
    QTest::newRow("MS Gothic -> system fixed")
        << "MS Gothic" << QStringList{"DejaVu Sans Mono"} << "SysFixed";
    QTest::newRow("MS Gothic, nothing listed") << "MS Gothic" << QStringList{} << "SysFixed";
    // Names are compared whole, and only text from " [" on is ignored.
    QTest::newRow("a prefix is not the family")
        << "MS Gothic" << QStringList{"D2Coding ligature"} << "SysFixed";

    QTest::newRow("MS Sans Serif present")
        << "MS Sans Serif" << QStringList{"MS Sans Serif"} << "MS Sans Serif";
    QTest::newRow("MS Sans Serif -> system sans") << "MS Sans Serif" << debianKorean << "SysSans";

    QTest::newRow("굴림 present") << "굴림" << (QStringList{"굴림"} + debianKorean) << "굴림";
    QTest::newRow("굴림 -> Gulim") << "굴림" << (QStringList{"Gulim"} + debianKorean) << "Gulim";
    QTest::newRow("굴림 -> NanumGothic") << "굴림" << debianKorean << "NanumGothic";
    QTest::newRow("굴림 -> Noto Sans CJK KR")
        << "굴림" << QStringList{"Noto Sans CJK KR", "DejaVu Sans"} << "Noto Sans CJK KR";
    QTest::newRow("굴림 -> system sans") << "굴림" << QStringList{"DejaVu Sans"} << "SysSans";
    // The Latin name takes the same fallbacks: Gulim itself is not listed, so NanumGothic is next.
    QTest::newRow("Gulim by its Latin name") << "Gulim" << debianKorean << "NanumGothic";

    QTest::newRow("unknown family -> system sans") << "Tahoma" << debianKorean << "SysSans";
}

void TestFontChoice::family()
{
    QFETCH(QString, requested);
    QFETCH(QStringList, available);
    QFETCH(QString, expected);
    const FontChoice fonts(available, QStringLiteral("SysFixed"), QStringLiteral("SysSans"));
    QCOMPARE(fonts.family(requested), expected);
}

void TestFontChoice::fontKeepsSizeAndPitchHint()
{
    const FontChoice fonts({QStringLiteral("D2Coding"), QStringLiteral("NanumGothic")},
                           QStringLiteral("SysFixed"), QStringLiteral("SysSans"));
    const QFont gothic = fonts.font(QStringLiteral("MS Gothic"), 11.25);
    // QFont::family() gives the name that was set, not the font matched to it, so this holds
    // without D2Coding installed.
    QCOMPARE(gothic.family(), QStringLiteral("D2Coding"));
    QCOMPARE(gothic.pointSizeF(), 11.25);
    // The hint follows the requested name, not the family found for it.
    QCOMPARE(gothic.styleHint(), QFont::TypeWriter);

    const QFont sans = fonts.font(QStringLiteral("MS Sans Serif"), 9.75);
    QCOMPARE(sans.family(), QStringLiteral("SysSans"));
    QCOMPARE(sans.pointSizeF(), 9.75);
    QVERIFY(sans.styleHint() != QFont::TypeWriter);
}

void TestFontChoice::halfWidthAdvanceAtAnyDpi_data()
{
    QTest::addColumn<QString>("family"); // the one fixed family this desktop offers
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("points");
    QTest::addColumn<double>("advance");

    for (const char* family : {"D2Coding", "NanumGothicCoding", "DejaVu Sans Mono"}) {
        // The expected advance is points * dpi / 72 / 2, here 9 * 96 / 72 / 2 = 6.
        QTest::addRow("%s, 9 pt at 96 dpi", family) << family << 96 << 9.0 << 6.0;
        QTest::addRow("%s, 9 pt at 120 dpi", family) << family << 120 << 9.0 << 7.5;
        QTest::addRow("%s, 9 pt at 144 dpi", family) << family << 144 << 9.0 << 9.0;
        QTest::addRow("%s, 9 pt at 192 dpi", family) << family << 192 << 9.0 << 12.0;
        QTest::addRow("%s, 11.25 pt at 96 dpi", family) << family << 96 << 11.25 << 7.5;
    }
}

void TestFontChoice::halfWidthAdvanceAtAnyDpi()
{
    QFETCH(QString, family);
    QFETCH(int, dpi);
    QFETCH(double, points);
    QFETCH(double, advance);
    QCOMPARE(FontChoice::halfWidthAdvance(points, dpi), advance);

    // A device of that resolution stands for a screen of it.
    QImage device(8, 8, QImage::Format_RGB32);
    // For 96 dpi the quotient is 3779.5: 3780 dots give 96.01 dpi, while 3779 would give 95.99 and
    // fall short.
    const int dotsPerMetre = qCeil(dpi / 0.0254); // the device reports whole dots per inch, cut down
    device.setDotsPerMeterX(dotsPerMetre);
    device.setDotsPerMeterY(dotsPerMetre);
    // The first two families are found through the fallback list, DejaVu Sans Mono only as the
    // system's fixed family.
    const FontChoice fonts({family}, family, QStringLiteral("DejaVu Sans"));
    const QFont font = fonts.halfWidthFont(points, &device);
    // QFontInfo reports the font really matched, so a row fails here when its family is not
    // installed, instead of measuring a substitute.
    QCOMPARE(QFontInfo(font).family(), family);
    const QFontMetricsF metrics(font, &device);
    // A whole dump line: 75 half-width characters, each `advance` wide to the 1/64 px the font engine
    // counts in.
    for (const QString& line :
         {QString(75, QLatin1Char('0')), QStringLiteral("00000001  41 42 43 4D 5A 7E 7F 2E"),
          QStringLiteral("@ABCDEFGHIJKLMNO.i|W")}) {
        // The allowance grows with the length: 75 characters may be off by 75 / 64 + 0.01, about
        // 1.18 px in all.
        QVERIFY2(qAbs(metrics.horizontalAdvance(line) - advance * line.size()) <= line.size() / 64.0 + 0.01,
                 qPrintable(QStringLiteral("%1 wide for %2 characters")
                                .arg(metrics.horizontalAdvance(line))
                                .arg(line.size())));
    }
    // A family that runs wider is drawn smaller, never larger, and keeps its glyphs inside their cells.
    QVERIFY(font.pointSizeF() <= points);
    QVERIFY2(metrics.boundingRect(QStringLiteral("W")).width() <= advance + 1,
             qPrintable(QString::number(metrics.boundingRect(QStringLiteral("W")).width())));
}

QTEST_MAIN(TestFontChoice)
#include "tst_fontchoice.moc"
