// Saves that fail: each must leave the old file byte for byte
// and no temporary in the directory, with "File could not be opened" on standard error and
// exit status 1.
//
// - A directory that cannot be written: a death test; as root (CI) the child first drops to
//   user nobody, since file modes do not stop root.
// - A full disk: a small tmpfs mounted in the test's directory (root only; skipped where
//   mount is not permitted).
// - write, fsync, rename, and the open and close of the temporary made to fail with libfiu's
//   fiu-run around the helper program store_probe (tests/store/probe), which loads the
//   file and adds a contact. Skipped when fiu-run is not installed.
#include <link.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "store/contacts_format.h"
#include "store/contacts_format_internal.h"
#include "store_test_support.h"
#include "test_support.h"

using store_test::listDirectory;
using store_test::printable;
using store_test::readBytes;
using store_test::writeBytes;

namespace {

// The old file: as the program writes it, so that a save would change it.
const std::string OLD_BYTES = "7|Ann|Lee|555\r\n3|Bob|Ray|666\r\n9|Cid|Roe|777\r\n";

class SaveFailureTest : public store_test::TempDirTest {
  protected:
    void expectOldFileAndNoTemporary(const std::vector<std::string>& otherNames = {}) {
        EXPECT_EQ(readBytes(FILE_NAME), OLD_BYTES) << printable(readBytes(FILE_NAME));
        std::vector<std::string> expected = otherNames;
        expected.push_back(FILE_NAME);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listDirectory(), expected);
    }
};

// ---------------------------------------------------------------------------------------
// A directory that cannot be written

enum class Change { Add, Update, Delete };

struct ChangeCase {
    const char* name;
    Change change;
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadOnlyDirectory : public SaveFailureTest,
                          public ::testing::WithParamInterface<ChangeCase> {};

void makeChange(Change change) {
    switch (change) {
        case Change::Add:
            addContact({424242, "Probe", "Tester", "5550000"});
            break;
        case Change::Update:
            updateContact({3, "Bea", "New", "000"});
            break;
        case Change::Delete:
            deleteContact(9);
            break;
    }
}

TEST_P(ReadOnlyDirectory, SaveEndsWithStatus1AndKeepsTheOldFile) {
    writeBytes(FILE_NAME, OLD_BYTES);
    // Written by nobody, neither in place nor replaced: its owner too may only read it.
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0444), 0);
    loadContacts();
    ASSERT_EQ(contacts.size(), 3u);
    // Root owns the directory; mode 0755 lets nobody in and not write. Without root the
    // owner's own write bit is taken away.
    ASSERT_EQ(::chmod(".", ::geteuid() == 0 ? 0755 : 0555), 0);
    const Change change = GetParam().change;
    EXPECT_EXIT(store_test::asUnprivileged([change] { makeChange(change); }),
                ::testing::ExitedWithCode(1), "File could not be opened");
    ASSERT_EQ(::chmod(".", 0700), 0);
    expectOldFileAndNoTemporary();
}

