/*
 * Serves the page, the JSON API, the receipt files and the event stream over HTTP. listen binds
 * the socket, sets up the routes and starts a thread that runs the library's loop; the requests
 * are then handled on the threads of its pool. Handlers read printer state and the index directly,
 * but anything that touches the printer itself is queued to the printer's thread and waited for.
 * Requests that change a printer pass admitChange first. stop raises a shared flag that the
 * waiting handlers watch, closes the event hub and joins the thread.
 */
#include "printer/web/webserver.h"

// printer
#include "printer/lines/tcpline.h"
#include "printer/web/receiptpdf.h"
#include "printer/web/webprinter.h"

// Qt
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

// httplib
#include <httplib.h>

// std
#include <chrono>
#include <future>

// system
#include <sys/socket.h>

namespace qv::printer
{
namespace
{

using httplib::Request;
using httplib::Response;

constexpr const char* Json = "application/json";

void reply(Response& response, int status, const QJsonDocument& document)
{
    response.status = status;
    response.set_content(document.toJson(QJsonDocument::Compact).toStdString(), Json);
}

// Errors of the API share one shape, an object with a single "error" text, so that a client can
// read them all alike.
void fail(Response& response, int status, const QString& why)
{
    QJsonObject error;
    error[QStringLiteral("error")] = why;
    reply(response, status, QJsonDocument(error));
}

QString text(const std::string& s)
{
    // The size is passed along, so a zero byte inside the string does not cut it short.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A number parameter, `fallback` when absent; nullopt when present but not a whole number in range.
std::optional<int> number(const Request& request, const char* name, int fallback, int max)
{
    if (!request.has_param(name))
        return fallback;
    bool ok = false;
    const int n = text(request.get_param_value(name)).toInt(&ok);
    // Text such as "5x", an empty value, a negative number and one too large for an int all end
    // here, and the caller answers 400.
    if (!ok || n < 0 || n > max)
        return std::nullopt;
    return n;
}

QByteArray resource(const QString& name)
{
    QFile file(QStringLiteral(":/printer/web/page/") + name);
    // A resource that cannot be opened gives an empty array, the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `work` on the thread of `target` and waits for its result; nullopt when that thread does not get to
// it in time or the server stops meanwhile.
template <typename Result, typename Work>
std::optional<Result> onThreadOf(QObject* target, const std::atomic<bool>& stopping, Work work)
{
    // Shared with the queued call, which may still run after this function has given up waiting
    // and then needs a promise to write to.
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    // The call is queued, so the target's event loop must be running and this must not be called
    // from the target's own thread: the wait below would block the loop that has to run the work.
    QMetaObject::invokeMethod(
        target, [promise, work]() mutable { promise->set_value(work()); }, Qt::QueuedConnection);
    // 100 slices of 100 ms make about ten seconds at most, and a stopping server is noticed within
    // one slice.
    for (int slice = 0; slice < 100; ++slice) {
        if (future.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready)
            return future.get();
        if (stopping)
            break;
    }
    return std::nullopt;
}

} // namespace

WebServer::WebServer(EventHub& events, std::vector<WebPrinter*> printers)
    : events_(events), printers_(std::move(printers)), server_(std::make_unique<httplib::Server>())
{
}

WebServer::~WebServer()
{
    // A std::thread destroyed while joinable ends the program, so the thread is joined here unless
    // stop was called before.
    stop();
}

WebPrinter* WebServer::printer(const std::string& name) const
{
    // Names are compared exactly, case included, and the first match wins.
    const QString wanted = text(name);
    for (WebPrinter* p : printers_)
        if (p->name() == wanted)
            return p;
    return nullptr;
}

// The order matters: the options and routes are set before the socket is bound, the guard is made
// once the port is known, and the serving thread starts last. On failure `error` is set and no
// thread has been started.
bool WebServer::listen(const QString& address, const QByteArray& token, QString* error)
{
    if (!TcpLine::parseAddress(address, &host_, &port_, error))
        return false;
    httplib::Server& s = *server_;
    // Each event stream holds a thread while it is open; the spare ones serve everything else meanwhile.
    s.new_task_queue = [] { return new httplib::ThreadPool(EventHub::MaxStreams + SpareThreads); };
    // The library refuses a larger body before a handler sees it, which bounds the memory one job
    // can take.
    s.set_payload_max_length(MaxBodyBytes);
    s.set_keep_alive_timeout(IdleSeconds);
    s.set_read_timeout(IdleSeconds);
    s.set_write_timeout(IdleSeconds);
    route();
    // The library's own listening socket: SO_REUSEADDR alone (its default SO_REUSEPORT would let another
    // program bind the same port and take connections), and a backlog of what the kernel allows instead of
    // its 5, which drops the connections of a page that loads many pictures at once.
    int listener = -1;
    // The library calls this while it sets up the socket in the bind calls below, which is how its
    // descriptor becomes known here.
    s.set_socket_options([&listener](int fd) {
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        listener = fd;
    });
    const std::string host = host_.toString().toStdString();
    // Port 0 lets the system choose. The chosen port replaces the 0, since both the guard's origin
    // check and the printed address need the real one.
    if (port_ == 0) {
        const int port = s.bind_to_any_port(host);
        port_ = port > 0 ? static_cast<quint16>(port) : 0;
    } else if (!s.bind_to_port(host, port_)) {
        port_ = 0;
    }
    // The library is already listening on this socket; calling listen again only replaces the
    // backlog.
    if (port_ != 0 && listener >= 0)
        ::listen(listener, SOMAXCONN);
    // Both ways of binding leave 0 here when they fail, so one test covers them.
    if (port_ == 0) {
        *error = QStringLiteral("cannot listen for HTTP at %1").arg(address);
        return false;
    }
    // Made before the thread starts, because admitChange uses the guard without asking whether it
    // exists.
    guard_ = std::make_unique<RequestGuard>(host_, port_, token);
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Set once the loop has returned, so that the wait below also ends when the loop finishes
        // before it was seen running.
        served_ = true;
    });
    // Until its loop runs the server cannot be stopped (stop() would find nothing to end and the thread
    // would serve on): a run stopped at once still ends.
    while (!server_->is_running() && !served_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

QString WebServer::url() const
{
    const QString host = host_.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + host_.toString() + QLatin1Char(']')
                             : host_.toString();
    return QStringLiteral("http://%1:%2/").arg(host).arg(port_);
}

bool WebServer::listensOnEveryHost() const
{
    return host_ == QHostAddress::AnyIPv4 || host_ == QHostAddress::AnyIPv6 || host_ == QHostAddress::Any;
}

// May be called more than once: after the first join the thread is no longer joinable and the rest
// is skipped. The page and the destructor both call it.
void WebServer::stop()
{
    // The flag goes up before anything is closed, so that a handler woken by the closing hub, or
    // between two slices of its wait, sees it and returns. The join depends on handlers coming to
    // an end.
    stopping_ = true;
    events_.close();
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

// The gate for every route that changes a printer. When it returns false the response is already
// filled in and the handler must return without doing anything more.
bool WebServer::admitChange(const Request& request, Response& response) const
{
    // A missing header gives an empty string, which the guard lets pass; that is how command-line
    // clients get through. Browsers add Origin to POST requests themselves, and a page's script
    // cannot alter it.
    if (!guard_->originAllowed(QByteArray::fromStdString(request.get_header_value("Origin")))) {
        fail(response, 403, QStringLiteral("a page of another site may not change the printer"));
        return false;
    }
    if (!guard_->authorized(QByteArray::fromStdString(request.get_header_value("Authorization")))) {
        // HTTP asks that a 401 name the scheme the client should use.
        response.set_header("WWW-Authenticate", "Bearer");
        fail(response, 401, QStringLiteral("this printer asks for its token (Authorization: Bearer TOKEN)"));
        return false;
    }
    return true;
}

// Registers the handlers; listen calls it once, before the serving thread exists. The lambdas keep
// `this`, so the server object has to outlive that thread, which stop ensures by joining it.
void WebServer::route()
{
    httplib::Server& s = *server_;
    // Runs before any route is matched and looks at the target as it was sent, still encoded and
    // with its query. Unhandled lets the routing go on, Handled ends the request with the 404.
    s.set_pre_routing_handler([](const Request& request, Response& response) {
        if (RequestGuard::pathAllowed(QByteArray::fromStdString(request.target)))
            return httplib::Server::HandlerResponse::Unhandled;
        fail(response, 404, QStringLiteral("no such page"));
        return httplib::Server::HandlerResponse::Handled;
    });
    // The library calls this for error statuses set by handlers too, so a body that is already
    // there is kept. An address without a route arrives with an empty body and gets the JSON text.
    s.set_error_handler([](const Request&, Response& response) {
        if (response.body.empty())
            fail(response, response.status, QStringLiteral("no such page"));
    });
    // Keeps what was thrown out of the answer; the client gets a plain 500 in the usual shape.
    s.set_exception_handler([](const Request&, Response& response, std::exception_ptr) {
        fail(response, 500, QStringLiteral("the server failed on this request"));
    });
    const auto page = [](const char* name, const char* type) {
        // Only the pointers to the name and type are kept, so they must be string literals or live
        // as long as the server.
        return [name, type](const Request&, Response& response) {
            // no-cache lets a browser keep a copy but makes it ask again before using it, so a
            // page from an earlier run is not shown unchecked.
            response.set_header("Cache-Control", "no-cache");
            // The page runs its own script and style and nothing else, and no other site may frame it.
            response.set_header("Content-Security-Policy",
                                "default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'");
            response.set_header("X-Content-Type-Options", "nosniff");
            response.set_content(resource(QLatin1String(name)).toStdString(), type);
        };
    };
    s.Get("/", page("index.html", "text/html; charset=utf-8"));
    s.Get("/page.css", page("page.css", "text/css; charset=utf-8"));
    s.Get("/page.js", page("page.js", "text/javascript; charset=utf-8"));

    s.Get("/api/faults", [](const Request&, Response& response) {
        reply(response, 200, QJsonDocument(QJsonArray::fromStringList(PrinterStatus::names())));
    });
    s.Get("/api/printers", [this](const Request&, Response& response) {
        // Each state is copied under its own printer's lock; the list as a whole is not one moment
        // in time.
        QJsonArray all;
        for (WebPrinter* p : printers_)
            all.append(p->state());
        reply(response, 200, QJsonDocument(all));
    });
    // The routes of one printer: its name first, then what is asked of it.
    const auto of = [this](auto handle) {
        // The lookup is done here once, so the handlers below get a printer that exists. The
        // handler is copied into the lambda because the argument itself is gone once the route is
        // registered.
        return [this, handle](const Request& request, Response& response) {
            WebPrinter* p = printer(request.matches[1]);
            if (!p) {
                fail(response, 404, QStringLiteral("no printer named %1").arg(text(request.matches[1])));
                return;
            }
            handle(*p, request, response);
        };
    };
    // The name takes everything but a slash, so this route does not swallow the longer addresses
    // below it.
    s.Get(R"(/api/printers/([^/]+))", of([](WebPrinter& p, const Request&, Response& response) {
              reply(response, 200, QJsonDocument(p.state()));
          }));
    s.Get(R"(/api/printers/([^/]+)/receipts)",
          of([this](WebPrinter& p, const Request& request, Response& response) {
              receipts(p, request, response);
          }));
    // At most nine digits keeps the number within an int for std::stoi: 999999999 is below
    // 2147483647. The list of kinds is closed, which matters because the kind becomes part of a
    // file name.
    s.Get(R"(/api/printers/([^/]+)/receipts/(\d{1,9})\.(png|pdf|log|bin|diff\.png))",
          of([this](WebPrinter& p, const Request& request, Response& response) {
              file(p, std::stoi(request.matches[2]), request.matches[3], response);
          }));
    s.Get(R"(/api/printers/([^/]+)/receipts\.pdf)", of([](WebPrinter& p, const Request&, Response& response) {
              QStringList pictures;
              // Takes at most MaxPdfReceipts entries and walks them backwards, so the PDF holds
              // them in the reverse of the index's order.
              const auto page = p.index().before(0, MaxPdfReceipts);
              for (auto it = page.rbegin(); it != page.rend(); ++it)
                  pictures << p.index().filePath(it->number, QStringLiteral(".png"));
              const QByteArray pdf = ReceiptPdf::render(pictures, p.name(), p.dotsPerMm());
              // An empty result stands for a printer with nothing to show and becomes a 404
              // instead of an empty download.
              if (pdf.isEmpty()) {
                  fail(response, 404, QStringLiteral("%1 has printed no receipt").arg(p.name()));
                  return;
              }
              response.set_header(
                  "Content-Disposition",
                  QStringLiteral("attachment; filename=\"%1.pdf\"").arg(p.name()).toStdString());
              response.set_content(pdf.toStdString(), "application/pdf");
          }));
    s.Get(R"(/api/printers/([^/]+)/paper\.png)",
          of([this](WebPrinter& p, const Request&, Response& response) {
              // The paper changes while the printer works, so the picture is made on the printer's
              // thread; an empty optional means no answer came in time.
              const auto png = onThreadOf<QByteArray>(&p, stopping_, [&p] { return p.paperInProgress(); });
              if (!png) {
                  fail(response, 503, QStringLiteral("the printer did not answer in time"));
                  return;
              }
              // The picture changes with every printed line, so no copy of it may be kept.
              response.set_header("Cache-Control", "no-store");
              response.set_content(png->toStdString(), "image/png");
          }));

    // Expects an object such as {"set": [...], "clear": [...]} with either key optional. The shape
    // is checked here on the server's thread, the words themselves by changeFaults on the
    // printer's.
    s.Post(R"(/api/printers/([^/]+)/faults)",
           of([this](WebPrinter& p, const Request& request, Response& response) {
               if (!admitChange(request, response))
                   return;
               QJsonParseError parsed;
               const QJsonDocument body =
                   QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &parsed);
               // False both for text that does not parse and for valid JSON of another kind, such
               // as an array; the parse error tells the two apart.
               if (!body.isObject()) {
                   fail(response, 400,
                        parsed.error != QJsonParseError::NoError
                            ? QStringLiteral("the body is not JSON: %1").arg(parsed.errorString())
                            : QStringLiteral("the body is not a JSON object"));
                   return;
               }
               QStringList lists[2];
               const char* keys[2] = {"set", "clear"};
               for (int i = 0; i < 2; ++i) {
                   const QJsonValue value = body.object().value(QLatin1String(keys[i]));
                   // A missing key is fine, while a null value is present and is refused below as
                   // not being a list.
                   if (value.isUndefined())
                       continue;
                   const QJsonArray words = value.toArray();
                   for (const QJsonValue& word : words)
                       lists[i] << word.toString();
                   // A value that is not a string turns into an empty one, so {"set": [1]} is
                   // caught by the search for an empty word. A value that is no list turns into an
                   // empty array, hence the separate test for that.
                   if (!value.isArray() || lists[i].size() != words.size() || lists[i].contains(QString())) {
                       fail(response, 400, QStringLiteral("\"%1\" is a list of fault words").arg(keys[i]));
                       return;
                   }
               }
               // Reached by {} and by two empty lists: a request that would change nothing is
               // treated as a mistake.
               if (lists[0].isEmpty() && lists[1].isEmpty()) {
                   fail(response, 400, QStringLiteral("the body names no fault to set or clear"));
                   return;
               }
               const auto error = onThreadOf<QString>(&p, stopping_, [&p, &lists] {
                   QString why;
                   return p.changeFaults(lists[0], lists[1], &why) ? QString() : why;
               });
               // Three outcomes share one value: nothing means the printer did not answer, an
               // empty string means the faults were changed, and any other text is the reason for
               // refusing.
               if (!error)
                   fail(response, 503, QStringLiteral("the printer did not answer in time"));
               else if (!error->isEmpty())
                   fail(response, 400, *error);
               else
                   reply(response, 200, QJsonDocument(p.state()));
           }));
    s.Post(R"(/api/printers/([^/]+)/feed)",
           of([this](WebPrinter& p, const Request& request, Response& response) {
               if (!admitChange(request, response))
                   return;
               // The result is always true; what is tested is whether there is one at all. A 503
               // says only that no answer came in time, and a feed already queued may still run.
               if (!onThreadOf<bool>(&p, stopping_, [&p] {
                       p.feed();
                       return true;
                   }))
                   fail(response, 503, QStringLiteral("the printer did not answer in time"));
               else
                   reply(response, 200, QJsonDocument(p.state()));
           }));
    s.Post(R"(/api/printers/([^/]+)/jobs)",
           of([this](WebPrinter& p, const Request& request, Response& response) {
               if (!admitChange(request, response))
                   return;
               // The body is taken as raw bytes, zero bytes included, since printer commands are
               // not text.
               const QByteArray job = QByteArray::fromStdString(request.body);
               if (job.isEmpty()) {
                   fail(response, 400, QStringLiteral("the job is empty"));
                   return;
               }
               // The job is captured by value, so the queued call has its own hold on the bytes.
               const auto made =
                   onThreadOf<std::vector<int>>(&p, stopping_, [&p, job] { return p.printJob(job); });
               if (!made) {
                   fail(response, 503, QStringLiteral("the printer did not answer in time"));
                   return;
               }
               QJsonArray receipts;
               // The receipts are described on this thread from the index, and their logs are read
               // back from the folder. A number the index does not find is left out.
               for (int number : *made)
                   if (const auto entry = p.index().find(number))
                       receipts.append(p.receiptJson(*entry));
               // A job that completed no receipt answers 200 with an empty array.
               reply(response, 200, QJsonDocument(receipts));
           }));
    s.Get("/api/events", [this](const Request& request, Response& response) { events(request, response); });
}

// Lists receipts in one of two ways: those after a number, optionally waiting for new ones, or a
// page of those before a number. When both are given, `after` wins.
void WebServer::receipts(WebPrinter& p, const Request& request, Response& response)
{
    // A request cannot give -1, because negative numbers are refused, so here it means that the
    // parameter is absent.
    const auto after = number(request, "after", -1, std::numeric_limits<int>::max());
    const auto before = number(request, "before", 0, std::numeric_limits<int>::max());
    // A client following new receipts gets the largest page by default, so that it catches up in
    // few requests; one that browses gets the smaller page.
    const auto limit = number(request, "limit", request.has_param("after") ? MaxPage : DefaultPage, MaxPage);
    const auto wait = number(request, "wait", 0, MaxWaitSeconds);
    if (!after || !before || !limit || !wait) {
        fail(response, 400,
             QStringLiteral(
                 "after, before and limit are whole numbers (limit up to %1), wait up to %2 seconds")
                 .arg(MaxPage)
                 .arg(MaxWaitSeconds));
        return;
    }
    std::vector<ReceiptIndex::Entry> page;
    if (*after >= 0) {
        // Waiting holds a thread: beyond MaxWaiting callers the answer is what there is now.
        if (*wait > 0 && ++waiting_ <= MaxWaiting)
            (void)p.index().waitAfter(*after, std::chrono::seconds(*wait), stopping_);
        // Undoes the increment for every caller that asked to wait, also one turned away: with
        // MaxWaiting callers waiting, the next raises the count to one more, skips the wait and
        // lowers it again here.
        if (*wait > 0)
            --waiting_;
        // Read after the wait however it ended, so a timeout gives an empty list and not an error.
        page = p.index().after(*after, *limit);
    } else {
        page = p.index().before(*before, *limit);
    }
    QJsonArray list;
    for (const ReceiptIndex::Entry& entry : page)
        list.append(p.receiptJson(entry));
    reply(response, 200, QJsonDocument(list));
}

// Sends one file of a receipt. The kind comes from the route's closed list, and the number must be
// in the index before a path is built from it.
void WebServer::file(WebPrinter& p, int number, const std::string& kind, Response& response)
{
    const auto entry = p.index().find(number);
    if (!entry) {
        fail(response, 404, QStringLiteral("%1 has no receipt %2").arg(p.name()).arg(number));
        return;
    }
    // The name a browser offers when saving, for example bar-receipt-3.png. "inline" lets it show
    // the file first.
    const QString name = QStringLiteral("%1-receipt-%2.%3").arg(p.name()).arg(number).arg(text(kind));
    response.set_header("Content-Disposition",
                        QStringLiteral("inline; filename=\"%1\"").arg(name).toStdString());
    // No PDF is kept in the folder: it is made from the receipt's picture on each request.
    if (kind == "pdf") {
        const QByteArray pdf =
            ReceiptPdf::render({p.index().filePath(number, QStringLiteral(".png"))}, name, p.dotsPerMm());
        if (pdf.isEmpty()) {
            fail(response, 404, QStringLiteral("the picture of receipt %1 cannot be read").arg(number));
            return;
        }
        response.set_content(pdf.toStdString(), "application/pdf");
        return;
    }
    // The kind is the whole ending, so "diff.png" leads to the file ending in .diff.png.
    QFile f(p.index().filePath(number, QLatin1Char('.') + text(kind)));
    // An indexed receipt may lack a file, such as the difference picture when nothing was
    // compared, and that is a 404 too.
    if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly)) {
        fail(response, 404, QStringLiteral("receipt %1 has no %2").arg(number).arg(text(kind)));
        return;
    }
    // The kinds left over are png and diff.png, both pictures, as pdf was answered above.
    const char* type = kind == "log"   ? "text/plain; charset=utf-8"
                       : kind == "bin" ? "application/octet-stream"
                                       : "image/png";
    // Keeps a browser from guessing another type for raw printer bytes or log text.
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(f.readAll().toStdString(), type);
}

// Opens a stream of server-sent events that occupies one thread of the pool until the reader goes
// or the server stops.
void WebServer::events(const Request& request, Response& response)
{
    std::optional<quint64> last;
    // A browser that reconnects sends the header by itself. The `last` parameter serves a first
    // connection, where a page's script cannot set headers on an EventSource.
    const std::string header = request.has_header("Last-Event-ID") ? request.get_header_value("Last-Event-ID")
                                                                   : request.get_param_value("last");
    if (!header.empty()) {
        bool ok = false;
        const quint64 id = text(header).toULongLong(&ok);
        // An id that is not a number is ignored and the stream opens as if none had been given.
        if (ok)
            last = id;
    }
    std::shared_ptr<EventHub::Stream> stream = events_.open(last);
    if (!stream) {
        fail(response, 503, QStringLiteral("too many event streams are open"));
        return;
    }
    response.set_header("Cache-Control", "no-store");
    // The library calls this lambda again and again for more data, so `first` keeps its value
    // between calls. The shared pointer keeps the stream alive for as long as the library holds
    // the lambda.
    response.set_chunked_content_provider("text/event-stream", [this, stream, first = true](
                                                                   size_t, httplib::DataSink& sink) mutable {
        std::string out;
        // How soon a browser reconnects, and the id it reconnects with until it has had an event: a stream
        // cut before its first event misses nothing either.
        if (first)
            out = "retry: 1000\nid: " + std::to_string(stream->startId()) + "\n\n";
        std::vector<EventHub::Event> taken;
        // The first write goes out at once, with what a reconnect replays; later ones wait for events,
        // or send a comment now and then, which finds a reader that has gone.
        const bool open = stream->wait(first ? std::chrono::seconds(0) : std::chrono::seconds(15), &taken);
        // An event is its id, type and data on a line each, ended by an empty line. The id is what
        // the browser sends back when it reconnects.
        for (const EventHub::Event& event : taken) {
            out += "id: " + std::to_string(event.id) + "\nevent: " + event.type.toStdString() +
                   "\ndata: " + event.data.toStdString() + "\n\n";
        }
        first = false;
        // A line starting with a colon is a comment that browsers skip, so it tests the connection
        // without causing an event.
        if (out.empty())
            out = ": keep-alive\n\n";
        if (!sink.write(out.data(), out.size()))
            return false;
        // Checked after the write, so the events taken in the last round still reach the reader
        // before the stream ends.
        if (!open || stopping_) {
            // Ends the chunked body properly, so the client sees a finished response and not a
            // broken connection.
            sink.done();
            return true;
        }
        return true;
    });
}

} // namespace qv::printer
