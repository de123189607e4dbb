// vdirsyncer between a CardDAV address book and two folders of cards: the book's folder
// (the pair "book") and a second folder that plays the phone (the pair "phone"). Its
// configuration and its status are the test's own, written into a folder the test gives.
#pragma once

#include <chrono>
#include <string>

#include "child_process.h"

namespace e2e {

using namespace std::chrono_literals;

// Whether vdirsyncer's program is installed (Debian vdirsyncer).
bool vdirsyncerInstalled();

struct VdirsyncerSetup {
    std::string folder;       // its configuration and its status
    std::string bookFolder;   // the book's vdir
    std::string phoneFolder;  // the phone's vdir
    std::string serverUrl;    // the address book on the server, ending in a slash
    // vdirsyncer's conflict_resolution for both pairs, as TOML-like text (e.g.
    // `["command", "contactbook", "merge-cards"]`); empty: none, a conflict is an error.
    std::string conflictResolution;
    // vdirsyncer run as the other user (other_user.h), as the user of a book of that user
    // runs it: the folders given must let that user write, and its own are made so.
    bool asOtherUser = false;
};

class Vdirsyncer {
  public:
    // Writes the configuration (both folders made if missing) and runs `vdirsyncer
    // discover`, which must succeed; throws std::runtime_error with its output otherwise.
    explicit Vdirsyncer(VdirsyncerSetup setup);

    // `vdirsyncer sync PAIR` ("book" or "phone"), with no standard input: nothing it does
    // here asks a question.
    proc::Run sync(const std::string& pair, std::chrono::milliseconds timeout = 60s) const;
    // The same, throwing std::runtime_error with vdirsyncer's output when the run fails.
    void mustSync(const std::string& pair) const;
    // The phone's folder to the server, then the server to the book's.
    void phoneToBook() const;

    const VdirsyncerSetup& setup() const { return setup_; }

  private:
    proc::Run run(const std::vector<std::string>& arguments,
                  std::chrono::milliseconds timeout) const;

    VdirsyncerSetup setup_;
    std::string config_;
};

}  // namespace e2e
