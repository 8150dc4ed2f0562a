// The decoder and the printer on arbitrary bytes, as each printer model, ESC/POS and Star: they must not
// crash, the decoder must account for every byte, both must do the same whether the bytes come in one piece
// or in chunks (the chunk sizes are taken from the input), and every receipt is as wide as the model's paper.
// The real-time scanner must find exactly the requests a plain search finds.

// printer
#include "printer/commands/commanddecoder.h"
#include "printer/commands/realtimescanner.h"
#include "printer/paper/printermodel.h"
#include "printer/paper/receiptprinter.h"

// Qt
#include <QGuiApplication>

// std
#include <cstdint>
#include <cstdlib>
#include <vector>

using qv::printer::CommandDecoder;
using qv::printer::EscPosCommand;
using qv::printer::PrinterModel;
using qv::printer::PrinterStatus;
using qv::printer::RealTimeScanner;
using qv::printer::ReceiptPrinter;

namespace
{

qint64 accounted(const std::vector<EscPosCommand>& commands)
{
    qint64 total = 0;
    for (const auto& c : commands) {
        total += c.raw.size() + c.skipped;
        (void)c.describe();
    }
    return total;
}

void append(std::vector<EscPosCommand>& to, std::vector<EscPosCommand> from)
{
    for (auto& c : from)
        to.push_back(std::move(c));
}

// The pieces the stream is cut into, by the pattern byte.
std::vector<QByteArrayView> chunks(const QByteArray& stream, unsigned pattern)
{
    std::vector<QByteArrayView> out;
    qsizetype at = 0;
    unsigned step = 0;
    while (at < stream.size()) {
        const qsizetype length =
            std::min<qsizetype>(1 + ((pattern >> (step % 8)) ^ step) % 7, stream.size() - at);
        out.push_back(QByteArrayView(stream).sliced(at, length));
        at += length;
        ++step;
    }
    return out;
}

// The real-time requests by a plain search: at each position, a whole request or not.
std::vector<QByteArray> searchRequests(const QByteArray& s)
{
    static const QByteArray clear("\x10\x14\x08\x01\x03\x14\x01\x06\x02\x08", 10);
    std::vector<QByteArray> found;
    for (qsizetype i = 0; i < s.size();) {
        const auto b = [&](qsizetype k) { return static_cast<unsigned char>(s.at(i + k)); };
        if (b(0) == 0x10 && i + 2 < s.size() &&
            ((b(1) == 0x04 && b(2) >= 1 && b(2) <= 4) || (b(1) == 0x05 && b(2) <= 2))) {
            found.push_back(s.mid(i, 3));
            i += 3;
        } else if (s.mid(i, clear.size()) == clear) {
            found.push_back(clear);
            i += clear.size();
        } else {
            ++i;
        }
    }
    return found;
}

struct Printed {
    QByteArray answers;
    QStringList log;
    int receipts = 0;
};

Printed print(const std::vector<QByteArrayView>& pieces, unsigned faults, const PrinterModel& model)
{
    ReceiptPrinter printer;
    printer.setModel(model);
    Printed p;
    for (int i = 0; i < PrinterStatus::FaultCount; ++i)
        if (faults & (1U << i))
            p.answers += printer.setFault(static_cast<PrinterStatus::Fault>(i), true);
    for (QByteArrayView piece : pieces)
        p.answers += printer.receive(piece);
    // The faults clear at the end: what was held is printed.
    for (int i = 0; i < PrinterStatus::FaultCount; ++i)
        p.answers += printer.setFault(static_cast<PrinterStatus::Fault>(i), false);
    printer.finish();
    for (const auto& r : printer.takeReceipts()) {
        p.log += r.log;
        ++p.receipts;
        // A receipt with nothing printed on it has no paper (its log goes to the printer's own log).
        if (!r.paper.isNull() && r.paper.width() != model.paperDots)
            std::abort();
    }
    p.log += printer.currentLog();
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The paper is drawn with fonts: an application object without a display.
    static int argc = 1;
    static char name[] = "fuzz_escpos";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    if (size < 2)
        return 0;
    // The first byte chooses the chunk sizes, the second the faults and the model; the rest is the stream.
    const unsigned pattern = data[0];
    const unsigned faults = data[1] & 0x3F;
    const auto models = PrinterModel::all();
    // Two bits of each byte: every model, the Star ones too.
    const PrinterModel& model = models[((data[1] >> 6) | (data[0] >> 6) << 2) % models.size()];
    const QByteArray stream(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    CommandDecoder whole(CommandDecoder::CharacterMode::Korean, model.commandSet());
    std::vector<EscPosCommand> one = whole.feed(stream);
    append(one, whole.finish());

    CommandDecoder chunked(CommandDecoder::CharacterMode::Korean, model.commandSet());
    std::vector<EscPosCommand> many;
    const std::vector<QByteArrayView> pieces = chunks(stream, pattern);
    for (QByteArrayView piece : pieces)
        append(many, chunked.feed(piece));
    append(many, chunked.finish());

    // Announced data may be skipped without being present: the count covers at most the stream.
    if (!one.empty() && accounted(one) != stream.size() && one.back().kind != EscPosCommand::Kind::Truncated)
        std::abort();
    if (!(one == many))
        std::abort();
    if (!whole.idle() || !chunked.idle())
        std::abort();

    RealTimeScanner scanner;
    std::vector<QByteArray> requests;
    for (char c : stream)
        if (QByteArray r = scanner.push(c); !r.isEmpty())
            requests.push_back(r);
    if (requests != searchRequests(stream))
        std::abort();

    // Long streams only through the decoder: drawing is slow.
    if (stream.size() <= 4096) {
        const Printed a = print({QByteArrayView(stream)}, faults, model);
        const Printed b = print(pieces, faults, model);
        if (a.answers != b.answers || a.log != b.log || a.receipts != b.receipts)
            std::abort();
    }
    return 0;
}
