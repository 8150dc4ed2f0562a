/*
 * Declares the web page's command-line options and checks their values. addTo must run before the
 * parser reads the command line, and read after it. The first mistake ends read with a message,
 * and the address is stored last, so a failed first call leaves it empty, which means no page.
 */
#include "printer/web/weboptions.h"

// printer
#include "printer/lines/tcpline.h"

// Qt
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

namespace qv::printer
{

void WebOptions::addTo(QCommandLineParser& parser)
{
    parser.addOption(
        {QStringLiteral("http"),
         QStringLiteral("Serve the printers' web page and API at [ADDR:]PORT (127.0.0.1 unless an "
                        "address is given; port 0 takes a free one). Needs --out. Its address "
                        "is printed after the lines'."),
         QStringLiteral("[ADDR:]PORT")});
    parser.addOption({QStringLiteral("http-token"),
                      QStringLiteral("With --http: requests that change a printer need \"Authorization: "
                                     "Bearer TOKEN\", the token being FILE's first line."),
                      QStringLiteral("FILE")});
}

bool WebOptions::read(const QCommandLineParser& parser, const QString& out, QString* error)
{
    // Checked before the return below, which would otherwise accept a token without a page to use
    // it.
    if (parser.isSet(QStringLiteral("http-token")) && !parser.isSet(QStringLiteral("http"))) {
        *error = QStringLiteral("--http-token needs --http");
        return false;
    }
    if (!parser.isSet(QStringLiteral("http")))
        return true;
    QHostAddress host;
    quint16 port = 0;
    // Only the check matters here: host and port are dropped, and the server parses the stored
    // text again when it listens.
    if (!TcpLine::parseAddress(parser.value(QStringLiteral("http")), &host, &port, error)) {
        *error = QStringLiteral("--http: ") + *error;
        return false;
    }
    if (out.isEmpty()) {
        *error = QStringLiteral("--http needs --out DIR: the page shows the receipts written there");
        return false;
    }
    if (parser.isSet(QStringLiteral("http-token"))) {
        // A small regular file: the token is its first line.
        const QString path = parser.value(QStringLiteral("http-token"));
        QFile file(path);
        // The file test comes first, so that a folder or a pipe is refused without being opened;
        // opening a pipe could block.
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("--http-token: cannot read %1").arg(path);
            return false;
        }
        // A file holding "s3cret", a carriage return, a newline and more text gives "s3cret": the
        // split leaves the carriage return and trimming removes it.
        token_ = file.read(MaxTokenFileBytes).split('\n').first().trimmed();
        // An empty token would mean that none is asked, so a blank first line is an error even
        // when later lines hold text.
        if (token_.isEmpty()) {
            *error = QStringLiteral("--http-token: %1 holds no token").arg(path);
            return false;
        }
    }
    address_ = parser.value(QStringLiteral("http"));
    return true;
}

} // namespace qv::printer