INSTANTIATE_TEST_SUITE_P(Changes, ReadOnlyDirectory,
                         ::testing::Values(ChangeCase{"Add", Change::Add},
                                           ChangeCase{"Update", Change::Update},
                                           ChangeCase{"Delete", Change::Delete}),
                         [](const ::testing::TestParamInfo<ChangeCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The message is "File could not be opened" and, on a line of its own, the file's absolute
// path and the system's reason: for a book the user may not write, for a directory where
// none can be made, and for a book the user may not read.
struct MessageCase {
    const char* name;
    bool fileExists;
    mode_t fileMode;
    bool save;  // the failure comes in a save after a good load, else in the load
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

class FailureMessage : public SaveFailureTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(FailureMessage, NamesTheFileAndTheReason) {
    const MessageCase& c = GetParam();
    if (c.fileExists) {
        writeBytes(FILE_NAME, OLD_BYTES);
        ASSERT_EQ(::chmod(FILE_NAME.c_str(), c.fileMode), 0);
    }
    if (c.save) {
        loadContacts();
    }
    // Root owns the directory; mode 0755 lets nobody in and not write. Without root the
    // owner's own write bit is taken away.
    ASSERT_EQ(::chmod(".", ::geteuid() == 0 ? 0755 : 0555), 0);
    const bool save = c.save;
    EXPECT_EXIT(store_test::asUnprivileged([save] { save ? saveContacts() : loadContacts(); }),
                ::testing::ExitedWithCode(1),
                "^File could not be opened\ncontactbook: " + directory() + "/" + FILE_NAME +
                    ": Permission denied\n$");
    ASSERT_EQ(::chmod(".", 0700), 0);
    if (c.fileExists) {
        ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0600), 0);
        expectOldFileAndNoTemporary();
    } else {
        EXPECT_EQ(listDirectory(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureMessage,
                         ::testing::Values(MessageCase{"BookNotWritable", true, 0444, true},
                                           MessageCase{"NoBookAndNoneCanBeMade", false, 0, false},
                                           MessageCase{"BookNotReadable", true, 0200, false}),
                         [](const ::testing::TestParamInfo<MessageCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// A directory that cannot be opened, for the fsync that makes a rename durable, while the
// file itself may be written: the file is written in place, and forced to disk itself.
TEST_F(SaveFailureTest, DirectoryThatCannotBeReadGetsTheFileWrittenInPlace) {
    writeBytes(FILE_NAME, OLD_BYTES);
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0666), 0);
    loadContacts();
    struct stat before {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &before), 0);
    ASSERT_EQ(::chmod(".", ::geteuid() == 0 ? 0733 : 0333), 0);
    EXPECT_EXIT(store_test::asUnprivileged([] {
                    addContact({424242, "Probe", "Tester", "5550000"});
                    std::exit(0);
                }),
                ::testing::ExitedWithCode(0), "");
    ASSERT_EQ(::chmod(".", 0700), 0);
    struct stat after {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not written in place";
    EXPECT_NE(readBytes(FILE_NAME).find("424242|Probe|Tester|5550000\r\n"), std::string::npos);
    EXPECT_EQ(store_test::listDirectory(), (std::vector<std::string>{FILE_NAME}));
}

// ---------------------------------------------------------------------------------------
// A full disk

TEST_F(SaveFailureTest, FullDiskEndsWithStatus1AndKeepsTheOldFile) {
    if (::geteuid() != 0) {
        SKIP_UNLESS_REQUIRED() << "a full disk needs a tmpfs mount, which needs root";
    }
    ASSERT_EQ(::mkdir("disk", 0755), 0);
    const std::string disk = directory() + "/disk";
    if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0) {
        SKIP_UNLESS_REQUIRED() << "mount of a tmpfs is not permitted here: "
                               << std::strerror(errno);
    }
    // Unmounted however the test ends, so that the directory can be removed.
    struct Unmount {
        std::string top;
        std::string mountPoint;
        ~Unmount() {
            if (::chdir(top.c_str()) != 0 || ::umount2(mountPoint.c_str(), MNT_DETACH) != 0) {
                ADD_FAILURE() << "could not unmount " << mountPoint << ": " << std::strerror(errno);
            }
        }
    } unmount{directory(), disk};
    ASSERT_EQ(::chdir(disk.c_str()), 0);
    writeBytes(FILE_NAME, OLD_BYTES);
    // Fill what is left of the disk.
    {
        const int fd = ::open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        int blocks = 0;
        while (::write(fd, block.data(), block.size()) > 0 && blocks < 1000) {
            ++blocks;
        }
        const int fullError = errno;
        ::close(fd);
        ASSERT_LT(blocks, 1000) << "the disk did not fill";
        ASSERT_EQ(fullError, ENOSPC);
    }
    const std::string fillerBytes = readBytes("filler");
    loadContacts();
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EXIT(addContact({424242, "Probe", "Tester", "5550000"}), ::testing::ExitedWithCode(1),
                "File could not be opened");
    expectOldFileAndNoTemporary({"filler"});
    EXPECT_EQ(readBytes("filler"), fillerBytes);
}

// ---------------------------------------------------------------------------------------
// Fault injection with fiu-run

#ifndef STORE_PROBE_PATH
#define STORE_PROBE_PATH ""
#endif

#if STORE_TESTS_WITH_ASAN
// The path of the shared ASan runtime this process runs with, or empty when it is linked
// in statically.
std::string asanRuntimePath() {
    std::string found;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.find("libasan.so") != std::string::npos) {
                *static_cast<std::string*>(data) = name;
                return 1;
            }
            return 0;
        },
        &found);
    return found;
}
#endif

