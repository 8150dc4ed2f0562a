#pragma once

// printer
#include "printer/web/eventhub.h"
#include "printer/web/requestguard.h"

// Qt
#include <QHostAddress>
#include <QString>

// std
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace qv::printer
{

class WebPrinter;

// The printers' web page and API over HTTP (cpp-httplib), on threads of its own. Reading is done there,
// from the printers' thread-safe state and indexes and from their out folders; whatever changes a printer
// is handed to the printer's own thread and waited for (never the other way round: printing never waits
// for a client). Bounded in every way a client could grow it: header lines (the library's 8 KiB), bodies
// (MaxBodyBytes), idle connections (IdleSeconds), event streams (the hub's MaxStreams, each with its own
// thread), and waiting receipt requests (MaxWaiting).
//
//   GET  /                                       the page (its style and script beside it)
//   GET  /api/printers                           every printer's state
//   GET  /api/printers/NAME/receipts             ?after=N&wait=S, or ?before=N&limit=L (newest first)
//   GET  /api/printers/NAME/receipts/N.png|.pdf|.log|.bin|.diff.png
//   GET  /api/printers/NAME/receipts.pdf         the history as one PDF
//   GET  /api/printers/NAME/paper.png            the receipt in progress
//   POST /api/printers/NAME/faults               {"set": [words]} or {"clear": [words]}
//   POST /api/printers/NAME/feed
//   POST /api/printers/NAME/jobs                 raw bytes, printed as if they came over the line
//   GET  /api/events                             the event stream (Last-Event-ID replays)
class WebServer
{
public:
    static constexpr size_t MaxBodyBytes = 16 * 1024 * 1024;
    static constexpr int IdleSeconds = 5;
    static constexpr int MaxWaitSeconds = 60;
    static constexpr int MaxWaiting = 32;
    static constexpr int DefaultPage = 50;
    static constexpr int MaxPage = 1000;
    static constexpr int MaxPdfReceipts = 500;
    // Threads beyond those the event streams may hold: what the page and the API ask for meanwhile.
    static constexpr int SpareThreads = 16;

    WebServer(EventHub& events, std::vector<WebPrinter*> printers);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens at "[HOST:]PORT" (127.0.0.1 without a host; port 0 takes a free one) and serves from now on.
    // `token`, when not empty, is asked of every request that changes a printer. False with `error` set.
    bool listen(const QString& address, const QByteArray& token, QString* error);
    // http://HOST:PORT/ as listened on.
    [[nodiscard]] QString url() const;
    [[nodiscard]] bool listensOnEveryHost() const;
    // Ends every stream and request and waits for the server's threads.
    void stop();

private:
    void route();
    [[nodiscard]] WebPrinter* printer(const std::string& name) const;
    bool admitChange(const httplib::Request& request, httplib::Response& response) const;
    void receipts(WebPrinter& printer, const httplib::Request& request, httplib::Response& response);
    void file(WebPrinter& printer, int number, const std::string& kind, httplib::Response& response);
    void events(const httplib::Request& request, httplib::Response& response);

    EventHub& events_;
    std::vector<WebPrinter*> printers_;
    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<RequestGuard> guard_;
    std::thread thread_;
    QHostAddress host_;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> served_{false}; // the server's loop has ended
    std::atomic<int> waiting_{0};
};

} // namespace qv::printer
