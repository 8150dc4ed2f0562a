#pragma once

// Qt
#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace qv::printer
{

// One accepted connection of the network line, on its socket descriptor. Unlike QTcpSocket, which takes
// the peer's end of sending for the end of the connection, a half-closed peer (nc -N, shutdown(SHUT_WR))
// still gets its answers: the connection lives until the peer stops reading or its answers are sent.
// Reading stops when asked, and then the kernel's window closes on the sender.
class TcpConnection : public QObject
{
    Q_OBJECT
public:
    // Answers the kernel has not taken yet; beyond this the connection stops reading until the peer reads.
    static constexpr qint64 MaxWaitingAnswers = 64 * 1024;
    // How long the answers of a finished job may take to leave before the connection closes anyway.
    static constexpr int LingerMs = 5000;

    // Takes the descriptor (non-blocking) and closes it in the end.
    explicit TcpConnection(int fd, QObject* parent = nullptr);
    ~TcpConnection() override;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Whether the printer wants bytes; the connection also pauses while its answers wait.
    void setReading(bool on);
    // Reads what is waiting, at most `max` bytes.
    [[nodiscard]] QByteArray read(qint64 max);
    // False, with the reason, when the answer cannot reach the peer any more.
    bool write(const QByteArray& bytes, QString* lost);
    // "HOST:PORT" of the peer ("[::1]:40312"), empty once the socket is gone.
    [[nodiscard]] QString peer() const;
    // The job is over: the answers still waiting are sent, then the connection closes (after LingerMs at
    // the latest) and deletes itself.
    void finish();
    // Closes at once (an idle client): what it still sends is not read.
    void drop();

signals:
    void received(const QByteArray& bytes);
    // The peer sent its last byte, or the connection broke.
    void endOfInput();
    // Answers were lost after they had been accepted (the peer went away before it read them).
    void answersLost(qint64 bytes, const QString& why);

private:
    void readReady();
    void writeReady();
    void updateReading();
    void closeNow();

    int fd_ = -1;
    QSocketNotifier* reader_ = nullptr;
    QSocketNotifier* writer_ = nullptr;
    QByteArray waiting_; // answers the kernel has not taken
    bool wanted_ = true;
    bool inputEnded_ = false;
    bool broken_ = false;
    bool finishing_ = false;
};

} // namespace qv::printer