// The command line that runs `store_probe MODE` (add, unless told) under fiu-run with the
// given control commands.
//
// Under ASan: fiu-run puts its libraries in LD_PRELOAD, ahead of the ASan runtime, and the
// probe then crashes at start (also with verify_asan_link_order=0). So a shell started by
// fiu-run puts the ASan runtime first in LD_PRELOAD and then runs the probe.
std::vector<std::string> fiuProbeCommand(const std::string& fiuRun, const std::string& probe,
                                         const std::vector<std::string>& commands,
                                         const std::string& mode = "add") {
    std::vector<std::string> argv{fiuRun, "-x", "-f", ""};
    for (const std::string& command : commands) {
        argv.insert(argv.end(), {"-c", command});
    }
#if STORE_TESTS_WITH_ASAN
    const std::string runtime = asanRuntimePath();
    if (!runtime.empty()) {
        argv.insert(argv.end(),
                    {"/bin/sh", "-c",
                     "LD_PRELOAD=\"" + runtime + " $LD_PRELOAD\" exec \"$0\" " + mode, probe});
        return argv;
    }
#endif
    argv.insert(argv.end(), {probe, mode});
    return argv;
}

// The environment of the probe under fiu-run.
std::vector<std::string> probeEnvironment() {
    std::vector<std::string> environment;
#if STORE_TESTS_WITH_ASAN
    // fiu's preload library keeps a copy of its settings to the end, which LeakSanitizer
    // would report.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
    environment.push_back("ASAN_OPTIONS=" + options + "verify_asan_link_order=0:detect_leaks=0");
#endif
    return environment;
}

// The function whose frames a stack-limited failure point looks for: the durable replace,
// so that the open and close of the load are left alone.
const char* const REPLACE_SYMBOL =
    "_Z18replaceFileDurablyRKNSt7__cxx1112basic_stringIcSt11char_"
    "traitsIcESaIcEEERKSt8functionIFbRKS7_IFbSt17basic_string_viewIcS2_EEEEE9Replacing";

struct FaultCase {
    const char* name;
    std::string command;  // the fiu-run -c command
    bool stackLimited;    // command names REPLACE_SYMBOL
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class InjectedFault : public SaveFailureTest, public ::testing::WithParamInterface<FaultCase> {
  protected:
    void SetUp() override {
        SaveFailureTest::SetUp();
        fiuRun_ = store_test::findInPath("fiu-run");
        if (fiuRun_.empty()) {
            SKIP_UNLESS_REQUIRED() << "fiu-run is not installed (Debian package fiu-utils)";
        }
        probe_ = STORE_PROBE_PATH;
        if (probe_.empty() || ::access(probe_.c_str(), X_OK) != 0) {
            SKIP_UNLESS_REQUIRED()
                << "store_probe is not built (the `# store probes` block of tests/CMakeLists.txt)";
        }
    }

    // `script`: the probe's script mode, with these changes on standard input.
    store_test::ProgramResult runProbe(const std::vector<std::string>& commands,
                                       const std::string& script = "") {
        return store_test::runProgram(
            fiuProbeCommand(fiuRun_, probe_, commands, script.empty() ? "add" : "script"),
            probeEnvironment(), script);
    }

    std::string fiuRun_;
    std::string probe_;
};

TEST_P(InjectedFault, SaveEndsWithStatus1AndKeepsTheOldFile) {
    if (GetParam().stackLimited) {
        ASSERT_EQ(store_test::runProgram({probe_, "symbol", REPLACE_SYMBOL}).status, 0)
            << "store_probe does not export " << REPLACE_SYMBOL << "; update REPLACE_SYMBOL";
    }
    writeBytes(FILE_NAME, OLD_BYTES);
    const store_test::ProgramResult result = runProbe({GetParam().command});
    EXPECT_TRUE(result.exited) << "signal " << result.status << "\n" << result.err;
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("File could not be opened"), std::string::npos) << result.err;
    // The failure came in the save, after a good load.
    EXPECT_NE(result.out.find("loaded 3"), std::string::npos) << result.out << result.err;
    EXPECT_EQ(result.out.find("saved"), std::string::npos) << result.out;
    expectOldFileAndNoTemporary();
}

std::string stackLimited(const std::string& point, int errorNumber) {
    return "enable_stack_by_name name=" + point + ",failinfo=" + std::to_string(errorNumber) +
           ",func_name=" + REPLACE_SYMBOL;
}

