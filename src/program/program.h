#pragma once

// std
#include <memory>

namespace qv
{

class DataFiles;
class FrmSerial;
class LineSettings;
class PortLink;
class Receiver;
class Sender;

// The window with all its handlers wired: what the program runs and what integration tests drive.
class Program
{
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The load event, then the window is shown centred (unless show is false, or the load closed it).
    void start(bool show = true);

    [[nodiscard]] FrmSerial& window() { return *window_; }
    [[nodiscard]] PortLink& link() { return *link_; }
    [[nodiscard]] LineSettings& settings() { return *settings_; }
    [[nodiscard]] Sender& sender() { return *sender_; }
    [[nodiscard]] Receiver& receiver() { return *receiver_; }
    [[nodiscard]] DataFiles& files() { return *files_; }

private:
    void centre();

    std::unique_ptr<FrmSerial> window_;
    // Parented to the window, which deletes them.
    PortLink* link_ = nullptr;
    LineSettings* settings_ = nullptr;
    Sender* sender_ = nullptr;
    Receiver* receiver_ = nullptr;
    DataFiles* files_ = nullptr;
};

} // namespace qv
