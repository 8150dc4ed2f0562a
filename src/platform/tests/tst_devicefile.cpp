/*
 * Writes a longer text and then a shorter one through DeviceFile to the same path, and reads the
 * result back with QFile.
 */
#include "devicefile.h"
#include "errorcodes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using qv::DeviceFile;
namespace err = qv::err;

class TstDeviceFile : public QObject
{
    Q_OBJECT
private slots:
    void plainFileCreatedAndTruncated();
};

void TstDeviceFile::plainFileCreatedAndTruncated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lpt1.prn"));
    {
        DeviceFile file;
        QCOMPARE(file.open(path), 0);
        QCOMPARE(file.write("first text, longer"), 0);
        QCOMPARE(file.close(), 0);
    }
    // Without truncation the file would read "secondtext, longer", as "second" covers just six of
    // the eighteen old bytes.
    DeviceFile file;
    QCOMPARE(file.open(path), 0);
    QCOMPARE(file.write("second"), 0);
    QCOMPARE(file.close(), 0);
    QFile check(path);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("second"));
}

QTEST_GUILESS_MAIN(TstDeviceFile)
#include "tst_devicefile.moc"
