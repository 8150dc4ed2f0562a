#pragma once

// Qt
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A temporary working directory for one test; the previous one comes back when it goes. The scratch folder
// of every test that runs the program (ProgramRig stands on it too).
class Scratch
{
public:
    Scratch() : previous_(QDir::currentPath()) { entered_ = dir_.isValid() && QDir::setCurrent(dir_.path()); }
    ~Scratch() { QDir::setCurrent(previous_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // The folder was made and is the working directory now.
    [[nodiscard]] bool isValid() const { return entered_; }
    [[nodiscard]] QString path() const { return QDir::currentPath(); }
    // The scratch folder itself, wherever the working directory has gone since.
    [[nodiscard]] QString folder() const { return dir_.path(); }
    [[nodiscard]] QString filePath(const QString& name) const { return QDir::current().filePath(name); }

    // COM1, COM2 and LPT1 stand for devices missing in the scratch folder: nothing answers unless a test
    // puts a device there (or points a port elsewhere).
    void portsNowhere() const
    {
        const QDir folder(dir_.path());
        qputenv("QUORVANE_COM1", QFile::encodeName(folder.filePath(QStringLiteral("none/com1"))));
        qputenv("QUORVANE_COM2", QFile::encodeName(folder.filePath(QStringLiteral("none/com2"))));
        qputenv("QUORVANE_LPT1", QFile::encodeName(folder.filePath(QStringLiteral("none/lpt1"))));
    }

    bool write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    [[nodiscard]] QByteArray read(const QString& name) const
    {
        QFile f(filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    QString previous_;
    bool entered_ = false;
};
