// The simulated printer's speed on typical receipts: a 2 KB receipt (a raster logo, Korean and Latin text,
// 24 item lines, a bar code, a QR code, a cut), printed headless and written as PNG and log:
//
// - printer_receipts_per_s: in the program's own classes, as headless mode runs them (the printer, then the
//   receipt writer), for QV_BENCH_SECONDS (3) seconds;
// - printer_receipts_per_s_star: the same receipt in Star commands (ESC GS S for the logo, ESC b, ESC GS y,
//   ESC d), its text in Latin letters, to a printer of --command-set star;
// - printer_receipts_per_s_latin: the ESC/POS receipt with the Star one's Latin texts (like against like);
// - printer_receipts_per_s_tcp: the real program with --tcp, one connection a receipt, the next one sent
//   when the last one's PNG is there;
// - printer_bytes_per_s: raster images through TCP, the real program headless: QV_BENCH_RASTER_MIB (16) MiB
// of
//   GS v 0 images 576 dots wide on one connection, cut every 20 images, from the first byte to the last PNG;
// - printer_receipt_bytes: the size of the receipt, printer_png_bytes: its PNG;
// - printer_receipts_per_s_http: as _tcp, with --http and 16 pages open, each following the event stream and
//   fetching every new receipt's picture as the page does; http_event_ms: the median time from a receipt's
//   last byte to its event at a page;
// - http_api_receipts_ms: the median time of a page of 50 receipts (the newest, and one from the middle) out
// of
//   10,000 in the out folder;
// - printer_resident_growth_kb, http_resident_growth_kb: the program's growth over 10,000 small receipts
//   (after a first 100), without and with --http.
// printer
#include "printer/paper/receiptprinter.h"
#include "printer/station/receiptwriter.h"

// platform
#include "platform/codepage.h"

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

// std
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

// system
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using qv::printer::ReceiptPrinter;
using qv::printer::ReceiptWriter;

