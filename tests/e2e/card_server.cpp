/*
 * Runs a private Radicale process for a test and speaks to it over a plain loopback socket. The
 * constructor writes the configuration, starts the child with its output going to a log file,
 * polls that file until it shows both readiness and the port, and then sends the MKCOL that makes
 * the address book. The log is therefore the way the port is learnt as well as the text of failure
 * messages. One deadline spans the wait and the MKCOL. sendRequest() needs no CardServer object,
 * just a port, and opens a new connection per call.
 */
#include "card_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds POLL_STEP = 10ms;

// "tester:unused" in base64, for HTTP's basic authentication.
constexpr const char* BASIC_CREDENTIALS = "dGVzdGVyOnVudXNlZA==";

// An address book, as RFC 5689's extended MKCOL names it.
constexpr const char* ADDRESS_BOOK_BODY =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<mkcol xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\"><set><prop>"
    "<resourcetype><collection/><CR:addressbook/></resourcetype>"
    "<displayname>Book</displayname></prop></set></mkcol>\n";

// A file that cannot be opened gives an empty string, not an error.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing here brings a failed write to light; the stream's destructor would swallow it.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The port of Radicale's line "Listening on '[127.0.0.1]:PORT'", once the log holds it.
std::optional<int> listeningPort(const std::string& log) {
    const std::string mark = "Listening on '";
    const size_t at = log.find(mark);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const size_t end = log.find('\'', at + mark.size());
    const size_t colon = log.rfind(':', end);
    if (end == std::string::npos || colon == std::string::npos || colon < at) {
        return std::nullopt;
    }
    return std::stoi(log.substr(colon + 1, end - colon - 1));
}

// Owns one descriptor, closed on every way out of sendRequest(), exceptions included. Copying is
// deleted because two owners would close the same number twice.
class Socket {
  public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category(), "socket");
        }
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

bool radicaleInstalled() {
    return !proc::findInPath("radicale").empty();
}

// If this throws once the child is started, ~CardServer() does not run; just the members are
// destroyed, so the child is then left to the destructor of proc::Child.
CardServer::CardServer(const std::string& folder, std::chrono::milliseconds timeout)
    : folder_(folder) {
    std::filesystem::create_directories(folder_);
    const std::string config = folder_ + "/config";
    // No authentication: any login is taken as it is given, and owner_only lets it reach
    // its own collections alone, as a personal server is set up.
    writeWhole(config,
               "[server]\n"
               "hosts = 127.0.0.1:0\n"
               "[auth]\n"
               "type = none\n"
               "[rights]\n"
               "type = owner_only\n"
               "[storage]\n"
               "filesystem_folder = " +
                   folder_ + "/storage\n" +
                   "[logging]\n"
                   "level = info\n");
    // The log goes to a file, never a pipe, so that the server never waits for a reader.
    const std::string logPath = folder_ + "/log";
    // O_TRUNC matters when a folder is used again: the ready line and port of an earlier run would
    // otherwise satisfy the wait below.
    const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (logFd < 0) {
        throw std::system_error(errno, std::generic_category(), "open " + logPath);
    }
    proc::Launch launch;
    // --config alone: the machine's own /etc/radicale/config is not read.
    launch.argv = {"radicale", "--config", config};
    launch.in = proc::NULL_DEVICE;
    launch.out = logFd;
    launch.err = logFd;
    try {
        server_ = std::make_unique<proc::Child>(launch);
    } catch (...) {
        ::close(logFd);
        // logFd is a bare int that nothing closes by itself, so both this path and the normal one
        // close the parent's copy.
        throw;
    }
    ::close(logFd);

    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::string text = log();
        // Both the ready line and the port must be in the text; until then the loop goes on. The
        // log is read before the deadline is checked, so even a zero timeout gets one look.
        if (text.find("Radicale server ready") != std::string::npos) {
            if (auto port = listeningPort(text)) {
                port_ = *port;
                break;
            }
        }
        if (!server_->running()) {
            throw std::runtime_error("radicale ended before it was ready: " + text);
        }
        if (Clock::now() >= deadline) {
            throw std::runtime_error("radicale was not ready in time: " + text);
        }
        ::poll(nullptr, 0, static_cast<int>(POLL_STEP.count()));
    }
    const std::string path = std::string("/") + USER + "/book/";
    const int status =
        sendRequest(port_, "MKCOL", path, ADDRESS_BOOK_BODY, proc::remainingUntil(deadline));
    // MKCOL answers 201 when it creates a collection and fails on one that exists, so the folder
    // must not already hold the book.
    if (status != 201) {
        throw std::runtime_error("MKCOL " + path + " answered " + std::to_string(status) + ": " +
                                 log());
    }
}

