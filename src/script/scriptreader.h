#pragma once

// Qt
#include <QString>
#include <QStringView>
#include <QtGlobal>

// std
#include <vector>

namespace qv
{

// Reads a send script: hex digit pairs outside double quotes are bytes, the text between two double quotes
// is one text piece, every other character is skipped. A character is one UTF-16 unit of the script.
//
// The reader is stepped one pass at a time, as the send walks the pane: every pass reads the character at
// the position and, when it is a double quote, the whole quoted text up to its closing quote. A pass hands
// out at most one piece. The send yields between passes and decides after each whether to go on.
class ScriptReader
{
public:
    enum class Outcome {
        Continue,     // a character was handled; position() - 1 is its position
        End,          // the script is used up
        UnclosedQuote // an opening quote has no closing quote; nothing of that text was handed out
    };
    enum class Piece { None, Byte, Text };

    struct Pass {
        Outcome outcome = Outcome::Continue;
        Piece piece = Piece::None;
        quint8 byte = 0;
        QStringView text; // the quoted text, a view into the script (valid while the reader lives)
    };

    explicit ScriptReader(QString script);

    // One pass of the walk.
    [[nodiscard]] Pass next();
    // 1-based position of the next character to read; after a pass, position() - 1 is the position of the
    // character just handled (after a quoted text, that of its closing quote).
    [[nodiscard]] qint64 position() const { return position_; }
    // True while the first digit of a pair waits for its partner (dropped if the script ends now).
    [[nodiscard]] bool digitWaiting() const { return digits_ == 1; }
    [[nodiscard]] const QString& script() const { return script_; }

    // Value of a hexadecimal digit by character code, or -1 for any other character.
    [[nodiscard]] static int hexValue(char16_t c);

    // The whole reading at once, for callers that need no walk.
    struct Write {
        Piece piece = Piece::None;
        quint8 byte = 0;
        QString text;
        qint64 position = 0; // position of the character that completed the piece
    };
    struct Reading {
        std::vector<Write> writes;
        std::vector<qint64> progress; // position - 1 after every pass that handled a character
        Outcome outcome = Outcome::End;
        bool droppedDigit = false;
    };
    [[nodiscard]] static Reading readAll(const QString& script);

private:
    QString script_;
    qint64 position_ = 1;
    int digits_ = 0;
    int high_ = 0;
};

} // namespace qv