namespace
{

QByteArray raw(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// `latin`: the texts in Latin letters, as the Star receipt has them, for a figure of like against like.
QByteArray typicalReceipt(int number, bool latin = false)
{
    using namespace std::literals;
    QByteArray b = raw("\x1b@\x1b\x61\x01"sv);
    // The shop's logo: 256 x 40 dots.
    b += raw("\x1d\x76\x30\x00\x20\x00\x28\x00"sv);
    for (int row = 0; row < 40; ++row)
        for (int col = 0; col < 32; ++col)
            b += char((row * 7 + col * 13) % 5 == 0 ? 0xff : 0x18);
    b += latin ? QByteArray("\x1c.Quorvane Mart Gangnam\n")
               : qv::codepage::toAnsi(QStringLiteral("쿼베인 마트 강남점\n"));
    b += raw("\x1b\x61\x00"sv) +
         QStringLiteral("No. %1  2026-12-25 09:14\n").arg(number, 6, 10, QLatin1Char('0')).toLatin1();
    for (int item = 0; item < 24; ++item)
        b += qv::codepage::toAnsi(QStringLiteral("%1 %2 %3\t%4 x %5\t%6\n")
                                      .arg(item + 1, 2)
                                      .arg(latin ? QStringLiteral("Item") : QStringLiteral("상품"))
                                      .arg(QChar(u'A' + item % 26))
                                      .arg(item % 3 + 1)
                                      .arg(1200 + item * 100)
                                      .arg((item % 3 + 1) * (1200 + item * 100)));
    b +=
        raw("\x1b\x21\x30"sv) +
        (latin ? QByteArray("Total 87,600 won\n") : qv::codepage::toAnsi(QStringLiteral("합계 87,600원\n"))) +
        raw("\x1b\x21\x00"sv);
    b += raw("\x1d\x48\x02\x1d\x6b\x49\x0c{BQV"sv) + QByteArray::number(100000 + number).left(7) + "\n";
    const QByteArray url = "https://quorvane.invalid/r/" + QByteArray::number(number);
    const qsizetype store = url.size() + 3;
    b += raw("\x1b\x61\x01\x1d\x28\x6b\x03\x00\x31\x43\x04"sv);
    b += raw("\x1d\x28\x6b"sv) + char(store & 0xff) + char(store >> 8) + raw("\x31\x50\x30"sv) + url;
    b += raw("\x1d\x28\x6b\x03\x00\x31\x51\x30\n\x1d\x56\x41\x10"sv);
    return b;
}

// The receipt above as a Star printer takes it.
QByteArray typicalStarReceipt(int number)
{
    using namespace std::literals;
    QByteArray b = raw("\x1b@\x1b\x1d\x61\x01"sv);
    b += raw("\x1b\x1d\x53\x01\x20\x00\x28\x00\x00"sv);
    for (int row = 0; row < 40; ++row)
        for (int col = 0; col < 32; ++col)
            b += char((row * 7 + col * 13) % 5 == 0 ? 0xff : 0x18);
    b += "Quorvane Mart Gangnam\n";
    b += raw("\x1b\x1d\x61\x00"sv) +
         QStringLiteral("No. %1  2026-12-25 09:14\n").arg(number, 6, 10, QLatin1Char('0')).toLatin1();
    for (int item = 0; item < 24; ++item)
        b += QStringLiteral("%1 Item %2\t%3 x %4\t%5\n")
                 .arg(item + 1, 2)
                 .arg(QChar(u'A' + item % 26))
                 .arg(item % 3 + 1)
                 .arg(1200 + item * 100)
                 .arg((item % 3 + 1) * (1200 + item * 100))
                 .toLatin1();
    b += raw("\x1b\x69\x01\x01"sv) + "Total 87,600 won\n" + raw("\x1b\x69\x00\x00"sv);
    b += raw("\x1b\x62\x06\x02\x02\xa2QV"sv) + QByteArray::number(100000 + number).left(7) + "\x1e\n";
    const QByteArray url = "https://quorvane.invalid/r/" + QByteArray::number(number);
    b += raw("\x1b\x1d\x61\x01\x1b\x1d\x79\x53\x32\x04"sv);
    b += raw("\x1b\x1d\x79\x44\x31\x00"sv) + char(url.size() & 0xff) + char(url.size() >> 8) + url;
    b += raw("\x1b\x1d\x79\x50\n\x1b\x64\x02"sv);
    return b;
}

enum class Job { EscPos, EscPosLatin, Star };

double inProcess(const QString& folder, int seconds, Job job, qint64* pngBytes)
{
    ReceiptPrinter printer;
    if (job == Job::Star)
        printer.setCommandSet(qv::printer::CommandSet::star());
    ReceiptWriter writer(folder);
    QElapsedTimer clock;
    clock.start();
    int receipts = 0;
    while (clock.elapsed() < seconds * 1000) {
        (void)printer.receive(job == Job::Star ? typicalStarReceipt(receipts)
                                               : typicalReceipt(receipts, job == Job::EscPosLatin));
        for (const auto& receipt : printer.takeReceipts()) {
            QString error;
            if (!writer.write(receipt, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return -1;
            }
            ++receipts;
        }
    }
    *pngBytes = QFileInfo(QDir(folder).filePath(QStringLiteral("receipt-001.png"))).size();
    return receipts * 1000.0 / clock.elapsed();
}

// The program headless on a free TCP port; its URL, or an empty one. With `page`, its web page too, on a free
// port, which `page` is set to.
QUrl startProgram(QProcess& program, const QString& folder, quint16* page = nullptr)
{
    QStringList arguments = {QStringLiteral("--headless"), QStringLiteral("--out"), folder,
                             QStringLiteral("--tcp"), QStringLiteral("0")};
    if (page)
        arguments << QStringLiteral("--http") << QStringLiteral("0");
    program.start(QStringLiteral(QV_PRINTER_BINARY), arguments);
    if (!program.waitForStarted(10000))
        return QUrl();
    QStringList lines;
    while (lines.size() < (page ? 2 : 1)) {
        while (!program.canReadLine() && program.waitForReadyRead(10000)) {
        }
        if (!program.canReadLine())
            return QUrl();
        lines << QString::fromLocal8Bit(program.readLine()).trimmed();
    }
    if (page)
        *page = static_cast<quint16>(QUrl(lines[1]).port());
    return QUrl(lines[0]);
}

bool waitForFile(const QString& path, int ms)
{
    QElapsedTimer wait;
    wait.start();
    while (!QFileInfo::exists(path) && wait.elapsed() < ms)
        QThread::usleep(200);
    return QFileInfo::exists(path);
}

// Receipt `i` on a connection of its own; true once its picture is there. Notes when its last byte left.
bool printOne(const QUrl& url, const QString& folder, int i,
              std::vector<std::chrono::steady_clock::time_point>* sent = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(typicalReceipt(i));
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
    }
    socket.disconnectFromHost();
    if (sent)
        sent->push_back(std::chrono::steady_clock::now());
    return waitForFile(
        QDir(folder).filePath(QStringLiteral("receipt-%1.png").arg(i + 1, 3, 10, QLatin1Char('0'))), 10000);
}

double throughTcp(const QString& folder, int receipts)
{
    QProcess program;
    const QUrl url = startProgram(program, folder);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < receipts; ++i)
        if (!printOne(url, folder, i))
            return -1;
    const double rate = receipts * 1000.0 / clock.elapsed();
    program.terminate();
    program.waitForFinished(10000);
    return rate;
}

double rasterThroughTcp(const QString& folder, qint64 total, qint64* sent)
{
    // One image: 576 x 240 dots of a pattern that changes from image to image.
    const auto image = [](int n) {
        QByteArray b("\x1d\x76\x30\x00\x48\x00\xf0\x00", 8);
        for (int row = 0; row < 240; ++row)
            for (int col = 0; col < 72; ++col)
                b += char((row * 31 + col * 17 + n * 7) & 0xff);
        return b;
    };
    QProcess program;
    const QUrl url = startProgram(program, folder);
    QTcpSocket socket;
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!socket.waitForConnected(5000))
        return -1;
    QElapsedTimer clock;
    clock.start();
    int images = 0;
    *sent = 0;
    while (*sent < total) {
        QByteArray chunk = image(images++);
        if (images % 20 == 0)
            chunk += QByteArray("\x1d\x56\x00", 3);
        socket.write(chunk);
        *sent += chunk.size();
        // The printer holds the sender back when it is behind: write as the socket takes it.
        while (socket.bytesToWrite() > (1 << 20))
            socket.waitForBytesWritten(5000);
    }
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
    }
    socket.disconnectFromHost();
    const int receipts = (images + 19) / 20;
    const QString last =
        QDir(folder).filePath(QStringLiteral("receipt-%1.png").arg(receipts, 3, 10, QLatin1Char('0')));
    if (!waitForFile(last, 60000))
        return -1;
    const double rate = *sent * 1000.0 / clock.elapsed();
    program.terminate();
    program.waitForFinished(10000);
    return rate;
}

