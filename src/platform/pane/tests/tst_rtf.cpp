// platform
#include "platform/errorcodes.h"
#include "platform/pane/rtf.h"

// support
#include "support/rtfnormalised.h"

// Qt
#include <QRandomGenerator>
#include <QTest>

using qv::rtf::Document;
using qv::rtf::Run;
using qv::test::normalised;

// Checks the RTF writer and reader against fixed bytes, against each other and against damaged or
// huge input. A Document is a list of runs, each a text with a colour and an underline flag.
// Writer rows compare the bytes that follow the header and then read the output back; reader rows
// go from bytes to runs. How a text is divided into runs may differ between equal documents, so
// comparisons use normalised() or go character by character. The metatype lets a Document be a
// column of the data tables.
Q_DECLARE_METATYPE(Document)

namespace
{

// Colours are 0xRRGGBB: Blue is the entry \red0\green0\blue128. A run colour of -1 stands for the
// default, which is \cf0 in the output.
constexpr int Blue = 0x000080;
constexpr int Green = 0x008000;
constexpr int LightGreen = 0x00FF00;
constexpr int Red = 0xFF0000;

Document doc(std::initializer_list<Run> runs)
{
    Document d;
    d.runs = runs;
    return d;
}

// Leaves out colours and underlines, for tests in which only the text matters and the division
// into runs may vary.
QString plainText(const Document& d)
{
    QString s;
    for (const Run& r : d.runs)
        s += r.text;
    return s;
}

QString describe(const Document& d)
{
    QStringList parts;
    for (const Run& r : d.runs)
        parts << QStringLiteral("[%1 %2%3]")
                     .arg(r.text.toHtmlEscaped(), QString::number(r.colour, 16), r.underline ? " ul" : "");
    return parts.join(QLatin1Char(' '));
}

// Compares character by character and reports the first position whose text or format differs.
QString firstDifference(const Document& a, const Document& b)
{
    struct Cell {
        QChar ch;
        int colour;
        bool underline;
    };
    // One entry for each UTF-16 unit, so run boundaries vanish: a run "ab" equals the runs "a" and
    // "b" of the same format. An empty run leaves no trace at all.
    auto cells = [](const Document& d) {
        QList<Cell> out;
        for (const Run& r : d.runs)
            for (QChar c : r.text)
                out.append(Cell{c, r.colour, r.underline});
        return out;
    };
    const QList<Cell> x = cells(a);
    const QList<Cell> y = cells(b);
    // Runs to the longer of the two lengths, so a missing tail is noticed too. The length check
    // has to come before the indexing, and since it only fires where one list ends, an earlier
    // difference in text or format is reported first.
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        if (i >= x.size() || i >= y.size())
            return QStringLiteral("lengths differ: %1 and %2").arg(x.size()).arg(y.size());
        if (x[i].ch != y[i].ch || x[i].colour != y[i].colour || x[i].underline != y[i].underline)
            return QStringLiteral("position %1: U+%2 colour %3 ul %4 against U+%5 colour %6 ul %7")
                .arg(i)
                .arg(x[i].ch.unicode(), 4, 16, QLatin1Char('0'))
                .arg(x[i].colour, 0, 16)
                .arg(x[i].underline)
                .arg(y[i].ch.unicode(), 4, 16, QLatin1Char('0'))
                .arg(y[i].colour, 0, 16)
                .arg(y[i].underline);
    }
    return {};
}