INSTANTIATE_TEST_SUITE_P(
    Fiu, InjectedFault,
    ::testing::Values(
        FaultCase{"Write", "enable name=posix/io/rw/write,failinfo=" + std::to_string(EIO), false},
        FaultCase{"WriteNoSpace",
                  "enable name=posix/io/rw/write,failinfo=" + std::to_string(ENOSPC), false},
        FaultCase{"Fsync", "enable name=posix/io/sync/fsync,failinfo=" + std::to_string(EIO),
                  false},
        FaultCase{"Rename", "enable name=posix/io/dir/rename,failinfo=" + std::to_string(EIO),
                  false},
        FaultCase{"OpenOfTemporary", stackLimited("posix/io/oc/open", EACCES), true},
        FaultCase{"CloseOfTemporary", stackLimited("posix/io/oc/close", EIO), true}),
    [](const ::testing::TestParamInfo<FaultCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// The fsync of the directory alone fails, after the rename: the new file is in place but
// not known to be durable. Nothing may call the change lost then: the program ends with
// status 3 and says that the change is in the file and why it may not survive a power cut.
TEST_F(InjectedFault, FailedFsyncOfTheDirectoryAloneEndsWithStatus3) {
    const char* const symbol = "contactbookSyncDirectory";
    ASSERT_EQ(store_test::runProgram({probe_, "symbol", symbol}).status, 0)
        << "store_probe does not export " << symbol;
    writeBytes(FILE_NAME, OLD_BYTES);
    const store_test::ProgramResult result =
        runProbe({"enable_stack_by_name name=posix/io/sync/fsync,failinfo=" + std::to_string(EIO) +
                  ",func_name=" + symbol});
    EXPECT_TRUE(result.exited) << "signal " << result.status << "\n" << result.err;
    EXPECT_EQ(result.status, 3) << result.err;
    // Under the sanitizers a shell runs first under fiu-run, which may say a word of its own
    // before the program's lines; the program's message is the end of standard error.
    const std::string message =
        "The last change is saved in " + directory() + "/" + FILE_NAME +
        ", but it may not survive a power cut\ncontactbook: " + directory() +
        ": Input/output error\n";
    EXPECT_TRUE(result.err.size() >= message.size() &&
                result.err.compare(result.err.size() - message.size(), message.size(), message) ==
                    0)
        << result.err;
    EXPECT_EQ(result.out.find("saved"), std::string::npos) << result.out;
    // The rename was done: the file is the new one, whole, and no temporary is left.
    EXPECT_NE(readBytes(FILE_NAME).find("424242|Probe|Tester|5550000\r\n"), std::string::npos);
    EXPECT_EQ(listDirectory(), (std::vector<std::string>{FILE_NAME}));
}

// ---------------------------------------------------------------------------------------
// Saves in place, under a journal: a book with a second name is written where it stands

const std::string SECOND_NAME = "second name";

// The files (not directories) that lie under the test's directory or its state directory,
// but the book's two names, and the book's journals in the directory every user's journals
// share: a journal kept for the book is among them, wherever the save keeps it.
std::vector<std::string> filesButTheBook(const std::vector<std::string>& roots) {
    std::vector<std::string> found;
    for (const std::string& root : roots) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const std::string path = it->path().string();
            if (!it->is_directory() && path != root + "/" + FILE_NAME &&
                path != root + "/" + SECOND_NAME) {
                found.push_back(path);
            }
        }
    }
    for (const std::string& journal : store_test::sharedJournalsOf(FILE_NAME)) {
        found.push_back(std::string(SHARED_JOURNAL_DIRECTORY) + "/" + journal);
    }
    return found;
}

// The journal is forced to disk before the book is overwritten: where that fails, as every
// fsync does here, the book is never touched, and no journal is left. The ftruncate fails
// too, so that an overwrite made all the same would show: the old bytes written back over
// the longer new ones could not cut them off.
TEST_F(InjectedFault, InPlaceSaveWithEveryFsyncFailingKeepsTheBookAndLeavesNoJournal) {
    writeBytes(FILE_NAME, OLD_BYTES);
    ASSERT_EQ(::link(FILE_NAME.c_str(), SECOND_NAME.c_str()), 0);
    const store_test::ProgramResult result =
        runProbe({"enable name=posix/io/sync/fsync,failinfo=" + std::to_string(EIO),
                  "enable name=posix/io/rw/ftruncate,failinfo=" + std::to_string(EIO)});
    EXPECT_TRUE(result.exited) << "signal " << result.status << "\n" << result.err;
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("File could not be opened"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("loaded 3"), std::string::npos) << result.out << result.err;
    EXPECT_EQ(result.out.find("saved"), std::string::npos) << result.out;
    EXPECT_EQ(readBytes(FILE_NAME), OLD_BYTES) << printable(readBytes(FILE_NAME));
    EXPECT_EQ(readBytes(SECOND_NAME), OLD_BYTES);
    EXPECT_EQ(filesButTheBook({directory(), stateDirectory()}), std::vector<std::string>{});
}

