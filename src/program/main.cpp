#include "frmserial.h"
#include "program.h"
#include "qttranslations.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quorvane.svg")));
    qv::loadQtTranslations(QLocale::system());

    qv::Program program;
    program.window().setWindowIcon(QApplication::windowIcon());
    program.start();
    // A start-up that already closed the window (a failed transfer at load) ends here.
    if (program.window().unloaded())
        return 0;
    return QApplication::exec();
}
