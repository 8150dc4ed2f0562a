#include "printer/station/controlchannel.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>

// std
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

// system
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qv::printer
{
namespace
{

// A client's line longer than this is no command: the client is dropped rather than its line kept.
constexpr qsizetype MaxLine = 4096;
// What a client sends is read ahead at most this far, and its answers wait at most about this much: a
// client that sends and never reads is not served further until it reads, as a printer whose buffer is
// full, and its sending blocks in the kernel.
constexpr qint64 MaxWaiting = 16 * MaxLine;

// Whether a server listens on the socket at `path`: a socket left by a printer that has ended refuses the
// connection, one in use takes it.
bool socketInUse(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool taken = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return taken;
}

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
    // A path as any other, from the working folder: the toolkit would put a bare name into the temporary
    // folder, where two runs that give the same name would meet.
    const QString socket = QDir::current().absoluteFilePath(path);
    const QByteArray encoded = QFile::encodeName(socket);
    if (encoded.size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))) {
        *error =
            QStringLiteral("cannot make the control socket %1: its path is longer than a socket's %2 bytes")
                .arg(path)
                .arg(sizeof(sockaddr_un::sun_path) - 1);
        return false;
    }
    const QFileInfo folder(QFileInfo(socket).absolutePath());
    if (!folder.isDir()) {
        *error =
            QStringLiteral("cannot make the control socket %1: no folder %2").arg(path, folder.filePath());
        return false;
    }
    struct stat st {
    };
    if (::lstat(encoded.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a socket").arg(path);
            return false;
        }
        if (socketInUse(encoded)) {
            *error =
                QStringLiteral("%1 is in use: another printer's control channel listens there").arg(path);
            return false;
        }
        QLocalServer::removeServer(socket);
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socket)) {
        *error = QStringLiteral("cannot make the control socket %1: %2").arg(path, server_->errorString());
        return false;
    }
    socketPath_ = socket;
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
        const QByteArray line = inputLine_.left(end);
        inputLine_.remove(0, end + 1);
        // The tail of a line that was too long is no command of its own.
        if (std::exchange(overlong_, false))
            continue;
        std::printf("%s\n", qPrintable(answer(line)));
        std::fflush(stdout);
    }
    if (inputLine_.size() > MaxLine && !overlong_) {
        // Refused whole: its answer now, and the rest of it is dropped up to its end.
        overlong_ = true;
        inputLine_.clear();
        std::printf("%s\n", qPrintable(tooLong()));
        std::fflush(stdout);
    } else if (overlong_) {
        inputLine_.clear();
    }
}

QString ControlChannel::answer(const QByteArray& line) const
{
    // Every line is answered, an empty one too (with what the channel takes).
    return handler_(QString::fromUtf8(line).trimmed());
}

QString ControlChannel::tooLong()
{
    return QStringLiteral("error: a line of more than %1 bytes is no command: refused whole").arg(MaxLine);
}

void ControlChannel::accept()
{
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        // Each client holds a descriptor: idle ones would take those the printer keeps in reserve for its
        // files and its network clients. The oldest gives way to a new one.
        clients_.push_back(client);
        if (clients_.size() > MaxClients) {
            QPointer<QLocalSocket> oldest = clients_.front();
            clients_.pop_front();
            if (oldest) {
                oldest->write("error: closed: a newer control client took its place\n");
                oldest->flush();
                oldest->abort();
            }
        }
        client->setReadBufferSize(MaxWaiting);
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QObject::destroyed, this, [this](QObject* gone) {
            std::erase_if(clients_,
                          [gone](const QPointer<QLocalSocket>& c) { return c.isNull() || c == gone; });
        });
        // What was read of the client and not served yet; its first line starts at `from`.
        auto input = std::make_shared<std::pair<QByteArray, qsizetype>>();
        // The next whole line, read on from the socket as far as it holds; false for none yet. The
        // socket's own buffer is emptied each time: only then does it read on from the kernel. A line over
        // the bound is refused whole, and the client with it.
        const auto nextLine = [client, input](QByteArray* line) {
            auto& [bytes, from] = *input;
            for (;;) {
                const qsizetype end = bytes.indexOf('\n', from);
                if (end >= 0) {
                    *line = bytes.mid(from, end - from);
                    from = end + 1;
                    return true;
                }
                bytes.remove(0, from);
                from = 0;
                if (bytes.size() > MaxLine) {
                    client->write(tooLong().toUtf8() + '\n');
                    client->flush();
                    client->abort();
                    return false;
                }
                const QByteArray more = client->readAll();
                if (more.isEmpty())
                    return false;
                bytes += more;
            }
        };
        const auto serve = [this, client, nextLine] {
            for (;;) {
                bool served = false;
                QByteArray line;
                while (client->bytesToWrite() < MaxWaiting && nextLine(&line)) {
                    served = true;
                    client->write(answer(line).toUtf8() + '\n');
                }
                // At once: a client that sent its last line and half-closed is taken for gone right after.
                // What the kernel takes now leaves room, and no signal says so from within this one: the
                // lines go on until the answers really wait, or none is left.
                client->flush();
                if (!served || client->bytesToWrite() >= MaxWaiting)
                    return;
            }
        };
        connect(client, &QLocalSocket::readyRead, this, serve);
        // Its answers read: the lines that waited for room are served.
        connect(client, &QLocalSocket::bytesWritten, this, serve);
    }
}

} // namespace qv::printer
