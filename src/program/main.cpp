#include "frmserial.h"
#include "program.h"
#include "qttranslations.h"
#include "sessionend.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    // Lets the desktop match the window to quorvane.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvane"));
    // Every window of the program, message boxes included, shows the program's icon.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quorvane.svg")));
    qv::loadQtTranslations(QLocale::system());

    qv::Program program;
    const qv::SessionEnd sessionEnd(program.window());
    program.start();
    // A start-up that already closed the window (a failed transfer at load) ends here.
    if (program.window().unloaded())
        return 0;
    return QApplication::exec();
}
