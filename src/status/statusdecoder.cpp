/*
 * Turns the bytes a receipt printer sends about itself into PrinterState facts, and builds or
 * recognises the requests that ask for them. decode() is the way in: a Star block goes to its own
 * length check, and any other answer must have exactly length() bytes before one of them is read.
 * Fixed bits are tested before any fact is set, so a wrong answer gives nullopt and no half-filled
 * state. Nothing is kept between calls; a caller who wants the facts of several answers joins them
 * with PrinterState::merge().
 */
#include "status/statusdecoder.h"

namespace qv::status
{
namespace
{

using Fact = PrinterState::Fact;
using Answer = StatusDecoder::Answer;

constexpr char DLE = 0x10;
constexpr char EOT = 0x04;
constexpr char GS = 0x1D;

bool bit(unsigned byte, int n)
{
    return (byte >> n) & 1U;
}

// Takes the lower bit of a pair: n = 5 covers bits 5 and 6, so 0x32, with only bit 5 of them set,
// already counts.
bool eitherBit(unsigned byte, int n)
{
    return bit(byte, n) || bit(byte, n + 1);
}

// Fixed bits of a DLE EOT answer: 1 and 4 set, 7 clear.
bool realTimeFixed(unsigned byte)
{
    // The mask keeps bits 1, 4 and 7: 0x1A passes, 0x10 fails for bit 1 and 0x92 for bit 7.
    return (byte & 0x92U) == 0x12U;
}

// Fixed bits of a GS r answer and of the last three bytes of automatic status back: 4 and 7 clear.
bool clearFixed(unsigned byte)
{
    return (byte & 0x90U) == 0;
}

// Sets both facts whatever the bits say, so paper that is present is known to be so, not merely
// unreported.
void readPaper(PrinterState& state, unsigned byte, int nearEndBit, int endBit)
{
    state.setFact(Fact::PaperNearEnd, eitherBit(byte, nearEndBit));
    state.setFact(Fact::PaperEnd, eitherBit(byte, endBit));
}

// DLE EOT 3 and the second automatic byte share these positions. Fact::Error stays unset here; a
// caller of this helper learns only the causes.
void readErrors(PrinterState& state, unsigned byte)
{
    state.setFact(Fact::MechanicalError, bit(byte, 2));
    state.setFact(Fact::CutterError, bit(byte, 3));
    state.setFact(Fact::UnrecoverableError, bit(byte, 5));
    state.setFact(Fact::AutoRecoverableError, bit(byte, 6));
}

std::optional<PrinterState> decodeByte(Answer answer, unsigned b)
{
    PrinterState state;
    switch (answer) {
    case Answer::Printer:
        if (!realTimeFixed(b))
            return std::nullopt;
        state.setFact(Fact::DrawerOpen, bit(b, 2));
        state.setFact(Fact::Offline, bit(b, 3));
        return state;
    case Answer::OfflineCause:
        if (!realTimeFixed(b))
            return std::nullopt;
        state.setFact(Fact::CoverOpen, bit(b, 2));
        state.setFact(Fact::FeedButton, bit(b, 3));
        state.setFact(Fact::PaperEndStop, bit(b, 5));
        state.setFact(Fact::Error, bit(b, 6));
        return state;
    case Answer::ErrorCause:
        if (!realTimeFixed(b))
            return std::nullopt;
        readErrors(state, b);
        return state;
    case Answer::PaperRoll:
        if (!realTimeFixed(b))
            return std::nullopt;
        readPaper(state, b, 2, 5);
        return state;
    case Answer::PaperSensor:
        if (!clearFixed(b))
            return std::nullopt;
        readPaper(state, b, 0, 2);
        return state;
    case Answer::Drawer:
        if (!clearFixed(b))
            return std::nullopt;
        state.setFact(Fact::DrawerOpen, bit(b, 0));
        return state;
    // Named instead of a default, so that a compiler can warn when a new Answer has no case here.
    case Answer::Automatic:
    case Answer::Star:
        break;
    }
    return std::nullopt;
}

std::optional<PrinterState> decodeAutomatic(QByteArrayView bytes)
{
    const auto at = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    // The fourth byte gives no fact, but its fixed bits still count: 10 00 00 80 is refused. A
    // first byte of 0x12, an idle DLE EOT 1 answer, fails because bit 1 is set.
    if ((at(0) & 0x93U) != 0x10U || !clearFixed(at(1)) || !clearFixed(at(2)) || !clearFixed(at(3)))
        return std::nullopt;
    PrinterState state;
    state.setFact(Fact::DrawerOpen, bit(at(0), 2));
    state.setFact(Fact::Offline, bit(at(0), 3));
    state.setFact(Fact::CoverOpen, bit(at(0), 5));
    state.setFact(Fact::FeedButton, bit(at(0), 6));
    readErrors(state, at(1));
    readPaper(state, at(2), 0, 2);
    return state;
}

std::optional<PrinterState> decodeStar(QByteArrayView bytes)
{
    // Byte 5, the paper, is the last one read: a shorter block is no answer of this layout.
    if (bytes.size() < 6 || bytes.size() != StatusDecoder::starLength(bytes[0]))
        return std::nullopt;
    const auto at = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    PrinterState state;
    state.setFact(Fact::DrawerOpen, bit(at(2), 2));
    state.setFact(Fact::Offline, bit(at(2), 3));
    state.setFact(Fact::CoverOpen, bit(at(2), 5));
    state.setFact(Fact::CutterError, bit(at(3), 3));
    state.setFact(Fact::MechanicalError, bit(at(4), 5));
    // Any bit of the two bytes counts, also one that no fact names, so a cutter error sets this
    // fact as well as its own.
    state.setFact(Fact::Error, (at(3) | at(4)) != 0);
    state.setFact(Fact::PaperNearEnd, bit(at(5), 2));
    state.setFact(Fact::PaperEnd, bit(at(5), 3));
    return state;
}

} // namespace

int StatusDecoder::length(Answer answer)
{
    switch (answer) {
    case Answer::Automatic:
        return 4;
    case Answer::Star:
        return 9;
    default:
        return 1;
    }
}

int StatusDecoder::starLength(char first)
{
    const auto b = static_cast<unsigned>(static_cast<unsigned char>(first));
    // Bit 0 set and bit 4 clear keep out the first bytes of ESC/POS answers such as 0x12 and 0x10.
    if ((b & 0x91U) != 0x01U)
        return 0;
    // 0x23 gives 1 from bits 1-3 and 8 from bit 5, so 9; 0x0F gives 7.
    return int(((b >> 1) & 0x07U) + ((b >> 5) & 0x01U) * 8);
}

QByteArray StatusDecoder::request(Answer answer)
{
    switch (answer) {
    case Answer::Printer:
        return QByteArray("\x10\x04\x01", 3);
    case Answer::OfflineCause:
        return QByteArray("\x10\x04\x02", 3);
    case Answer::ErrorCause:
        return QByteArray("\x10\x04\x03", 3);
    case Answer::PaperRoll:
        return QByteArray("\x10\x04\x04", 3);
    case Answer::PaperSensor:
        return QByteArray("\x1D\x72\x01", 3);
    case Answer::Drawer:
        return QByteArray("\x1D\x72\x02", 3);
    case Answer::Star:
        return QByteArray("\x1B\x06\x01", 3);
    case Answer::Automatic:
        break;
    }
    return {};
}

std::optional<Answer> StatusDecoder::answerTo(QByteArrayView bytes)
{
    if (bytes.size() < 3)
        return std::nullopt;
    const char n = bytes[2];
    if (bytes[0] == DLE && bytes[1] == EOT && n >= 1 && n <= 4)
        return static_cast<Answer>(static_cast<int>(Answer::Printer) + n - 1);
    if (bytes[0] == GS && bytes[1] == 'r') {
        if (n == 1 || n == '1')
            return Answer::PaperSensor;
        if (n == 2 || n == '2')
            return Answer::Drawer;
    }
    return std::nullopt;
}

std::optional<PrinterState> StatusDecoder::decode(Answer answer, QByteArrayView bytes)
{
    // Must come before the length test, which would hold a Star block to nine bytes and refuse a
    // valid one of seven.
    if (answer == Answer::Star)
        return decodeStar(bytes);
    // No answer has length 0, so empty input ends here and bytes[0] below exists.
    if (bytes.size() != length(answer))
        return std::nullopt;
    if (answer == Answer::Automatic)
        return decodeAutomatic(bytes);
    return decodeByte(answer, static_cast<unsigned char>(bytes[0]));
}

QString StatusDecoder::describe(Answer answer, QByteArrayView bytes)
{
    const auto state = decode(answer, bytes);
    return state ? state->text() : QString::fromLatin1(NotAnAnswer);
}

} // namespace qv::status
