#pragma once

// Qt
#include <QObject>
#include <QPointer>
#include <QString>

// std
#include <deque>
#include <functional>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

namespace qv::printer
{

// The control channel of a running printer: lines of ControlCommand on a local (Unix) socket, any number
// of clients one after the other or at once, or on standard input ("-"). Each line gets one line back,
// from the handler.
class ControlChannel : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QString(const QString& line)>;

    explicit ControlChannel(Handler handler, QObject* parent = nullptr);
    ~ControlChannel() override;
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // A socket path, relative to the working folder (a socket left by a printer that has ended is
    // replaced; one in use, or anything else, is left alone and reported), or "-" for standard input,
    // answered on standard output. The socket listens once this returns. False with `error` set on failure.
    bool open(const QString& path, QString* error);

private:
    void readStandardInput();
    void accept();
    [[nodiscard]] QString answer(const QByteArray& line) const;
    [[nodiscard]] static QString tooLong();

    Handler handler_;
    // The clients connected at once, at most: half the descriptors the network line leaves free.
    static constexpr size_t MaxClients = 2;

    QLocalServer* server_ = nullptr;
    std::deque<QPointer<QLocalSocket>> clients_;
    QSocketNotifier* input_ = nullptr;
    QByteArray inputLine_;
    bool overlong_ = false; // standard input's line went past the bound: the rest of it is dropped
    QString socketPath_;
};

} // namespace qv::printer
