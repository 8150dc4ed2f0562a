#pragma once

// The one table of numeric failure codes. Every failure of the platform layer (serial component, device
// file, text pane, files) carries one of these; the window's message for a failed transfer shows it.
// The numbers follow the classic runtime's numbering so that users who know it recognise them.
namespace qv::err
{

inline constexpr int Ok = 0;
inline constexpr int InvalidCall = 5;    // invalid procedure call or argument
inline constexpr int OutOfMemory = 7;    // more than the program can hold (a file too large to load)
inline constexpr int BadFileHandle = 52; // no file open / bad file handle
inline constexpr int FileNotFound = 53;  // the file or device does not exist (a missing serial device too)
inline constexpr int DeviceIo = 57;      // device I/O error (a write or read the device refused)
inline constexpr int DiskFull = 61;      // no space left on the device
inline constexpr int DeviceUnavailable =
    68; // the device did not answer in time / is gone (node without device)
inline constexpr int PermissionDenied = 70;      // not permitted
inline constexpr int PathFileAccess = 75;        // path/file access error (a directory, a bad name)
inline constexpr int PathNotFound = 76;          // a folder on the way does not exist
inline constexpr int InvalidPropertyValue = 380; // a property value out of range
inline constexpr int InvalidPortNumber = 8002;   // CommPort other than 1 or 2
inline constexpr int PortAlreadyOpen = 8005;     // property that cannot change while open / open twice
inline constexpr int PortBusy = 8010;         // the device is locked or held exclusively by another program
inline constexpr int PortNotOpen = 8012;      // operation needs an open port
inline constexpr int BadSettings = 8015;      // the line settings were refused by the device
inline constexpr int ReadFailed = 8020;       // reading the device failed (unplugged, other end closed)
inline constexpr int WriteFailed = 8021;      // writing the device failed
inline constexpr int WriteTimeout = 8022;     // the line did not take the bytes within the bounded wait
inline constexpr int RtfFormat = 32002;       // a rich text file that cannot be read
inline constexpr int UnsupportedKind = 32003; // a file kind the pane cannot load or save

// The code for a failed system call on a file or device (an errno value); `otherwise` for the rest.
[[nodiscard]] int fromErrno(int error, int otherwise);

} // namespace qv::err
