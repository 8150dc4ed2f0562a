#include "frmserial.h"
#include "program.h"
#include "qttranslations.h"
#include "sessionend.h"
#include "terminationsignal.h"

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

    // A logout or `kill` closes the window as the user would: the offer to save changed settings comes first.
    qv::TerminationSignal termination;

    qv::Program program;
    const qv::SessionEnd sessionEnd(program.window());
    QObject::connect(&termination, &qv::TerminationSignal::terminate, &program.window(),
                     [&program] { program.window().close(); });
    program.start();
    // A start-up that already closed the window (a failed transfer at load) ends here.
    if (program.window().unloaded())
        return 0;
    return QApplication::exec();
}