// A failed read only logs a warning and hands back whatever was read. The caller's comparison has
// to catch it, so a test that cares about the code itself calls read() directly.
Document readOk(const QByteArray& data)
{
    Document d;
    QString error;
    const int code = qv::rtf::read(data, &d, &error);
    if (code != 0)
        qWarning() << "read failed:" << code << error;
    return d;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row. The names of such a pair must stay in
// step.
class TestRtf : public QObject
{
    Q_OBJECT
private slots:
    void writerHeader();
    void writerBody_data();
    void writerBody();
    void reader_data();
    void reader();
    void readsEveryHangulSyllable();
    void readsCodepage1252();
    void roundTripDump();
    void roundTripOracle();
    void rejectsWhatIsNotRichText_data();
    void rejectsWhatIsNotRichText();
    void truncatedAtEveryLength();
    void unbalancedBraces();
    void deepNesting();
    void hugeParameters_data();
    void hugeParameters();
    void binaryNoise();
    void hugeFile();
};

void TestRtf::writerHeader()
{
    const QByteArray out =
        qv::rtf::write(doc({{QStringLiteral("Hi"), -1, false}}), QStringLiteral("MS Gothic"), 20);
    // Compares the whole output, so any change to the header shows up here; the body rows only
    // look at what follows the font size. A text in the default colour needs no \cf and leaves the
    // colour table with just its empty first entry.
    QCOMPARE(out, QByteArray("{\\rtf1\\ansi\\ansicpg949\\deff0\\deflang1033\\deflangfe1042"
                             "{\\fonttbl{\\f0\\fnil\\fcharset129 MS Gothic;}}\r\n"
                             "{\\colortbl ;}\r\n"
                             "\\viewkind4\\uc1\\pard\\f0\\fs20 Hi\\par\r\n}\r\n"));

    // A font name in Hangul is written in CP949 like any text; a ';' would end the name early.
    const QByteArray korean = qv::rtf::write(Document{}, QStringLiteral("굴림;체"), 18);
    // The three syllables are B1 BC, B8 B2 and C3 BC. The ';' between the second and third is
    // gone, and the one left is the writer's own, which closes the font entry.
    QVERIFY2(korean.contains("\\fcharset129 \\'b1\\'bc\\'b8\\'b2\\'c3\\'bc;}}"), korean.constData());
    // Even a document without runs gets its closing \par, directly after the font size as there is
    // no text to set apart with a space.
    QVERIFY(korean.contains("\\fs18\\par\r\n}"));
}

void TestRtf::writerBody_data()
{
    QTest::addColumn<Document>("document");
    QTest::addColumn<QByteArray>("colourTable");
    QTest::addColumn<QByteArray>("body"); // what follows "\fs20"

    QTest::newRow("escapes") << doc({{QStringLiteral("a\\b{c}d"), -1, false}}) << QByteArray("{\\colortbl ;}")
                             << QByteArray(" a\\\\b\\{c\\}d\\par\r\n}");
    // CR LF gives one \par, not two. The writer closes every document with a \par of its own, so
    // the '\n' at the end of the text shows as a second one.
    QTest::newRow("line ends") << doc({{QStringLiteral("1\n2\r\n3\r4\n"), -1, false}})
                               << QByteArray("{\\colortbl ;}")
                               << QByteArray(" 1\\par\r\n2\\par\r\n3\\par\r\n4\\par\r\n\\par\r\n}");
    // The space after \tab ends the control word and is not text. The control character 1B is
    // written as a hex escape.
    QTest::newRow("tab and control") << doc({{QStringLiteral("a\tb\x1b"), -1, false}})
                                     << QByteArray("{\\colortbl ;}")
                                     << QByteArray(" a\\tab b\\'1b\\par\r\n}");
    // Both bytes of a syllable are escaped, also where the second is a plain ASCII letter: 8C 63
    // becomes \'8c\'63 and not \'8cc.
    QTest::newRow("hangul as cp949") << doc({{QStringLiteral("시리얼 똠"), -1, false}})
                                     << QByteArray("{\\colortbl ;}")
                                     << QByteArray("\\'bd\\'c3\\'b8\\'ae\\'be\\'f3 \\'8c\\'63\\par\r\n}");
    QTest::newRow("no cp949 form") << doc({{QStringLiteral("\u0151\u0E01"), -1, false}})
                                   << QByteArray("{\\colortbl ;}") << QByteArray("\\u337?\\u3585?\\par\r\n}");
    QTest::newRow("euro has a cp949 form")
        << doc({{QStringLiteral("\u20AC"), -1, false}}) << QByteArray("{\\colortbl ;}")
        << QByteArray("\\'a2\\'e6\\par\r\n}");
    QTest::newRow("above 32767 is negative")
        << doc({{QStringLiteral("\uFB01"), -1, false}}) << QByteArray("{\\colortbl ;}")
        << QByteArray("\\u-1279?\\par\r\n}");
    QTest::newRow("surrogate pair") << doc({{QString::fromUcs4(U"\U0001F600"), -1, false}})
                                    << QByteArray("{\\colortbl ;}")
                                    << QByteArray("\\u-10179?\\u-8704?\\par\r\n}");
    // Blue is used first and gets entry 1, Green entry 2, and the second blue run reuses entry 1.
    // Of the two spaces after \cf2 the first ends the control word and the second belongs to "
    // 41".
    QTest::newRow("colours in order of use")
        << doc({{QStringLiteral("00"), Blue, false},
                {QStringLiteral(" 41"), Green, false},
                {QStringLiteral("A"), -1, false},
                {QStringLiteral("B"), Blue, false}})
        << QByteArray("{\\colortbl ;\\red0\\green0\\blue128;\\red0\\green128\\blue0;}")
        << QByteArray("\\cf1 00\\cf2  41\\cf0 A\\cf1 B\\par\r\n}");
    QTest::newRow("underline") << doc({{QStringLiteral("a"), -1, false},
                                       {QStringLiteral("41"), Red, true},
                                       {QStringLiteral("b"), Red, false}})
                               << QByteArray("{\\colortbl ;\\red255\\green0\\blue0;}")
                               << QByteArray(" a\\cf1\\ul 41\\ulnone b\\par\r\n}");
    // Without the space the digit would join the parameter and read as \cf11.
    QTest::newRow("digits after a control word")
        << doc({{QStringLiteral("1"), Red, false}}) << QByteArray("{\\colortbl ;\\red255\\green0\\blue0;}")
        << QByteArray("\\cf1 1\\par\r\n}");
}

void TestRtf::writerBody()
{
    QFETCH(Document, document);
    QFETCH(QByteArray, colourTable);
    QFETCH(QByteArray, body);
    const QByteArray out = qv::rtf::write(document, QStringLiteral("MS Gothic"), 20);
    QVERIFY2(out.contains(colourTable + "\r\n"), out.constData());
    const qsizetype at = out.indexOf("\\fs20");
    QVERIFY(at > 0);
    // Skips the five characters of "\fs20" and compares everything to the end of the output. This
    // relies on the font size 20 passed above.
    QCOMPARE(out.mid(at + 5), body + "\r\n");
    // What the writer writes, the reader reads back (every line end as '\n').
    Document expected = document;
    // CR LF has to be replaced before the lone CR; the other way round each CR LF would turn into
    // two '\n'.
    for (Run& r : expected.runs)
        r.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QCOMPARE(normalised(readOk(out)), normalised(expected));
}

void TestRtf::reader_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<Document>("expected");

    QTest::newRow("our writer") << QByteArray(
                                       "{\\rtf1\\ansi\\ansicpg949\\deff0\\deflang1033\\deflangfe1042"
                                       "{\\fonttbl{\\f0\\fnil\\fcharset129 MS Gothic;}}\r\n"
                                       "{\\colortbl ;\\red0\\green0\\blue128;\\red0\\green128\\blue0;}\r\n"
                                       "\\viewkind4\\uc1\\pard\\f0\\fs20\\cf1 00000000\\cf2  1B\\cf0 "
                                       "\\'c7\\'d1\\par\r\n}\r\n")
                                << doc({{QStringLiteral("00000000"), Blue, false},
                                        {QStringLiteral(" 1B"), Green, false},
                                        {QStringLiteral("한"), -1, false}});

    // WordPad on a Korean system: the document's code page is 949.
    QTest::newRow("wordpad korean system")
        << QByteArray("{\\rtf1\\ansi\\ansicpg949\\deff0\\nouicompat\\deflang1033\\deflangfe1042"
                      "{\\fonttbl{\\f0\\fnil\\fcharset129 \\'b8\\'bc\\'c0\\'ba \\'b0\\'ed\\'b5\\'f1;}}\r\n"
                      "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
                      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
                      "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang1042\\'c7\\'d1\\'b1\\'db "
                      "\\cf1\\ul 1b 40\\cf0\\ulnone\\par\r\n"
                      "\\'8cc\\par\r\n}\r\n" +
                      QByteArray(1, '\0'))
        << doc({{QStringLiteral("한글 "), -1, false},
                {QStringLiteral("1b 40"), Red, true},
                {QStringLiteral("\n똠"), -1, false}});

    // WordPad on a Western system with Korean text: the font's \fcharset129 decides the bytes' code page.
    QTest::newRow("wordpad western system")
        << QByteArray(
               "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033"
               "{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}{\\f1\\fnil\\fcharset129 Gulim;}}\r\n"
               "{\\*\\generator Riched20 10.0.22621}\\viewkind4\\uc1 \r\n"
               "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 caf\\'e9 \\f1\\'c7\\'d1\\f0  \\'80\\par\r\n"
               "}\r\n")
        << doc({{QStringLiteral("café 한 €"), -1, false}});

    // LibreOffice: style sheet, info, generator, \uN with a \'hh fallback, character groups.
    QTest::newRow("libreoffice")
        << QByteArray(
               "{\\rtf1\\ansi\\deff3\\adeflang1025\r\n"
               "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}"
               "{\\f3\\fswiss\\fprq2\\fcharset0 Liberation Sans{\\*\\falt Arial};}"
               "{\\f5\\fnil\\fprq2\\fcharset129 Noto Sans CJK KR;}}\r\n"
               "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green128\\blue0;}\r\n"
               "{\\stylesheet{\\s0\\snext0\\hich\\af5\\dbch\\af5\\loch\\f3 Default Paragraph Style;}}\r\n"
               "{\\*\\generator LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2}\r\n"
               "{\\info{\\creatim\\yr2024\\mo3\\dy1\\hr10\\min5}{\\revtim\\yr2024\\mo3\\dy1}}"
               "{\\*\\userprops}\\deftab709\r\n"
               "\\viewscale100\r\n"
               "{\\*\\pgdsctbl\r\n{\\pgdsc0\\pgdscuse451\\pgwsxn11906\\pghsxn16838 Default Page Style;}}\r\n"
               "\\formshade{\\*\\pgdscno0}\\paperh16838\\paperw11906\\margl1134\\margr1134\r\n"
               "\\sectd\\sbknone\\pgndec\\sftnnar\\saftnnrlc\\sectunlocked1\\pgwsxn11906\\pghsxn16838\r\n"
               "{\\*\\ftnsep\\chftnsep}\\pgndec\\pard\\plain \\s0\\hich\\af5\\dbch\\af5\\loch\\f3\\fs24 "
               "{\\cf2\\rtlch \\ltrch\\loch 1B 40}{\\rtlch \\ltrch\\loch  }"
               "{\\cf3\\ul\\ulc0\\rtlch \\ltrch\\loch\\uc2 \\u54620\\'c7\\'d1\\u44544\\'b1\\'db}\r\n"
               "\\par \\pard\\plain \\s0\\loch\\f3\\fs24{\\rtlch \\ltrch\\loch \\uc1 x\\u8364\\'3f}\r\n"
               "\\par }")
        << doc({{QStringLiteral("1B 40"), 0x0000FF, false},
                {QStringLiteral(" "), -1, false},
                {QStringLiteral("한글"), Green, true},
                {QStringLiteral("\nx€"), -1, false}});

    QTest::newRow("uc0 has no fallback")
        << QByteArray("{\\rtf1\\uc0\\u54620\\u44544 a}") << doc({{QStringLiteral("한글a"), -1, false}});
    QTest::newRow("uc skip stops at a group")
        << QByteArray("{\\rtf1\\uc3\\u65{b}c}") << doc({{QStringLiteral("Abc"), -1, false}});
    // Inside the group two characters are skipped, x and y. After it the count is back at the
    // default of one, so z goes and w stays.
    QTest::newRow("uc is scoped to its group")
        << QByteArray("{\\rtf1{\\uc2\\u65 xy}\\u66 zw}") << doc({{QStringLiteral("ABw"), -1, false}});
    QTest::newRow("negative u") << QByteArray("{\\rtf1\\u-1279?}")
                                << doc({{QStringLiteral("\uFB01"), -1, false}});
    // The two halves arrive through separate control words, with a fallback to skip between them,
    // and still have to form one character.
    QTest::newRow("surrogates from two u")
        << QByteArray("{\\rtf1\\u-10179?\\u-8704?}") << doc({{QString::fromUcs4(U"\U0001F600"), -1, false}});
    QTest::newRow("ul0 and ulnone") << QByteArray("{\\rtf1 a\\ul b\\ul0 c\\uldb d\\ulnone e}")
                                    << doc({{QStringLiteral("a"), -1, false},
                                            {QStringLiteral("b"), -1, true},
                                            {QStringLiteral("c"), -1, false},
                                            {QStringLiteral("d"), -1, true},
                                            {QStringLiteral("e"), -1, false}});
    QTest::newRow("formatting ends with its group")
        << QByteArray("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}a{\\cf1\\ul b}c}")
        << doc({{QStringLiteral("a"), -1, false},
                {QStringLiteral("b"), Red, true},
                {QStringLiteral("c"), -1, false}});
    // \plain clears colour and underline together, without a group ending.
    QTest::newRow("plain resets")
        << QByteArray("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\ul a\\plain b}")
        << doc({{QStringLiteral("a"), Red, true}, {QStringLiteral("b"), -1, false}});
    // The table has the entries 0 and 1, so 7 and -3 lie outside it and give -1. That makes a and
    // b a single run of the default colour.
    QTest::newRow("cf out of the table is the default")
        << QByteArray("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf7 a\\cf-3 b\\cf1 c}")
        << doc({{QStringLiteral("ab"), -1, false}, {QStringLiteral("c"), Red, false}});
    // Here entry 0 has components of its own. \cf0 therefore means real black, 0x000000, and not
    // the default -1.
    QTest::newRow("colour table without the empty entry")
        << QByteArray("{\\rtf1{\\colortbl\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\\cf1 a\\cf0 b}")
        << doc({{QStringLiteral("a"), Red, false}, {QStringLiteral("b"), 0x000000, false}});
    // \line and \par both give '\n'. The last \par only closes the final paragraph and leaves no
    // character, so of the two after d one '\n' remains.
    QTest::newRow("tab line par") << QByteArray("{\\rtf1 a\\tab b\\line c\\par d\\par\\par}")
                                  << doc({{QStringLiteral("a\tb\nc\nd\n"), -1, false}});
    // A backslash right before a line end acts as \par, and the CR LF after it counts once.
    QTest::newRow("backslash line end is a paragraph")
        << QByteArray("{\\rtf1 a\\\r\nb}") << doc({{QStringLiteral("a\nb"), -1, false}});
    QTest::newRow("source line ends are not text")
        << QByteArray("{\\rtf1 a\r\nb\nc\rd}") << doc({{QStringLiteral("abcd"), -1, false}});
    // \~ becomes a no-break space and \_ a no-break hyphen. The optional hyphen \- leaves nothing
    // in the text.
    QTest::newRow("escaped symbols") << QByteArray("{\\rtf1 \\\\\\{\\}\\~\\-\\_x}")
                                     << doc({{QStringLiteral("\\{}\u00A0\u2011x"), -1, false}});
    QTest::newRow("special characters")
        << QByteArray("{\\rtf1\\lquote a\\rquote\\ldblquote b\\rdblquote\\emdash\\endash\\bullet}")
        << doc({{QStringLiteral("\u2018a\u2019\u201Cb\u201D\u2014\u2013\u2022"), -1, false}});
    // The \* marks a destination that a reader may skip if it does not know the word. The skipping
    // covers the nested group and the \par too, and ends with the brace that closes the
    // destination.
    QTest::newRow("unknown star destination")
        << QByteArray("{\\rtf1 a{\\*\\unknownthing b{c}\\par}d}") << doc({{QStringLiteral("ad"), -1, false}});
    // A field keeps its visible result and loses its instruction, so "link" is text and the
    // HYPERLINK part is not. The picture is skipped beyond its nested group: the digits after
    // \blipuid's group must not leak into the text.
    QTest::newRow("skipped destinations")
        << QByteArray("{\\rtf1{\\info{\\title T}{\\author A}}{\\stylesheet{\\s1 Heading;}}"
                      "{\\header h\\par}{\\footer f}{\\pict\\wmetafile8 0a0b{\\*\\blipuid 12}ffff}"
                      "{\\*\\bkmkstart m}a{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}b}")
        << doc({{QStringLiteral("alinkb"), -1, false}});
    // The six bytes after the delimiting space are }{\}x} and must be passed over by count. Read
    // as RTF, their first brace would already close the picture. The next brace closes it, and b
    // is text again.
    QTest::newRow("bin data holds braces")
        << QByteArray("{\\rtf1 a{\\pict\\bin6 }{\\}x}}b}") << doc({{QStringLiteral("ab"), -1, false}});
    // The three bytes xyz are dropped although no picture surrounds them.
    QTest::newRow("bin outside a picture")
        << QByteArray("{\\rtf1 a\\bin3 xyzb}") << doc({{QStringLiteral("ab"), -1, false}});
    QTest::newRow("cp949 bytes split over escapes")
        << QByteArray("{\\rtf1\\ansi\\ansicpg949 \\'c7\\'d1\\'b1\\'db}")
        << doc({{QStringLiteral("한글"), -1, false}});
    // The lead byte C7 has to wait across \cf0 for its trail byte D1. A reader that decoded the
    // pending bytes at every control word would give two broken characters here.
    QTest::newRow("cp949 lead and trail split by a control word")
        << QByteArray("{\\rtf1\\ansi\\ansicpg949 \\'c7\\cf0\\'d1}")
        << doc({{QStringLiteral("한"), -1, false}});
    // The second byte, 63, stands in the file as the letter c. After a lead byte, plain text has
    // to go through the same decoding as the escapes.
    QTest::newRow("cp949 trail byte as a letter")
        << QByteArray("{\\rtf1\\ansi\\ansicpg949 \\'8cc}") << doc({{QStringLiteral("똠"), -1, false}});
    // The group ends before a trail byte comes, so the waiting lead byte becomes U+FFFD and is not
    // lost silently.
    QTest::newRow("cp949 lone lead byte")
        << QByteArray("{\\rtf1\\ansi\\ansicpg949 \\'c7}") << doc({{QStringLiteral("\uFFFD"), -1, false}});
    // E9 is é in code page 1252 but a Cyrillic letter in 1251, so the result shows which table was
    // used.
    QTest::newRow("unknown code page falls back to 1252")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'e9}") << doc({{QStringLiteral("é"), -1, false}});
    // One space after a control word belongs to it and a second is text, hence the blank before c.
    // Any other character ends the word without being consumed: the b after \i-1 and the ';' after
    // \lang1033 both stay.
    QTest::newRow("control word delimiters") << QByteArray("{\\rtf1\\b0 a\\i-1b\\fs20  c\\lang1033;d}")
                                             << doc({{QStringLiteral("ab c;d"), -1, false}});
    // Reading stops at the brace that closes the root group, so neither loose text nor a second
    // document is added.
    QTest::newRow("text after the root group is ignored")
        << QByteArray("{\\rtf1 a}trailing{\\rtf1 b}") << doc({{QStringLiteral("a"), -1, false}});
    QTest::newRow("byte order mark and leading blanks")
        << QByteArray("\xEF\xBB\xBF \r\n{\\rtf1 a}") << doc({{QStringLiteral("a"), -1, false}});
    QTest::newRow("empty document") << QByteArray("{\\rtf1}") << Document{};
    QTest::newRow("only a paragraph mark") << QByteArray("{\\rtf1\\par}") << Document{};
    // \line is a line break inside the paragraph and not a paragraph mark, so its '\n' stays at
    // the end of the text, unlike that of a closing \par.
    QTest::newRow("line end after the last paragraph")
        << QByteArray("{\\rtf1 a\\line}") << doc({{QStringLiteral("a\n"), -1, false}});
}