// --- The web server (--http): a page's own traffic beside printing, its events' delay, its pages. ---

// A blocking HTTP/1.1 client on a plain socket, enough for a benchmark's own requests.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// The body of GET `path`, empty when the request fails.
QByteArray httpGet(quint16 port, const QByteArray& path)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    QByteArray answer;
    if (::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) ==
        request.size()) {
        char buffer[65536];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;)
            answer.append(buffer, n);
    }
    ::close(fd);
    const qsizetype body = answer.indexOf("\r\n\r\n");
    return body < 0 || !answer.startsWith("HTTP/1.1 200") ? QByteArray() : answer.mid(body + 4);
}

// One open page: follows the event stream and, as the page does, fetches the picture of each new receipt.
// Notes when each receipt's event arrived.
class PageReader
{
public:
    explicit PageReader(quint16 port) : port_(port), fd_(connectTo(port))
    {
        const QByteArray request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (fd_ >= 0)
            (void)::send(fd_, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
        thread_ = std::thread([this] { read(); });
    }
    ~PageReader()
    {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    // When the event of receipt `number` arrived; nullopt while it has not.
    std::optional<std::chrono::steady_clock::time_point> arrived(int number)
    {
        std::lock_guard lock(mutex_);
        const auto it = arrived_.find(number);
        return it == arrived_.end() ? std::nullopt : std::optional(it->second);
    }

private:
    void read()
    {
        static const QRegularExpression receipt(QStringLiteral("event: receipt\ndata: (\\{[^\n]*\\})\n"));
        QByteArray stream;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof(buffer), 0)) > 0;) {
            stream.append(buffer, n);
            const qsizetype end = stream.lastIndexOf("\n\n");
            if (end < 0)
                continue;
            const QString events = QString::fromUtf8(stream.left(end + 2));
            stream.remove(0, end + 2);
            for (auto it = receipt.globalMatch(events); it.hasNext();) {
                const QJsonObject r = QJsonDocument::fromJson(it.next().captured(1).toUtf8()).object();
                {
                    std::lock_guard lock(mutex_);
                    arrived_[r.value(QStringLiteral("number")).toInt()] = std::chrono::steady_clock::now();
                }
                (void)httpGet(port_, r.value(QStringLiteral("png")).toString().toUtf8());
            }
        }
    }

    quint16 port_;
    int fd_;
    std::thread thread_;
    std::mutex mutex_;
    std::map<int, std::chrono::steady_clock::time_point> arrived_;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Receipts a second with Streams pages open, one connection a receipt as throughTcp sends them; and the
