// The dump pane looks like the document-backed pane it replaces: the same dump with a mark, in the same
// font, size and colours, drawn by both and compared pixel by pixel; the pictures are kept in
// build/e2e-shots (dump-document.png, dump-pane.png) to be looked at. Run it under Xvfb (QT_QPA_PLATFORM=xcb)
// for the pictures of an X server; ctest runs it offscreen.
// platform
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpdrain.h"
#include "dump/dumpmarker.h"
#include "dump/dumpview.h"
#include "dump/tests/burst.h"

// app
#include "app/fontchoice.h"
#include "app/formstate.h"
#include "app/frmserial.h"

// Qt
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace
{

// The pane as the window sets it up: size, dump font, inset, colour of the pane without the focus; then a
// dump of 300 bytes with byte 0x25 of line 3 marked.
template <class Pane> QImage picture(Pane& pane, FormState& state)
{
    pane.resize(FrmSerial::twips(7095), FrmSerial::twips(2895));
    pane.setFont(FontChoice::fromSystem().halfWidthFont(9, &pane));
    pane.setTextInset(std::max(0, FrmSerial::twips(45) - pane.frameWidth()));
    pane.setBackColor(QColor(255, 255, 255));
    pane.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither takes the focus: both show the mark as a pane without the caret does.
    pane.setAttribute(Qt::WA_ShowWithoutActivating);
    pane.setFocusPolicy(Qt::NoFocus);
    QByteArray bytes(300, Qt::Uninitialized);
    QRandomGenerator rng(3);
    for (char& c : bytes)
        c = static_cast<char>(rng.bounded(256));
    Burst burst(bytes);
    DumpDrain::receive(pane, state.dumpColumn, burst, burst);
    pane.setSelStart(2 * 77 + 10 + 3 * 5 + 1);
    DumpMarker::MarkDumpCaret(pane, state.markLine, state.markHex, state.markText);
    pane.setSelStart(0);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        return {};
    QTest::qWait(50);
    return pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestPaneLook : public QObject
{
    Q_OBJECT
private slots:
    void dumpPaneLooksLikeTheDocumentPane();
};

void TestPaneLook::dumpPaneLooksLikeTheDocumentPane()
{
    TextPane document;
    DumpView dump;
    FormState a;
    FormState b;
    const QImage before = picture(document, a);
    const QImage after = picture(dump, b);
    QVERIFY(!before.isNull() && !after.isNull());
    QCOMPARE(after.size(), before.size());
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../../e2e-shots");
    QDir().mkpath(shots);
    before.save(shots + QStringLiteral("/dump-document.png"));
    after.save(shots + QStringLiteral("/dump-pane.png"));

    // The lines, their colours and the mark are the same picture; a few pixels may differ where the two
    // widgets draw their frames and scroll bars.
    int differing = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            differing += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
            colours.insert(after.pixel(x, y) & 0xFFFFFF);
        }
    }
    const double share = double(differing) / (before.width() * before.height());
    QVERIFY2(share < 0.01, qPrintable(QStringLiteral("%1 of the pixels differ").arg(share)));
    // Not equal by being blank: blue numbers, green text cells and the red mark are drawn.
    for (const QRgb c : {QRgb(0x000080), QRgb(0x008000), QRgb(0xFF0000)})
        QVERIFY2(colours.contains(c), qPrintable(QString::number(c, 16)));
}

QTEST_MAIN(TestPaneLook)
#include "tst_panelook.moc"