void TestRtf::reader()
{
    QFETCH(QByteArray, input);
    QFETCH(Document, expected);
    Document d;
    // Starts with a text in it so that the check below proves a successful read clears the error.
    QString error = QStringLiteral("stale");
    QCOMPARE(qv::rtf::read(input, &d, &error), 0);
    QVERIFY(error.isEmpty());
    const Document got = normalised(d);
    QVERIFY2(got == expected, qPrintable(describe(got) + " != " + describe(expected)));
}

void TestRtf::readsEveryHangulSyllable()
{
    QString all;
    for (char16_t c = 0xAC00; c <= 0xD7A3; ++c)
        all.append(QChar(c));
    const Document d = doc({{all, -1, false}});
    const QByteArray out = qv::rtf::write(d, QStringLiteral("MS Gothic"), 20);
    QVERIFY2(!out.mid(out.indexOf("\\fs20")).contains("\\u"), "every syllable has a CP949 form");
    const Document back = readOk(out);
    QCOMPARE(plainText(back), all);
}

void TestRtf::readsCodepage1252()
{
    QByteArray input("{\\rtf1\\ansi\\ansicpg1252 ");
    // One escape for each byte from 80 to FF, 128 in all. As each must give exactly one character,
    // the character for byte b stands at index b - 0x80.
    for (int b = 0x80; b <= 0xFF; ++b)
        input += QByteArray("\\'") + QByteArray::number(b, 16);
    input += "}";
    const QString text = plainText(readOk(input));
    QCOMPARE(text.size(), 128);
    QCOMPARE(text.at(0), QChar(0x20AC));           // 0x80 euro sign
    QCOMPARE(text.at(0x85 - 0x80), QChar(0x2026)); // ellipsis
    QCOMPARE(text.at(0x81 - 0x80), QChar(0x0081)); // undefined keeps its code
    QCOMPARE(text.at(0x9F - 0x80), QChar(0x0178));
    for (int b = 0xA0; b <= 0xFF; ++b)
        QCOMPARE(text.at(b - 0x80), QChar(b)); // the upper half is Latin-1
}

