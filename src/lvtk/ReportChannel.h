#pragma once
// How the driver's reports travel. On Windows the driver sends WM_COPYDATA
// to the window handle it was given. On other systems the window listens on
// a local stream socket named after its handle, and a report is a record of
// three 32-bit little-endian numbers and a payload:
//
//   offset 0   code     (dwData on Windows)
//   offset 4   cbData   (the progress for code 6, else the size of the text)
//   offset 8   length   of the payload, at most kMaxReportPayload
//   offset 12  payload  `length` bytes, a Windows-1251 text
//
// A connection may carry any number of records, and several drivers may be
// connected at once. A record announcing a longer payload, or a connection
// that ends inside a record, is dropped with its connection; the others go
// on.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvik::lvtk {

inline constexpr std::size_t kReportHeaderSize = 12;
inline constexpr std::uint32_t kMaxReportPayload = 64 * 1024;

struct Report {
    std::uint32_t code = 0;
    std::uint32_t cbData = 0;
    std::vector<std::uint8_t> payload;
};

// One record in its line form.
std::vector<std::uint8_t> EncodeReport(std::uint32_t code, std::uint32_t cbData, const std::string& payload);

// Cuts the bytes of one connection into reports.
class ReportReader {
public:
    // Takes bytes in; they are cut into reports by Next.
    void Append(const std::uint8_t* data, std::size_t size);
    enum class Take {
        Report,      // `out` holds the next report
        Incomplete,  // no whole record is buffered
        Broken,      // a record announced a payload over the limit: the connection is to be dropped
    };
    Take Next(Report& out);
    // Appends every report completed by these bytes to `out`. False once a
    // record announces a payload over the limit: the connection is to be
    // dropped, and nothing more is taken from it.
    bool Feed(const std::uint8_t* data, std::size_t size, std::vector<Report>& out);
    // Bytes taken in and not yet cut into a report.
    std::size_t Pending() const { return buffer_.size() - start_; }
    // A whole record is buffered (or the connection is broken).
    bool HasRecord() const;

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;  // the first byte not yet cut
    bool broken_ = false;
};

// The folder of the report sockets: $XDG_RUNTIME_DIR, which belongs to the
// user alone; where that variable is unset, the folder orvik-<uid> in the
// temporary folder, made with mode 0700 when missing, and taken only when it
// is a real folder of this user that nobody else may enter. Empty when there
// is no such folder.
std::string ReportSocketFolder();
// The socket of the window with handle `handle`: orvik-<handle> in the
// report socket folder; empty when there is none.
std::string ReportSocketPath(std::uint64_t handle);

#ifndef _WIN32
// The window's end: a listening socket that only its own user can reach
// (mode 0600, and every peer's user checked). Non-blocking; the caller
// watches ListenFd() and the connection descriptors and calls Accept and
// Read when they are readable.
class ReportServer {
public:
    // Replaces a stale socket of this user at `path` (left by a run that
    // crashed: nobody answers a connection to it). Throws std::system_error
    // when the socket cannot be made, also when something else of that name
    // is in the way, and when a live socket is there (another window listens
    // on it; it is left alone).
    explicit ReportServer(std::string path);
    // Closes every connection and removes the socket (if it is still ours).
    ~ReportServer();
    ReportServer(const ReportServer&) = delete;
    ReportServer& operator=(const ReportServer&) = delete;

    const std::string& Path() const { return path_; }
    int ListenFd() const { return listen_; }
    // Takes every waiting connection; connections of other users are closed
    // at once. Returns the descriptors of the new connections.
    std::vector<int> Accept();
    // The last Accept stopped because the process or the system ran out of
    // descriptors (EMFILE, ENFILE): the waiting connections stay queued, and
    // the listening socket stays readable until there is room again.
    bool OutOfDescriptors() const { return outOfDescriptors_; }

    enum class ReadResult {
        Open,    // everything the connection had sent so far is taken
        More,    // `max` reports were taken and a whole record is still buffered
        Closed,  // the connection is gone (ended, failed, or dropped for an
                 // oversized record); its descriptor is closed
    };
    // Reads what connection `fd` has sent and appends at most `max` of its
    // complete reports to `out` (also when the connection ends with them).
    ReadResult Read(int fd, std::vector<Report>& out, std::size_t max);
    // Every report the connection has sent so far.
    bool Read(int fd, std::vector<Report>& out);
    std::size_t Connections() const { return readers_.size(); }
    // Connections refused because their peer was another user.
    std::size_t Refused() const { return refused_; }

private:
    void Drop(int fd);

    std::string path_;
    int listen_ = -1;
    std::uint64_t device_ = 0, inode_ = 0;  // of the socket file we made
    std::map<int, ReportReader> readers_;
    std::size_t refused_ = 0;
    bool outOfDescriptors_ = false;
};
#endif

// The driver's end: reports to the window with handle `handle`. A report
// that cannot be delivered (no window, or it went away) is lost, and Send
// says so; the driver's work goes on. Off Windows, reports go only to a
// listener of the driver's own user.
class ReportSender {
public:
    explicit ReportSender(std::uint64_t handle);
    ~ReportSender();
    ReportSender(const ReportSender&) = delete;
    ReportSender& operator=(const ReportSender&) = delete;

    bool Send(std::uint32_t code, std::uint32_t cbData, const std::string& text);
    bool Status(int status);
    bool Progress(int value);
    // A code 7 report: the number as text.
    bool Number(int number);

private:
    std::uint64_t handle_;
#ifndef _WIN32
    bool Connect();
    int fd_ = -1;
    bool tried_ = false;
#endif
};

}  // namespace orvik::lvtk
