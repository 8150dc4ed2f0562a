/*
 * Steps through a send script and hands out bytes and quoted texts. next() keeps the first digit
 * of a pair in high_ and digits_ until a later pass brings its partner. readAll() drives a reader
 * of its own through next() until the outcome is no longer Continue, then notes a leftover digit.
 */
#include "script/scriptreader.h"

// std
#include <utility>

namespace qv
{

ScriptReader::ScriptReader(QString script) : script_(std::move(script)) {}

int ScriptReader::hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - 48;
    if (c >= u'A' && c <= u'F')
        return c - 55;
    if (c >= u'a' && c <= u'f')
        return c - 87;
    return -1;
}

ScriptReader::Pass ScriptReader::next()
{
    Pass pass;
    const qsizetype size = script_.size();
    if (position_ > size) {
        pass.outcome = Outcome::End;
        return pass;
    }
    const char16_t c = script_.at(position_ - 1).unicode();
    ++position_;
    if (c == u'"') {
        // The text runs up to the next double quote; gathering it needs no pass of its own.
        const qsizetype open = position_ - 1; // index of the first character of the text
        const qsizetype close = script_.indexOf(QLatin1Char('"'), open);
        if (close < 0) {
            position_ = size + 1;
            pass.outcome = Outcome::UnclosedQuote;
            return pass;
        }
        pass.piece = Piece::Text;
        pass.text = QStringView(script_).mid(open, close - open);
        // For "A"1 open is 1 and close is 2, so position_ becomes 4, the digit after the closing
        // quote.
        position_ = close + 2; // the closing quote is the character in hand
        return pass;
    }
    const int value = hexValue(c);
    // A skipped character leaves high_ and digits_ alone, so 1,B still gives 1B.
    if (value < 0)
        return pass;
    if (digits_ == 0) {
        high_ = 16 * value;
        digits_ = 1;
        return pass;
    }
    pass.piece = Piece::Byte;
    pass.byte = static_cast<quint8>(high_ + value);
    digits_ = 0;
    return pass;
}

ScriptReader::Reading ScriptReader::readAll(const QString& script)
{
    Reading reading;
    ScriptReader reader(script);
    for (;;) {
        const Pass pass = reader.next();
        if (pass.outcome != Outcome::Continue) {
            reading.outcome = pass.outcome;
            break;
        }
        // The text is copied because its view would dangle once the local reader is gone.
        if (pass.piece != Piece::None)
            reading.writes.push_back(
                Write{pass.piece, pass.byte, pass.text.toString(), reader.position() - 1});
        reading.progress.push_back(reader.position() - 1);
    }
    reading.droppedDigit = reader.digitWaiting();
    return reading;
}

} // namespace qv