void TestRtf::roundTripDump()
{
    // Two hex dump lines as the receive pane colours them, the mark underlined in both columns.
    const Document dump = doc({{QStringLiteral("00000000"), Blue, false},
                               {QStringLiteral(" 1B 40 "), Green, false},
                               {QStringLiteral("41"), Green, true},
                               {QStringLiteral(" 42 0D 0A B0 A1"), Green, false},
                               {QStringLiteral("                     "), Green, false},
                               {QStringLiteral(".@"), LightGreen, false},
                               {QStringLiteral("A"), LightGreen, true},
                               {QStringLiteral("B..가\n"), LightGreen, false},
                               {QStringLiteral("00000001"), Blue, false},
                               {QStringLiteral(" 7B 5C 7D"), Green, false},
                               {QStringLiteral(" {\\}"), LightGreen, false}});
    const QByteArray out = qv::rtf::write(dump, QStringLiteral("D2Coding"), 20);
    const Document back = readOk(out);
    QVERIFY2(normalised(back) == normalised(dump), qPrintable(firstDifference(back, dump)));
}

void TestRtf::roundTripOracle()
{
    // Random documents written and read again must come back as they were.
    const QList<QString> pieces = {QStringLiteral("a"),      QStringLiteral("Z9"),
                                   QStringLiteral(" "),      QStringLiteral("\n"),
                                   QStringLiteral("\t"),     QStringLiteral("\\"),
                                   QStringLiteral("{"),      QStringLiteral("}"),
                                   QStringLiteral("한"),     QStringLiteral("똠"),
                                   QStringLiteral("?"),      QStringLiteral("é"),
                                   QStringLiteral("\u20AC"), QStringLiteral("ő"),
                                   QStringLiteral("\uFB01"), QString::fromUcs4(U"\U0001F600"),
                                   QStringLiteral("1"),      QStringLiteral(";"),
                                   QStringLiteral("\x01"),   QStringLiteral("-"),
                                   QStringLiteral("\u00B7"), QStringLiteral("ㄱ"),
                                   QStringLiteral("\u3000")};
    const QList<int> colours = {-1, 0x000000, Blue, Green, LightGreen, Red, 0xFFFFFF};
    // A new seed each time, so every run tries other documents. The failure message names seed and
    // round; putting that seed here in place of the random one repeats the case.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    for (int round = 0; round < 300; ++round) {
        Document d;
        // 0 to 11 runs, so the empty document comes up as well. Each run has 1 to 7 pieces. None
        // of the pieces holds a CR, since the reader returns every line end as '\n' and the
        // comparison would fail.
        const int runs = rng.bounded(12);
        for (int r = 0; r < runs; ++r) {
            QString text;
            const int n = rng.bounded(1, 8);
            for (int i = 0; i < n; ++i)
                text += pieces.at(rng.bounded(pieces.size()));
            d.runs.append(Run{text, colours.at(rng.bounded(colours.size())), rng.bounded(2) == 1});
        }
        const Document back = readOk(qv::rtf::write(d, QStringLiteral("MS Gothic"), 20));
        // Neighbouring runs may draw the same format and come back as one, which a comparison by
        // character does not mind.
        const QString diff = firstDifference(normalised(back), normalised(d));
        if (!diff.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1 round %2: %3").arg(seed).arg(round).arg(diff)));
    }
}

