// platform
#include "platform/controls/combolist.h"

// Qt
#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using qv::ComboList;

// Runs ComboList in real windows. GotFocus is expected when the focus comes from another control,
// and not when the window is activated again or the list closes.
class TestComboList : public QObject
{
    Q_OBJECT

private slots:
    void onlyChoosing();
    void gotFocusFollowsControlChanges();
    void popupDoesNotRaiseGotFocus();
    void backColor();
};

void TestComboList::onlyChoosing()
{
    ComboList combo;
    QVERIFY(!combo.isEditable());
}

void TestComboList::gotFocusFollowsControlChanges()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    auto* combo = new ComboList(&window);
    combo->addItems({QStringLiteral("COM1"), QStringLiteral("COM2")});
    layout->addWidget(other);
    layout->addWidget(combo);
    QSignalSpy got(combo, &ComboList::GotFocus);
    window.show();
    // Focus is given only in the active window, so hasFocus() means nothing before this.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The line edit was created first, so it leads the tab order and takes the starting focus; the
    // combo has raised nothing yet.
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(got.count(), 0);

    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    QCOMPARE(got.count(), 1);

    // A message box or another window coming and going is no change of control.
    QWidget box;
    box.show();
    box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(combo->hasFocus());
    QCOMPARE(got.count(), 1);

    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    QCOMPARE(got.count(), 2);

    // The focus moved while the window was inactive: coming back to the combo is a change again.
    box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    // In an inactive window setFocus() only notes which control gets the focus once the window is
    // active again.
    other->setFocus();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(other->hasFocus());
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    QCOMPARE(got.count(), 3);
}

void TestComboList::popupDoesNotRaiseGotFocus()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new ComboList(&window);
    combo->addItems({QStringLiteral("9600"), QStringLiteral("19200")});
    layout->addWidget(combo);
    QSignalSpy got(combo, &ComboList::GotFocus);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    QCOMPARE(got.count(), 1);
    combo->showPopup();
    QTRY_VERIFY(combo->view()->isVisible());
    combo->hidePopup();
    QTRY_VERIFY(!combo->view()->isVisible());
    QTRY_VERIFY(combo->hasFocus());
    // Lets events left over from closing the popup run, so that a late GotFocus would still be
    // counted.
    QTest::qWait(20);
    QCOMPARE(got.count(), 1);
}

void TestComboList::backColor()
{
    ComboList combo;
    combo.setBackColor(QColor(0xE3, 0xE3, 0xE3));
    QCOMPARE(combo.backColor(), QColor(0xE3, 0xE3, 0xE3));
    // The colour has to reach the palette role a button is painted with, not just the getter.
    QCOMPARE(combo.palette().color(QPalette::Button), QColor(0xE3, 0xE3, 0xE3));
}

// Creates the QApplication that widgets need and runs the private slots in their declared order.
QTEST_MAIN(TestComboList)
#include "tst_combolist.moc"