CardServer::~CardServer() {
    // A server that has already ended gets no signal and no wait.
    if (server_ && server_->running()) {
        server_->kill(SIGTERM);
        server_->waitForExit(10s);
    }
}

// This path joins the configured filesystem_folder, Radicale's own collection-root and the path
// sent with MKCOL; changing one of them means changing this too.
std::string CardServer::bookStorage() const {
    return folder_ + "/storage/collection-root/" + USER + "/book";
}

std::string CardServer::bookUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + USER + "/book/";
}

std::string CardServer::log() const {
    return readWhole(folder_ + "/log");
}

int sendRequest(int port, const std::string& method, const std::string& path,
                const std::string& body, std::chrono::milliseconds timeout) {
    // Sending and reading share this one deadline, so a slow send leaves less time for the answer.
    const auto deadline = Clock::now() + timeout;
    Socket socket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::system_error(errno, std::generic_category(), "connect");
    }
    // Content-Length is sent even for an empty body, as 0, so the server knows where the request
    // ends.
    std::string request =
        method + " " + path + " HTTP/1.1\r\n" + "Host: 127.0.0.1:" + std::to_string(port) + "\r\n" +
        "Authorization: Basic " + BASIC_CREDENTIALS + "\r\n" + "Connection: close\r\n" +
        "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!body.empty()) {
        request += "Content-Type: application/xml; charset=utf-8\r\n";
    }
    request += "\r\n" + body;
    if (!proc::writeAll(socket.fd(), request, proc::remainingUntil(deadline))) {
        throw std::runtime_error(method + " " + path + ": the request could not be sent");
    }
    // The status line is all that is wanted: "HTTP/1.x NNN reason".
    std::string answer;
    while (answer.find("\r\n") == std::string::npos) {
        pollfd readable{socket.fd(), POLLIN, 0};
        const auto left = proc::remainingUntil(deadline);
        if (left.count() == 0 ||
            (::poll(&readable, 1, static_cast<int>(std::min(left, 100ms).count())) < 0 &&
             errno != EINTR)) {
            throw std::runtime_error(method + " " + path + ": no answer in time");
        }
        // After a timed-out slice or an interrupted poll, revents is still 0 and the loop checks
        // the deadline again. POLLHUP counts as readable because bytes may still be waiting when
        // the peer has closed.
        if ((readable.revents & (POLLIN | POLLHUP)) == 0) {
            continue;
        }
        char buffer[512];
        const ssize_t got = ::read(socket.fd(), buffer, sizeof buffer);
        // The end of the stream and a read error both leave the loop; the check below decides
        // whether what came is enough.
        if (got <= 0) {
            break;
        }
        answer.append(buffer, static_cast<size_t>(got));
    }
    const size_t space = answer.find(' ');
    if (answer.rfind("HTTP/", 0) != 0 || space == std::string::npos) {
        throw std::runtime_error(method + " " + path + ": not an HTTP answer: " + answer);
    }
    // In "HTTP/1.1 201 Created" the first space is at 8, so the three characters from 9 give 201.
    return std::stoi(answer.substr(space + 1, 3));
}

}  // namespace e2e