void TestRtf::rejectsWhatIsNotRichText_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain text") << QByteArray("1b 40 \"hello\"\r\n");
    QTest::newRow("brace only") << QByteArray("{");
    QTest::newRow("almost a header") << QByteArray("{\\rt");
    // \rtf has to be the first control word after the brace; finding it later is not enough.
    QTest::newRow("other word first") << QByteArray("{\\ansi\\rtf1 a}");
    QTest::newRow("nul bytes") << QByteArray(64, '\0');
}

void TestRtf::rejectsWhatIsNotRichText()
{
    QFETCH(QByteArray, input);
    Document d;
    // An old run is put in beforehand to show that a rejected file also empties the document and
    // leaves no earlier content behind.
    d.runs.append(Run{QStringLiteral("old"), -1, false});
    QString error;
    QCOMPARE(qv::rtf::read(input, &d, &error), qv::err::RtfFormat);
    QVERIFY(d.runs.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("not a rich text file")), qPrintable(error));
}

void TestRtf::truncatedAtEveryLength()
{
    // A file cut anywhere loads what came before the cut: its text is a prefix of the whole text.
    const QByteArray whole = qv::rtf::write(doc({{QStringLiteral("00000000"), Blue, false},
                                                 {QStringLiteral(" 41 42\t"), Green, true},
                                                 {QStringLiteral("AB\nline two {x}"), -1, false}}),
                                            QStringLiteral("MS Gothic"), 20);
    const QString full = plainText(readOk(whole));
    QCOMPARE(full, QStringLiteral("00000000 41 42\tAB\nline two {x}"));
    // Starts at 5, the length of "{\rtf". Anything shorter is not recognised as rich text and is
    // rejected. A cut within the header gives an empty text, which is a prefix of everything.
    for (qsizetype n = 5; n < whole.size(); ++n) {
        Document d;
        QString error;
        QCOMPARE(qv::rtf::read(whole.left(n), &d, &error), 0);
        const QString text = plainText(d);
        // A cut can fall inside a control word or a hex escape. Whatever is left of it must not
        // appear as text, or the result would no longer be a prefix.
        QVERIFY2(full.startsWith(text), qPrintable(QStringLiteral("cut at %1: \"%2\"").arg(n).arg(text)));
    }
}

