// platform
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/pane/textpane.h"

// app
#include "app/frmserial.h"

// program
#include "program/program.h"

// support
#include "support/scratch.h"

// Qt
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

// The data folder browser as the program wires it: start-up points both lists at the data folder.
class TestDataFilesProgram : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void browsesTheDataFolder();

private:
    std::unique_ptr<Scratch> scratch_;
};

void TestDataFilesProgram::init()
{
    scratch_ = std::make_unique<Scratch>();
    QVERIFY(scratch_->isValid());
    qv::ScriptedDialogs::installNew();
}

void TestDataFilesProgram::cleanup()
{
    scratch_.reset();
}

void TestDataFilesProgram::browsesTheDataFolder()
{
    qv::Program program;
    program.start(false);
    qv::FrmSerial& form = program.window();
    const QString data = QDir::cleanPath(scratch_->filePath(QStringLiteral("데이타")));
    QCOMPARE(form.Dir1->path(), data);
    QCOMPARE(form.File1->path(), data);

    // A pane saved into the data folder is listed at once (beside the sample scripts a new data folder
    // starts with) and loads back with a double click.
    const int samples = form.File1->count();
    form.OutputTextBox->setText(QStringLiteral("1b 40 \"AB\" 0a"));
    form.state().focusPane = 1;
    auto& dialogs = static_cast<qv::ScriptedDialogs&>(qv::Dialogs::current());
    dialogs.answerFile(data + QStringLiteral("/print.txt"));
    form.TextSave->click();
    QCOMPARE(form.File1->count(), samples + 1);
    const QList<QListWidgetItem*> saved =
        form.File1->findItems(QStringLiteral("print.txt"), Qt::MatchExactly);
    QCOMPARE(saved.size(), 1);
    form.File1->setCurrentItem(saved.first());
    form.OutputTextBox->setText(QString());
    emit form.File1->DblClick();
    QCOMPARE(form.OutputTextBox->text(), QStringLiteral("1b 40 \"AB\" 0a"));

    // Opening a subfolder in the directory list points the file list at it.
    QVERIFY(QDir(data).mkdir(QStringLiteral("old")));
    form.Dir1->refresh();
    QCOMPARE(form.Dir1->setPath(data + QStringLiteral("/old")), 0);
    QCOMPARE(form.File1->path(), data + QStringLiteral("/old"));
    QCOMPARE(form.File1->count(), 0);
}

QTEST_MAIN(TestDataFilesProgram)
#include "tst_datafilesprogram.moc"
