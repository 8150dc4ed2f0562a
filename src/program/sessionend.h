#pragma once

// Qt
#include <QObject>

namespace qv
{

class FrmSerial;
class TerminationSignal;

// Ends the program the way closing the window does when it is asked to stop from outside: SIGTERM (the
// session logs out), SIGHUP (its terminal goes away) and SIGINT (Ctrl+C) close the window through its unload
// handling, which may still offer to save changed settings, and then end every event loop, a message box's
// included. A further signal while that handling runs ends the event loops at once. One instance at a time;
// its destructor restores the default handlers.
class SessionEnd : public QObject
{
    Q_OBJECT
public:
    explicit SessionEnd(FrmSerial& window, QObject* parent = nullptr);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // False when the handlers could not be installed (the program then simply dies on those signals).
    [[nodiscard]] bool installed() const;

private:
    void signalled();

    FrmSerial& window_;
    TerminationSignal* termination_ = nullptr;
};

} // namespace qv
