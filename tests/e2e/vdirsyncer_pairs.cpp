/*
 * Sets up vdirsyncer with two pairs that share one CardDAV storage, then runs it as a child
 * process. The constructor makes the folders, writes the configuration and runs discover once, so
 * an object that exists has a discovered configuration, and later syncs pass the same file to the
 * program through run(). A card put in one folder reaches the other only by way of the server,
 * which is why the order of the two syncs matters. A failed discover or mustSync throws with the
 * program's output, while sync() hands the result back for the caller to judge.
 */
#include "vdirsyncer_pairs.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace e2e {
namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string withSlash(const std::string& path) {
    return path.ends_with('/') ? path : path + "/";
}

// A run without a status is one that was killed at its timeout, so the status is asked for its
// text only when there is one.
std::string describe(const std::string& what, const proc::Run& run) {
    return what + " ended " +
           (run.status ? run.status->describe() : std::string("killed at its timeout")) +
           "\nout: " + run.out + "\nerr: " + run.err;
}

}  // namespace

bool vdirsyncerInstalled() {
    return !proc::findInPath("vdirsyncer").empty();
}

// config_ is built from setup_.folder, so setup_ must stay declared before it in the class:
// members are initialised in the order of their declaration.
Vdirsyncer::Vdirsyncer(VdirsyncerSetup setup)
    : setup_(std::move(setup)), config_(setup_.folder + "/config") {
    std::filesystem::create_directories(setup_.folder);
    std::filesystem::create_directories(setup_.bookFolder);
    std::filesystem::create_directories(setup_.phoneFolder);
    if (setup_.asOtherUser) {
        // Its status too, which an earlier run as this user may have made.
        std::filesystem::create_directories(setup_.folder + "/status");
        // The iterator does not go into subfolders, so the status folder is listed beside its
        // parent to have its own entries opened too.
        for (const std::string& folder : {setup_.folder, setup_.folder + "/status"}) {
            std::filesystem::permissions(folder, std::filesystem::perms::all);
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
            }
        }
    }
    // collections = null: each folder is the collection itself and the URL is the address
    // book, so discover finds nothing to create and asks nothing.
    std::string pairs;
    for (const auto& [pair, storage] :
         {std::pair{"book", "book_folder"}, std::pair{"phone", "phone_folder"}}) {
        pairs += std::string("[pair ") + pair + "]\n" + "a = " + quoted(storage) + "\n" +
                 "b = \"server\"\n" + "collections = null\n";
        // The value goes in without quoted(), because it is already written in the configuration's
        // syntax: quoting a list would turn it into one string.
        if (!setup_.conflictResolution.empty()) {
            pairs += "conflict_resolution = " + setup_.conflictResolution + "\n";
        }
        pairs += "\n";
    }
    std::ofstream out(config_, std::ios::binary | std::ios::trunc);
    out << "[general]\n"
        << "status_path = " << quoted(withSlash(setup_.folder + "/status")) << "\n\n"
        << pairs << "[storage book_folder]\n"
        << "type = \"filesystem\"\n"
        << "path = " << quoted(withSlash(setup_.bookFolder)) << "\n"
        << "fileext = \".vcf\"\n\n"
        << "[storage phone_folder]\n"
        << "type = \"filesystem\"\n"
        << "path = " << quoted(withSlash(setup_.phoneFolder)) << "\n"
        << "fileext = \".vcf\"\n\n"
        << "[storage server]\n"
        << "type = \"carddav\"\n"
        << "url = " << quoted(setup_.serverUrl) << "\n"
        << "username = \"tester\"\n"
        << "password = \"unused\"\n";
    // Flushed and checked before discover starts, so that a failed write is reported as one and
    // the program finds the whole file.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + config_);
    }
    out.close();
    const proc::Run discovered = run({"discover"}, 60s);
    if (!discovered.status || !discovered.status->isExit(0)) {
        throw std::runtime_error(describe("vdirsyncer discover", discovered));
    }
}

proc::Run Vdirsyncer::run(const std::vector<std::string>& arguments,
                          std::chrono::milliseconds timeout) const {
    proc::Launch launch;
    // The other user is given a copy of the program, which needs its whole path.
    launch.asOtherUser = setup_.asOtherUser;
    launch.argv = {proc::findInPath("vdirsyncer"), "--config", config_};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    // Its messages in one language whatever the machine's, and no colours.
    launch.extraEnvironment = {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "NO_COLOR=1"};
    return proc::runToEnd(launch, "", timeout);
}

proc::Run Vdirsyncer::sync(const std::string& pair, std::chrono::milliseconds timeout) const {
    return run({"sync", pair}, timeout);
}

void Vdirsyncer::mustSync(const std::string& pair) const {
    const proc::Run synced = sync(pair);
    if (!synced.status || !synced.status->isExit(0)) {
        throw std::runtime_error(describe("vdirsyncer sync " + pair, synced));
    }
}

// In the other order the book's folder would be synced before the phone's cards had reached the
// server, and would get them only at the next call.
void Vdirsyncer::phoneToBook() const {
    mustSync("phone");
    mustSync("book");
}

}  // namespace e2e