void TestRtf::unbalancedBraces()
{
    // Too few closing braces: the open groups end with the file.
    QCOMPARE(plainText(readOk("{\\rtf1 a{\\ul b{{c")), QStringLiteral("abc"));
    // Too many: the document ends where the root group closes.
    QCOMPARE(plainText(readOk("{\\rtf1 a}}}b}")), QStringLiteral("a"));
    // The first brace closes the group of b and the second the root, so the third and all that
    // follows it are outside the document.
    QCOMPARE(plainText(readOk("{\\rtf1 a{b}}}{{c")), QStringLiteral("ab"));
}

void TestRtf::deepNesting()
{
    // Far beyond the limit. The read has to end with an error and not exhaust the stack or go on
    // without bound.
    const int deep = 100000;
    QByteArray input("{\\rtf1 a");
    input += QByteArray(deep, '{') + "b" + QByteArray(deep, '}') + "c}";
    Document d;
    QString error;
    QCOMPARE(qv::rtf::read(input, &d, &error), qv::err::RtfFormat);
    QVERIFY2(error.contains(QStringLiteral("nested")), qPrintable(error));
    QCOMPARE(plainText(d), QStringLiteral("a")); // what was read before the limit

    // Nesting within the limit reads normally, formatting unwinding level by level.
    QByteArray moderate("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}");
    // The group at i = 2500 sets colour and underline, and the 2499 groups opened inside it
    // inherit them down to x. After the 5000 closing braces y is back at the root level with the
    // default format.
    for (int i = 0; i < 5000; ++i)
        moderate += i == 2500 ? "{\\cf1\\ul " : "{";
    moderate += "x" + QByteArray(5000, '}') + "y}";
    QVERIFY2(normalised(readOk(moderate)) ==
                 doc({{QStringLiteral("x"), Red, true}, {QStringLiteral("y"), -1, false}}),
             qPrintable(describe(readOk(moderate))));
}

