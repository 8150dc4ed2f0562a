#include "printer/station/controlchannel.h"

// Qt
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

// std
#include <cstdio>

// system
#include <sys/stat.h>
#include <unistd.h>

namespace qv::printer
{
namespace
{

// A client's line longer than this is no command: the client is dropped rather than its line kept.
constexpr qsizetype MaxLine = 4096;

} // namespace

ControlChannel::ControlChannel(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler))
{
}

ControlChannel::~ControlChannel()
{
    if (server_)
        server_->close();
}

bool ControlChannel::open(const QString& path, QString* error)
{
    if (path == QLatin1String("-")) {
        input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input_, &QSocketNotifier::activated, this, &ControlChannel::readStandardInput);
        return true;
    }
    struct stat st {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a socket").arg(path);
            return false;
        }
        QLocalServer::removeServer(path);
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(path, server_->errorString());
        return false;
    }
    socketPath_ = path;
    connect(server_, &QLocalServer::newConnection, this, &ControlChannel::accept);
    return true;
}

void ControlChannel::readStandardInput()
{
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // The end of the input (or </dev/null): the printer goes on without a control channel.
        input_->setEnabled(false);
        return;
    }
    inputLine_.append(buffer, n);
    qsizetype end = 0;
    while ((end = inputLine_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(inputLine_.left(end)).trimmed();
        inputLine_.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        std::printf("%s\n", qPrintable(handler_(line)));
        std::fflush(stdout);
    }
    if (inputLine_.size() > MaxLine)
        inputLine_.clear();
}

void ControlChannel::accept()
{
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            while (client->canReadLine()) {
                const QString line = QString::fromUtf8(client->readLine()).trimmed();
                if (!line.isEmpty())
                    client->write(handler_(line).toUtf8() + '\n');
            }
            // At once: a client that sent its last line and half-closed is taken for gone right after.
            client->flush();
            if (client->bytesAvailable() > MaxLine)
                client->abort();
        });
    }
}

} // namespace qv::printer
