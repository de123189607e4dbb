// A CardDAV server of the test's own: Radicale on a free loopback port, its storage, its
// configuration and its log in a folder the test gives, one address book made on it, and
// the server stopped when the test ends.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "child_process.h"

namespace e2e {

using namespace std::chrono_literals;

// Whether Radicale's program is installed (Debian radicale).
bool radicaleInstalled();

class CardServer {
  public:
    // The login every request gives: the server takes any name and password, and lets a
    // user reach only the collections under its own name.
    static constexpr const char* USER = "tester";
    static constexpr const char* PASSWORD = "unused";

    // Starts Radicale with everything it keeps in `folder` (made if missing), bound to
    // 127.0.0.1 on a port the system chooses, and waits until it says it is ready; then
    // makes the address book `book` of USER with MKCOL. Throws std::runtime_error with the
    // server's log when it does not start or refuses the address book within the timeout.
    explicit CardServer(const std::string& folder, std::chrono::milliseconds timeout = 20s);
    // Stops the server (SIGTERM, then SIGKILL if it lingers).
    ~CardServer();
    CardServer(const CardServer&) = delete;
    CardServer& operator=(const CardServer&) = delete;

    int port() const { return port_; }
    // The address book's URL, ending in a slash.
    std::string bookUrl() const;
    // The folder where the server keeps the address book's cards, a file each: what the
    // server holds, read without asking it.
    std::string bookStorage() const;
    // What the server logged so far, for failure messages.
    std::string log() const;

  private:
    std::string folder_;
    std::unique_ptr<proc::Child> server_;
    int port_ = 0;
};

// Sends one HTTP/1.1 request to 127.0.0.1:port with USER's credentials and `body` (XML when
// not empty), and gives the status code of the answer; throws std::runtime_error when no
// answer comes within the timeout.
int sendRequest(int port, const std::string& method, const std::string& path,
                const std::string& body, std::chrono::milliseconds timeout = 10s);

}  // namespace e2e