void TestRtf::hugeParameters_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("text");
    // Fifty digits fit no built-in integer, so a parameter added up without a limit would
    // overflow. The rows check the text only; which colour or size results is left open.
    const QByteArray fifty(50, '9');
    QTest::newRow("cf") << QByteArray("{\\rtf1\\cf" + fifty + " x}") << QStringLiteral("x");
    QTest::newRow("negative cf") << QByteArray("{\\rtf1\\cf-" + fifty + " x}") << QStringLiteral("x");
    QTest::newRow("u") << QByteArray("{\\rtf1\\u" + fifty + "?x}") << QStringLiteral("\uFFFDx");
    QTest::newRow("negative u") << QByteArray("{\\rtf1\\u-" + fifty + "?x}") << QStringLiteral("\uFFFDx");
    // The huge skip count swallows xyz but ends with its group, so the b outside survives.
    QTest::newRow("uc skips to the group's end")
        << QByteArray("{\\rtf1{\\uc" + fifty + "\\u65 xyz}b}") << QStringLiteral("Ab");
    // The count reaches past the end of the input, so everything after it is dropped, the closing
    // brace included.
    QTest::newRow("bin runs to the end")
        << QByteArray("{\\rtf1 a\\bin" + fifty + " xyz}") << QStringLiteral("a");
    // A negative length skips nothing, and xyz stays as text.
    QTest::newRow("negative bin") << QByteArray("{\\rtf1 a\\bin-" + fifty + " xyz}")
                                  << QStringLiteral("axyz");
    QTest::newRow("font size") << QByteArray("{\\rtf1\\fs" + fifty + " x\\fs-" + fifty + " y}")
                               << QStringLiteral("xy");
    QTest::newRow("colour component")
        << QByteArray("{\\rtf1{\\colortbl;\\red" + fifty + "\\green-" + fifty + ";}\\cf1 x}")
        << QStringLiteral("x");
    // An unknown control word is ignored whatever its length, together with its parameter 1 and
    // the delimiting space.
    QTest::newRow("long control word")
        << QByteArray("{\\rtf1\\" + QByteArray(100000, 'a') + "1 x}") << QStringLiteral("x");
    // A million leading zeros are still part of the number. None of the digits may end up in the
    // text.
    QTest::newRow("many digits") << QByteArray("{\\rtf1\\fs" + QByteArray(1000000, '0') + "7 x}")
                                 << QStringLiteral("x");
}