// median time from a receipt's last byte to its event at a page.
double throughHttp(const QString& folder, int receipts, double* eventMs)
{
    constexpr int Streams = 16;
    QProcess program;
    quint16 page = 0;
    const QUrl url = startProgram(program, folder, &page);
    if (!url.isValid() || page == 0)
        return -1;
    std::vector<std::unique_ptr<PageReader>> pages;
    for (int i = 0; i < Streams; ++i)
        pages.push_back(std::make_unique<PageReader>(page));
    QThread::msleep(200);
    std::vector<std::chrono::steady_clock::time_point> sent;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < receipts; ++i)
        if (!printOne(url, folder, i, &sent))
            return -1;
    const double rate = receipts * 1000.0 / clock.elapsed();
    std::vector<double> delays;
    for (int i = 0; i < receipts; ++i) {
        QElapsedTimer wait;
        wait.start();
        std::optional<std::chrono::steady_clock::time_point> arrived;
        while (!(arrived = pages.front()->arrived(i + 1)) && wait.elapsed() < 10000)
            QThread::usleep(100);
        if (!arrived)
            return -1;
        delays.push_back(std::chrono::duration<double, std::milli>(*arrived - sent[i]).count());
    }
    *eventMs = median(delays);
    pages.clear();
    program.terminate();
    program.waitForFinished(10000);
    return rate;
}

// The median time of GET .../receipts?limit=50 (the page's first page) and of one in the middle, out of
// `count` receipts already in the out folder.
double apiPageMs(const QString& folder, int count)
{
    // A receipt as a run writes it, copied: the server reads the folder as it finds it.
    {
        ReceiptPrinter printer;
        ReceiptWriter writer(folder);
        (void)printer.receive(typicalReceipt(1));
        for (const auto& receipt : printer.takeReceipts()) {
            QString error;
            if (!writer.write(receipt, &error))
                return -1;
        }
    }
    const QDir dir(folder);
    for (int n = 2; n <= count; ++n)
        for (const char* suffix : {".png", ".log"})
            QFile::copy(dir.filePath(QStringLiteral("receipt-001") + QLatin1String(suffix)),
                        dir.filePath(QStringLiteral("receipt-%1%2")
                                         .arg(n, 3, 10, QLatin1Char('0'))
                                         .arg(QLatin1String(suffix))));
    QProcess program;
    quint16 page = 0;
    const QUrl url = startProgram(program, folder, &page);
    if (!url.isValid())
        return -1;
    const QByteArray base = "/api/printers/" + QByteArray::number(url.port()) + "/receipts?limit=50";
    std::vector<double> times;
    for (int round = 0; round < 20; ++round) {
        for (const QByteArray& path : {base, base + "&before=" + QByteArray::number(count / 2)}) {
            QElapsedTimer clock;
            clock.start();
            const QByteArray body = httpGet(page, path);
            const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (QJsonDocument::fromJson(body).array().size() != 50)
                return -1;
            times.push_back(ms);
        }
    }
    program.terminate();
    program.waitForFinished(10000);
    return median(times);
}