// A save in place whose book cannot be cut to its new length (the ftruncate fails, after
// the new bytes and again after the old ones written back) keeps its journal. The journal
// holds the book's contacts, so nobody may read it whom the book's mode keeps out; the next
// run takes it up and removes it.
TEST_F(InjectedFault, AJournalAFailedInPlaceSaveLeavesIsTheOwnersAloneAndTakenUpNext) {
    writeBytes(FILE_NAME, OLD_BYTES);
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0600), 0);
    ASSERT_EQ(::link(FILE_NAME.c_str(), SECOND_NAME.c_str()), 0);
    // Bob's last name for another as long: the old bytes written back over the new ones
    // leave the book as it was.
    const store_test::ProgramResult result = runProbe(
        {"enable name=posix/io/rw/ftruncate,failinfo=" + std::to_string(EIO)}, "edit Bob Rom\n");
    EXPECT_TRUE(result.exited) << "signal " << result.status << "\n" << result.err;
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("File could not be opened"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("saved"), std::string::npos) << result.out;
    EXPECT_EQ(readBytes(FILE_NAME), OLD_BYTES) << printable(readBytes(FILE_NAME));

    const std::vector<std::string> left = filesButTheBook({directory(), stateDirectory()});
    ASSERT_FALSE(left.empty()) << "no journal is left in the test's directories";
    for (const std::string& path : left) {
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
        EXPECT_EQ(info.st_mode & 077, 0u)
            << path << " has mode " << std::oct << (info.st_mode & 0777);
    }

    const store_test::ProgramResult next = store_test::runProgram({probe_, "load"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.out.find("loaded 3"), std::string::npos) << next.out << next.err;
    EXPECT_EQ(readBytes(FILE_NAME), OLD_BYTES) << printable(readBytes(FILE_NAME));
    EXPECT_EQ(filesButTheBook({directory(), stateDirectory()}), std::vector<std::string>{});
}

// Short writes are no failure: every byte still reaches the file.
TEST_F(SaveFailureTest, ShortWritesStillWriteTheWholeFile) {
    const std::string fiuRun = store_test::findInPath("fiu-run");
    const std::string probe = STORE_PROBE_PATH;
    if (fiuRun.empty()) {
        SKIP_UNLESS_REQUIRED() << "fiu-run is not installed (Debian package fiu-utils)";
    }
    if (probe.empty() || ::access(probe.c_str(), X_OK) != 0) {
        SKIP_UNLESS_REQUIRED() << "store_probe is not built";
    }
    std::vector<Contact> list;
    for (int i = 0; i < 3000; ++i) {
        list.push_back({i, "Name" + std::to_string(100000 + i), "Last", "5550000"});
    }
    const std::string old = formatContactsText(list);
    writeBytes(FILE_NAME, old);
    list.push_back({424242, "Probe", "Tester", "5550000"});
    const std::string expected = formatContactsText(list);  // "Probe" sorts after "Name..."

    const store_test::ProgramResult result = store_test::runProgram(
        fiuProbeCommand(fiuRun, probe, {"enable name=posix/io/rw/write/reduce"}),
        probeEnvironment());
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("saved 3001"), std::string::npos) << result.out << result.err;
    EXPECT_TRUE(readBytes(FILE_NAME) == expected) << "the file does not hold the whole save";
    EXPECT_EQ(listDirectory(), (std::vector<std::string>{FILE_NAME}));
}

// Without faults the probe saves, so that the failures above are the faults' doing.
TEST_F(SaveFailureTest, ProbeSavesWithoutFaults) {
    const std::string probe = STORE_PROBE_PATH;
    if (probe.empty() || ::access(probe.c_str(), X_OK) != 0) {
        SKIP_UNLESS_REQUIRED() << "store_probe is not built";
    }
    writeBytes(FILE_NAME, OLD_BYTES);
    const store_test::ProgramResult result = store_test::runProgram({probe, "add"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("saved 4"), std::string::npos) << result.out;
    EXPECT_EQ(readBytes(FILE_NAME),
              "7|Ann|Lee|555\r\n3|Bob|Ray|666\r\n9|Cid|Roe|777\r\n424242|Probe|Tester|5550000\r\n");
    EXPECT_EQ(listDirectory(), (std::vector<std::string>{FILE_NAME}));
}

}  // namespace