void TestRtf::hugeParameters()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, text);
    QCOMPARE(plainText(readOk(input)), text);
}

void TestRtf::binaryNoise()
{
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    const QByteArray alphabet("{}\\'*0123456789-abcfilnprstuv ;\r\n\x80\xc7\xd1\xff");
    for (int round = 0; round < 200; ++round) {
        QByteArray noise(rng.bounded(1, 4096), Qt::Uninitialized);
        const bool structured = round % 2 == 0; // half from RTF's own characters, half any byte
        for (char& c : noise)
            c = structured ? alphabet.at(rng.bounded(alphabet.size())) : static_cast<char>(rng.bounded(256));
        // The raw noise will mostly fail at the header check. The same bytes behind a valid header
        // take the reader into its body parsing.
        for (const QByteArray& input : {noise, QByteArray("{\\rtf1 ") + noise}) {
            Document d;
            QString error;
            const int code = qv::rtf::read(input, &d, &error);
            // Success and RtfFormat are the only results allowed for any input.
            if (code != 0 && code != qv::err::RtfFormat)
                QFAIL(qPrintable(QStringLiteral("seed %1 round %2: code %3").arg(seed).arg(round).arg(code)));
            // A rejection has to come with a reason in the error text.
            if (code != 0 && error.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1 round %2: no reason given").arg(seed).arg(round)));
            // Once the header is valid, garbage in the body is no error. Only the nesting limit
            // may still end the read with one.
            if (input.startsWith("{\\rtf1 ") && code != 0 && !error.contains(QStringLiteral("nested")))
                QFAIL(qPrintable(QStringLiteral("seed %1 round %2: %3").arg(seed).arg(round).arg(error)));
        }
    }
}

void TestRtf::hugeFile()
{
    // About 200 MB: a large picture (skipped) and about 30 MB of coloured dump lines (read).
    const QByteArray line("\\cf1 00000000\\cf2  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\\cf3 "
                          "ABCDEFGHIJKLMNOP\\par\r\n");
    const qsizetype lines = 30 * 1024 * 1024 / line.size();
    QByteArray input;
    // More than the whole input needs, 170 MB of picture and 30 MB of lines. The buffer then stays
    // in place while appendRepeated copies from it into itself.
    input.reserve(205 * 1024 * 1024);
    // Repeats by doubling what is already there: quick even in a sanitizer build.
    auto appendRepeated = [&input](const QByteArray& unit, qsizetype count) {
        const qsizetype start = input.size();
        input.append(unit);
        // Each pass copies what is there already, and the last one only the rest. For a count of
        // 10 the copies grow 1, 2, 4, 8, 10. The first unit is appended before the loop, so a
        // count below one would still leave one copy.
        for (qsizetype have = 1; have < count;) {
            const qsizetype n = std::min(have, count - have);
            input.append(input.constData() + start, n * unit.size());
            have += n;
        }
    };
    input += "{\\rtf1\\ansi\\ansicpg949{\\colortbl ;\\red0\\green0\\blue128;\\red0\\green128\\blue0;"
             "\\red0\\green255\\blue0;}{\\pict\\pngblip ";
    // The unit is 32 digits and a line end, 34 bytes, so the count gives 170 MB.
    appendRepeated(QByteArray("89504e470d0a1a0a0000000d49484452\r\n"), 170 * 1024 * 1024 / 34);
    input += "}";
    appendRepeated(line, lines);
    input += "}";
    QVERIFY(input.size() > 195 * 1024 * 1024);

    Document d;
    QString error;
    QCOMPARE(qv::rtf::read(input, &d, &error), 0);
    // Releases the 200 MB before the checks; the runs hold their own text.
    input = QByteArray();
    // Three runs for each line. The '\n' of \par goes to the light green run before it, and as the
    // next line starts in blue, nothing merges across lines.
    QCOMPARE(d.runs.size(), 3 * lines);
    QCOMPARE(d.runs.at(0), (Run{QStringLiteral("00000000"), Blue, false}));
    QCOMPARE(d.runs.at(1),
             (Run{QStringLiteral(" 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50"), Green, false}));
    QCOMPARE(d.runs.at(2), (Run{QStringLiteral("ABCDEFGHIJKLMNOP\n"), LightGreen, false}));
    QCOMPARE(d.runs.last().text, QStringLiteral("ABCDEFGHIJKLMNOP")); // the last paragraph mark ends the text
}

// Starts a core application without a GUI, so the tests need no display. The moc file included
// below is needed because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRtf)
#include "tst_rtf.moc"