// VmRSS of process `pid`, in kB; -1 when it cannot be read.
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// How much the program's resident size grows over `receipts` small receipts on one connection, after a
// first hundred (so that what is made once is there before), with its page or without.
long residentGrowthKb(const QString& folder, int receipts, bool page)
{
    QProcess program;
    quint16 port = 0;
    const QUrl url = startProgram(program, folder, page ? &port : nullptr);
    if (!url.isValid())
        return -1;
    const auto print = [&url, &folder](int from, int count) {
        QTcpSocket socket;
        socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
        if (!socket.waitForConnected(5000))
            return false;
        for (int i = from; i < from + count; ++i) {
            socket.write("\x1b@No. " + QByteArray::number(i) + QByteArray("\n\x1dV\x00", 4));
            while (socket.bytesToWrite() > (1 << 16))
                socket.waitForBytesWritten(5000);
        }
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
        }
        socket.disconnectFromHost();
        const QString last = QDir(folder).filePath(
            QStringLiteral("receipt-%1.png").arg(from + count - 1, 3, 10, QLatin1Char('0')));
        return waitForFile(last, 120000);
    };
    long growth = -1;
    if (print(1, 100)) {
        QThread::msleep(500);
        const long before = residentKb(program.processId());
        if (print(101, receipts)) {
            QThread::msleep(500);
            growth = residentKb(program.processId()) - before;
        }
    }
    program.terminate();
    program.waitForFinished(10000);
    return growth;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIntValue("QV_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("QV_BENCH_SECONDS")
                            : 3;
    QTemporaryDir dir;
    qint64 png = 0;
    const double rate = inProcess(dir.filePath(QStringLiteral("in")), seconds, Job::EscPos, &png);
    qint64 otherPng = 0;
    const double star = inProcess(dir.filePath(QStringLiteral("star")), seconds, Job::Star, &otherPng);
    const double latin =
        inProcess(dir.filePath(QStringLiteral("latin")), seconds, Job::EscPosLatin, &otherPng);
    const double tcp = throughTcp(dir.filePath(QStringLiteral("tcp")), 100);
    const qint64 mib = qEnvironmentVariableIntValue("QV_BENCH_RASTER_MIB") > 0
                           ? qEnvironmentVariableIntValue("QV_BENCH_RASTER_MIB")
                           : 16;
    qint64 sent = 0;
    const double bytes = rasterThroughTcp(dir.filePath(QStringLiteral("raster")), mib << 20, &sent);
    double eventMs = -1;
    const double http = throughHttp(dir.filePath(QStringLiteral("http")), 100, &eventMs);
    const double apiMs = apiPageMs(dir.filePath(QStringLiteral("history")), 10000);
    const long growth = residentGrowthKb(dir.filePath(QStringLiteral("rss")), 10000, false);
    const long growthHttp = residentGrowthKb(dir.filePath(QStringLiteral("rss-http")), 10000, true);
    std::printf("printer_receipts_per_s=%.1f\n", rate);
    std::printf("printer_receipts_per_s_star=%.1f\n", star);
    std::printf("printer_receipts_per_s_latin=%.1f\n", latin);
    std::printf("printer_receipts_per_s_tcp=%.1f\n", tcp);
    std::printf("printer_receipts_per_s_http=%.1f\n", http);
    std::printf("http_event_ms=%.2f\n", eventMs);
    std::printf("http_api_receipts_ms=%.2f\n", apiMs);
    std::printf("printer_resident_growth_kb=%ld\n", growth);
    std::printf("http_resident_growth_kb=%ld\n", growthHttp);
    std::printf("printer_bytes_per_s=%.0f\n", bytes);
    std::printf("printer_raster_bytes=%lld\n", static_cast<long long>(sent));
    std::printf("printer_receipt_bytes=%lld\n", static_cast<long long>(typicalReceipt(0).size()));
    std::printf("printer_png_bytes=%lld\n", static_cast<long long>(png));
    return rate > 0 && star > 0 && latin > 0 && tcp > 0 && bytes > 0 && http > 0 && eventMs >= 0 &&
                   apiMs >= 0 && growthHttp >= 0
               ? 0
               : 1;
}
