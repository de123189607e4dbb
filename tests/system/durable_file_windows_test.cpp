// The system library's files on Windows, and the store's save through them: the save that
// replaces "Contacts.txt" through a temporary beside it, what it refuses, the temporaries
// other runs left, the lock file, the file's identity, reading bytes as they are, and a
// working folder whose name is not ASCII. Each test runs in a fresh folder of its own, which
// is its working folder while it runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "system/durable_file.h"
#include "system/file_system.h"

namespace {

namespace fs = std::filesystem;

const std::wstring FILE_NAME = L"Contacts.txt";
const std::wstring LOCK_NAME = L".Contacts.txt.lock";
const std::string OLD_BYTES = "7|Ann|Lee|555\r\n";
// Bob stands before Cid, the order in which a save writes them, so these bytes serve both as raw
// content for replaceFileDurably() and as the expected result of saveContacts().
const std::string NEW_BYTES = "1|Bob|Day|123\r\n2|Cid|Fox|456\r\n";

// Binary mode matters: text mode on Windows would turn "\r\n" into "\n" and stop at a Ctrl+Z byte.
// A file that cannot be opened gives an empty string, so a comparison with "" proves nothing about
// the file being there; the tests check that separately.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes into the existing file rather than making a new one beside it. The close comes before the
// check so that a failure while flushing is seen too. A failed ASSERT ends only this helper, not
// the test that called it.
void putBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out) << "could not write " << path;
}

// The names in the working folder, sorted; the lock file left out where `withLock` is false.
std::vector<std::wstring> folderNames(bool withLock = true) {
    std::vector<std::wstring> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        if (withLock || entry.path().filename().wstring() != LOCK_NAME) {
            names.push_back(entry.path().filename().wstring());
        }
    }
    // The directory iterator promises no order. Plain comparison puts '.' (0x2E) before 'C' (0x43)
    // before 'b' (0x62), so expected lists are written as ".Contacts.txt.lock", "Contacts.txt",
    // "books".
    std::sort(names.begin(), names.end());
    return names;
}

// u8string() gives UTF-8 whatever the code page, but as char8_t, so the bytes are copied into a
// std::string that can be compared with the paths the library returns.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A handle that another program would hold, closed at the end of the scope.
class Held {
  public:
    Held() = default;
    explicit Held(HANDLE handle) : handle_(handle) {}
    ~Held() { close(); }
    // Copying is off because two owners would close the same handle twice. Functions can still
    // return a Held by value when they build it in the return statement, as openLockFile() does.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // Takes ownership of a raw handle and closes the one held before, so a Held can be declared
    // early and filled later.
    Held& operator=(HANDLE handle) {
        close();
        handle_ = handle;
        return *this;
    }
    HANDLE get() const { return handle_; }
    void close() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
            // INVALID_HANDLE_VALUE is the empty state. Setting it here makes a second close
            // harmless, such as the destructor's after a test has called close() itself.
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Opens only what exists, never creating a file, so a valid handle also proves that the name is
// there. `share` says what others may do while this handle is open, and the call fails if it does
// not allow the access that earlier handles already have. Backup semantics let it open folders as
// well.
HANDLE openAs(const std::wstring& path, DWORD access, DWORD share) {
    return ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Waits for `condition` for ten seconds at most; true when it came.
template <typename Condition>
bool waitFor(Condition condition) {
    // The condition is tried before the clock is looked at, so it runs at least once. The 64-bit
    // tick count does not wrap around during a test run.
    const ULONGLONG end = ::GetTickCount64() + 10'000;
    while (!condition()) {
        if (::GetTickCount64() > end) {
            return false;
        }
        ::Sleep(1);
    }
    return true;
}

// Gives each test an empty folder as working folder and an empty contact list. Both are state of
// the whole process, so two of these tests must not run at once in one process; separate processes
// are kept apart by the process id in the folder's name.
class WindowsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        std::wstring temporary(MAX_PATH + 1, L'\0');
        // The call returns the length without the closing zero, so the resize trims the buffer to
        // the path. A failure returns 0 and leaves the string empty, which the next check catches.
        // The path ends in a backslash, so a name can be appended directly.
        temporary.resize(::GetTempPathW(static_cast<DWORD>(temporary.size()), temporary.data()));
        ASSERT_FALSE(temporary.empty());
        // Counts up until a name is free: if "...-4242-0" was left by an earlier process with the
        // same id, "...-4242-1" is tried. Any error other than an existing name ends the set-up,
        // as the loop would otherwise never stop.
        for (int attempt = 0; folder_.empty(); ++attempt) {
            const std::wstring candidate = temporary + L"contactbook-store-" +
                                           std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                           std::to_wstring(attempt);
            if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
                folder_ = candidate;
            } else {
                ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
            }
        }
        fs::current_path(folder_);
        contacts.clear();
        markContactsChanged();
    }

    void TearDown() override {
        contacts.clear();
        markContactsChanged();
        // Must come before the removal: Windows does not remove a folder that is a process's
        // working folder.
        fs::current_path(previous_);
        if (folder_.empty()) {
            return;
        }
        // Read-only marks would stop the removal.
        std::error_code error;
        // The error_code forms keep a failed walk from throwing out of TearDown. The walk's own
        // error is not judged; remove_all() sets `error` anew, and that result decides.
        for (auto it = fs::recursive_directory_iterator(folder_, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        fs::remove_all(folder_, error);
        EXPECT_FALSE(error) << error.message();
    }

    const fs::path& folder() const { return folder_; }

  private:
    fs::path previous_;
    fs::path folder_;
};

// Test names show the case's name, not its bytes.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

// A content writer that hands over `bytes` in pieces of `pieceSize`.
ContentWriter inPieces(const std::string& bytes, std::size_t pieceSize) {
    // Holds `bytes` by reference, so the string must outlive the writer, and `pieceSize` must be
    // above zero or the loop would not advance. The last piece may be shorter: 16 bytes in pieces
    // of 7 go out as 7, 7 and 2. Empty content returns true without a single write. A refused
    // write stops the rest and is passed on as false.
    return [&bytes, pieceSize](const ByteSink& write) {
        for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
            if (!write(std::string_view(bytes).substr(at, pieceSize))) {
                return false;
            }
        }
        return true;
    };
}

// ---------------------------------------------------------------------------------------
// The save replaces the file with exactly the bytes and leaves nothing else behind.

struct ReplaceCase {
    const char* name;
    bool existed;  // a file with OLD_BYTES is there before the save
    std::string bytes;
    std::size_t pieceSize;
};

// GoogleTest finds this by the argument's type and prints the name in its messages, instead of
// dumping the bytes of the case.
void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

std::string everyByteValue() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        bytes += static_cast<char>(value);
    }
    // The literal is split after \x1a because a hex escape takes all hex digits that follow, and
    // "af" in "after" would become part of it. The result is 256 + 5 + 12 = 273 bytes, which
    // pieces of 7 split into 39 writes, with line ends and Ctrl+Z falling anywhere in a piece.
    return bytes + "\r\n\n\r\x1a" + "after Ctrl+Z";
}

// WindowsStoreTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ReplaceTable : public WindowsStoreTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceTable, GivesTheFileExactlyTheBytesAndLeavesNoTemporary) {
    const ReplaceCase& c = GetParam();
    if (c.existed) {
        putBytes(FILE_NAME, OLD_BYTES);
    }
    ASSERT_TRUE(replaceFileDurably("Contacts.txt", inPieces(c.bytes, c.pieceSize)));
    EXPECT_EQ(bytesOf(FILE_NAME), c.bytes);
    // The lock file is counted here on purpose: replaceFileDurably() alone makes none. It appears
    // only when a load or save goes through the contact list, as in the test below.
    EXPECT_EQ(folderNames(), std::vector<std::wstring>{FILE_NAME});
}

INSTANTIATE_TEST_SUITE_P(
    Saves, ReplaceTable,
    ::testing::Values(ReplaceCase{"NewFile", false, NEW_BYTES, 1 << 20},
                      ReplaceCase{"OverAnOldFile", true, NEW_BYTES, 1 << 20},
                      ReplaceCase{"EmptiedFile", true, "", 1 << 20},
                      ReplaceCase{"EveryByteValueAsItIs", true, everyByteValue(), 7},
                      ReplaceCase{"ManyPieces", true, std::string(3'000'000, 'x') + "\r\n",
                                  1 << 20}),
    caseName<ReplaceCase>);

TEST_F(WindowsStoreTest, SaveThroughTheListWritesCrLfLinesSortedBesideTheLockFile) {
    contacts = {{2, "Cid", "Fox", "456"}, {1, "Bob", "Day", "123"}};
    saveContacts();
    EXPECT_EQ(bytesOf(FILE_NAME), NEW_BYTES);
    EXPECT_EQ(folderNames(), (std::vector<std::wstring>{LOCK_NAME, FILE_NAME}));
}

// ---------------------------------------------------------------------------------------
// Saves that are refused or fail: false, what was there stays as it was, no temporary.

struct RefusedCase {
    const char* name;
    // Sets the folder up; may leave a handle open for the length of the save.
    void (*prepare)(Held& held);
    // What must still be there afterwards.
    void (*expectUnchanged)();
    // What the save is asked to write. It differs from OLD_BYTES in each case, so a file that was
    // replaced or half written shows up in expectUnchanged().
    ContentWriter content;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

void oldFile(Held&) {
    putBytes(FILE_NAME, OLD_BYTES);
}

void readOnlyFile(Held&) {
    putBytes(FILE_NAME, OLD_BYTES);
    // The mark is on the file alone. The folder still lets a temporary be created, so the save can
    // get as far as the replacement and must clean up after the refusal.
    ASSERT_TRUE(::SetFileAttributesW(FILE_NAME.c_str(), FILE_ATTRIBUTE_READONLY));
}

void folderNamedLikeTheFile(Held&) {
    ASSERT_TRUE(::CreateDirectoryW(FILE_NAME.c_str(), nullptr));
    // With a file inside, the test can tell whether the folder was left alone or was removed and
    // made again.
    putBytes(fs::path(FILE_NAME) / "inside.txt", OLD_BYTES);
}

// As a program does that opens the file without letting others delete or rename it.
void fileHeldWithoutDeleteSharing(Held& held) {
    putBytes(FILE_NAME, OLD_BYTES);
    // The handle goes into the caller's `held`, so it outlives this function and blocks the
    // replacement until the test closes it.
    held = openAs(FILE_NAME, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
}

// What the failures leave; the lock file that a load or save took may be there too.
void expectOldFile() {
    EXPECT_EQ(bytesOf(FILE_NAME), OLD_BYTES);
    EXPECT_EQ(folderNames(false), std::vector<std::wstring>{FILE_NAME});
}

void expectOldReadOnlyFile() {
    expectOldFile();
    // GetFileAttributesW returns a value with all bits set when the file is not there, so this
    // check counts only together with expectOldFile(), which has already compared the file's
    // bytes.
    EXPECT_NE(::GetFileAttributesW(FILE_NAME.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

void expectTheFolderAndItsFile() {
    EXPECT_TRUE(fs::is_directory(FILE_NAME));
    EXPECT_EQ(bytesOf(fs::path(FILE_NAME) / "inside.txt"), OLD_BYTES);
    EXPECT_EQ(folderNames(false), std::vector<std::wstring>{FILE_NAME});
}

bool writeNewBytes(const ByteSink& write) {
    return write(NEW_BYTES);
}

// The content stops halfway, as when a piece cannot be written.
bool stopAfterAPiece(const ByteSink& write) {
    // The write really happens and its result is then turned into false, so the save has taken in
    // some bytes when the content gives up, and there is something to clean away.
    return write("1|Bob|") && false;
}

class RefusedTable : public WindowsStoreTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTable, FailsAndLeavesWhatWasThere) {
    const RefusedCase& c = GetParam();
    Held held;
    c.prepare(held);
    EXPECT_FALSE(replaceFileDurably("Contacts.txt", c.content));
    // Released only after the save has returned, so every attempt of the save, repeated ones
    // included, ran against the held file.
    held.close();
    c.expectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Saves, RefusedTable,
    ::testing::Values(
        RefusedCase{"ReadOnlyFile", readOnlyFile, expectOldReadOnlyFile, writeNewBytes},
        RefusedCase{"FolderNamedContactsTxt", folderNamedLikeTheFile, expectTheFolderAndItsFile,
                    writeNewBytes},
        RefusedCase{"ContentThatFailsHalfway", oldFile, expectOldFile, stopAfterAPiece},
        RefusedCase{"FileHeldByAnotherProgramThroughout", fileHeldWithoutDeleteSharing,
                    expectOldFile, writeNewBytes}),
    caseName<RefusedCase>);

TEST_F(WindowsStoreTest, ContentThatThrowsLeavesTheOldFileAndNoTemporary) {
    putBytes(FILE_NAME, OLD_BYTES);
    // Writes a piece first, so the exception passes through a save already under way. It must
    // reach the caller as it was thrown, not be turned into the false that other failures give,
    // and the temporary must be gone all the same.
    const ContentWriter throwing = [](const ByteSink& write) -> bool {
        write("1|Bob|");
        throw std::runtime_error("out of memory");
    };
    EXPECT_THROW(replaceFileDurably("Contacts.txt", throwing), std::runtime_error);
    expectOldFile();
}

// ---------------------------------------------------------------------------------------
// How a failing load or save ends the program, watched through store_probe (built beside
// this test program): "File could not be opened" on standard error and status 1, as on
// POSIX.

struct ProbeRun {
    // Stays false when the probe could not be started or ran out of time; the other fields mean
    // something only when it is true.
    bool ended = false;
    DWORD status = 0;
    std::string out;
    std::string err;
};

// Reads until every write end of the pipe is closed, when ReadFile fails; here that is the normal
// end and not an error. If this process kept a write end open, the loop would wait forever.
std::string readToEnd(HANDLE pipe) {
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    return bytes;
}

// Runs store_probe.exe from the folder of this test program and collects its exit status and both
// outputs. The probe is started without a folder of its own, so it inherits the test's working
// folder and works on the same Contacts.txt.
ProbeRun runProbe(const std::wstring& mode) {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::wstring probe = fs::path(self).replace_filename(L"store_probe.exe").wstring();
    // Makes all four pipe ends inheritable. The read ends are taken out again below, as the probe
    // needs only the write ends.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    ProbeRun run;
    // The probe's output is read only after it has ended, so each stream must fit into the pipe's
    // buffer of 65,536 bytes. A probe that writes more would block and run into the time limit.
    if (!::CreatePipe(&outRead, &outWrite, &inherited, 1 << 16) ||
        !::CreatePipe(&errRead, &errWrite, &inherited, 1 << 16)) {
        ADD_FAILURE() << "no pipes";
        return run;
    }
    const Held out(outRead), outEnd(outWrite), err(errRead), errEnd(errWrite);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    // The quotes keep a path with spaces together as one argument. The string is not const because
    // CreateProcessW may write into the command line it is given.
    std::wstring command = L"\"" + probe + L"\" " + mode;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(probe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &started)) {
        ADD_FAILURE() << "could not start store_probe, error " << ::GetLastError();
        return run;
    }
    // CreateProcessW hands over two handles, and both must be closed by the caller, even the
    // thread's, which is not used here.
    const Held process(started.hProcess), thread(started.hThread);
    // The pipes' ends of the probe's only: reads end when it does.
    const_cast<Held&>(outEnd).close();
    const_cast<Held&>(errEnd).close();
    run.ended = ::WaitForSingleObject(process.get(), 60'000) == WAIT_OBJECT_0;
    if (!run.ended) {
        ::TerminateProcess(process.get(), 99);
        ADD_FAILURE() << "store_probe did not end within a minute";
        return run;
    }
    ::GetExitCodeProcess(process.get(), &run.status);
    run.out = readToEnd(out.get());
    run.err = readToEnd(err.get());
    return run;
}

struct ProbeCase {
    const char* name;
    void (*prepare)(Held& held);
    const wchar_t* mode;
    DWORD status;
    std::string out;
    // Either empty, compared exactly, or FAILURE, which stands for the first line of a longer
    // message and makes the test check the second line by its parts.
    std::string err;
    void (*expectFile)();
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

void expectTheProbesContactAdded() {
    EXPECT_EQ(bytesOf(FILE_NAME), OLD_BYTES + "424242|Probe|Tester|5550000\r\n");
    EXPECT_EQ(folderNames(), (std::vector<std::wstring>{LOCK_NAME, FILE_NAME}));
}

class ProbeTable : public WindowsStoreTest, public ::testing::WithParamInterface<ProbeCase> {};

const std::string FAILURE = "File could not be opened\n";

TEST_P(ProbeTable, EndsWithTheStatusAndMessageOfThePosixProgram) {
    const ProbeCase& c = GetParam();
    Held held;
    c.prepare(held);
    const ProbeRun run = runProbe(c.mode);
    held.close();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, c.status);
    // The pipe carries raw bytes, so the probe has to print a bare "\n"; a "\r\n" would fail this
    // comparison.
    EXPECT_EQ(run.out, c.out);
    if (c.err == FAILURE) {
        // The message's second line names the file and the system's reason.
        const std::string named =
            FAILURE + "contactbook: " + (fs::current_path() / FILE_NAME).string() + ": ";
        // rfind() from position 0 can only match at the start, so this means "begins with". With N
        // characters in `named`, the shortest message accepted is N + 2 long: one character of
        // reason and a newline. The last check finds the first newline after `named` at the very
        // end, so the reason is a single line.
        EXPECT_EQ(run.err.rfind(named, 0), 0u) << run.err;
        EXPECT_GT(run.err.size(), named.size() + 1) << "no reason given: " << run.err;
        EXPECT_EQ(run.err.find('\n', named.size()), run.err.size() - 1) << run.err;
    } else {
        EXPECT_EQ(run.err, c.err);
    }
    c.expectFile();
}

INSTANTIATE_TEST_SUITE_P(
    Exits, ProbeTable,
    ::testing::Values(ProbeCase{"SaveThatWorks", oldFile, L"add", 0, "loaded 1\nsaved 2\n", "",
                                expectTheProbesContactAdded},
                      ProbeCase{"SaveOverAReadOnlyFile", readOnlyFile, L"add", 1, "loaded 1\n",
                                FAILURE, expectOldReadOnlyFile},
                      ProbeCase{"SaveWhileAnotherProgramHoldsTheFile", fileHeldWithoutDeleteSharing,
                                L"add", 1, "loaded 1\n", FAILURE, expectOldFile},
                      ProbeCase{"LoadOfAFolderNamedContactsTxt", folderNamedLikeTheFile, L"load", 1,
                                "", FAILURE, expectTheFolderAndItsFile}),
    caseName<ProbeCase>);

// A program that holds the file only for a moment (a virus scanner, say) does not make the
// save fail: the move is tried again. The other program lets go once the temporary is
// written and closed, so the first move finds the file still held.
TEST_F(WindowsStoreTest, FileHeldForAMomentIsStillReplaced) {
    putBytes(FILE_NAME, OLD_BYTES);
    struct Moment {
        Held file;
        std::wstring temporary;
        bool sawTheTemporaryClosed = false;
    } moment;
    moment.file = openAs(FILE_NAME, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(moment.file.get(), INVALID_HANDLE_VALUE);
    // The name can be known beforehand because it is built from the process id, and the save below
    // runs in this same process.
    moment.temporary = fs::path(temporaryNameFor("Contacts.txt")).wstring();
    // CreateThread takes a plain function, so the lambda captures nothing and gets everything
    // through `argument`. Opening the temporary fails while it does not exist yet and while the
    // save has it open.
    const auto letGo = [](void* argument) -> DWORD {
        auto& m = *static_cast<Moment*>(argument);
        // The save creates the temporary unshared; it opens for others once closed.
        m.sawTheTemporaryClosed = waitFor([&m] {
            Held temporary(openAs(m.temporary, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
            return temporary.get() != INVALID_HANDLE_VALUE;
        });
        // Done even when the wait timed out, so the handle is let go either way; the flag then
        // tells the test what went wrong.
        m.file.close();
        return 0;
    };
    Held thread(::CreateThread(nullptr, 0, letGo, &moment, 0, nullptr));
    ASSERT_NE(thread.get(), nullptr);
    EXPECT_TRUE(replaceFileDurably("Contacts.txt", NEW_BYTES));
    // The thread uses `moment`, which lies on this test's stack, so it must have ended before the
    // test returns. Waiting first also makes it sound to read the flag it wrote.
    ASSERT_EQ(::WaitForSingleObject(thread.get(), 10'000), WAIT_OBJECT_0);
    EXPECT_TRUE(moment.sawTheTemporaryClosed);
    EXPECT_EQ(bytesOf(FILE_NAME), NEW_BYTES);
    EXPECT_EQ(folderNames(), std::vector<std::wstring>{FILE_NAME});
}

// A symbolic link named Contacts.txt keeps pointing at the file it names, which is replaced.
TEST_F(WindowsStoreTest, SymbolicLinkKeepsPointingAtTheReplacedFile) {
    ASSERT_TRUE(fs::create_directory("books"));
    putBytes(L"books\\real.txt", OLD_BYTES);
    // Windows lets only administrators and developer mode make links; wine 8 reports success
    // and makes none.
    const bool made = ::CreateSymbolicLinkW(FILE_NAME.c_str(), L"books\\real.txt",
                                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    const DWORD attributes = ::GetFileAttributesW(FILE_NAME.c_str());
    // The return value alone is not enough: the name must also exist and be a reparse point before
    // the test may rely on it as a link.
    if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "no symbolic links can be made here";
    }
    ASSERT_TRUE(replaceFileDurably("Contacts.txt", NEW_BYTES));
    // GetFileAttributesW describes the link itself, not its target, so this fails if the save had
    // put an ordinary file in the link's place.
    EXPECT_NE(::GetFileAttributesW(FILE_NAME.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(bytesOf(L"books\\real.txt"), NEW_BYTES);
    EXPECT_EQ(bytesOf(FILE_NAME), NEW_BYTES);
    EXPECT_EQ(folderNames(), (std::vector<std::wstring>{FILE_NAME, L"books"}));
    // Together with the folder list above, this shows that no temporary stayed behind, neither
    // beside the link nor beside the real file.
    EXPECT_EQ(std::distance(fs::directory_iterator("books"), fs::directory_iterator()), 1);
}

// ---------------------------------------------------------------------------------------
// Temporaries that other runs left

TEST_F(WindowsStoreTest, SaveRemovesTheTemporariesOfTheFileThatOtherRunsLeft) {
    putBytes(FILE_NAME, OLD_BYTES);
    // One name with another process id, one with none, and the very name this process is about to
    // use: an old file there must not stop the save from making its own temporary.
    const std::vector<std::string> leftovers = {".Contacts.txt.saving.4242", ".Contacts.txt.saving",
                                                temporaryNameFor("Contacts.txt")};
    for (const std::string& name : leftovers) {
        putBytes(name, "half a fi");
    }
    // Not temporaries of this file: they stay.
    const std::vector<std::wstring> others = {L".Other.txt.saving.4242",
                                              L"Contacts.txt.saving.4242"};
    for (const std::wstring& name : others) {
        putBytes(name, "someone else's");
    }
    ASSERT_TRUE(replaceFileDurably("Contacts.txt", NEW_BYTES));
    EXPECT_EQ(bytesOf(FILE_NAME), NEW_BYTES);
    std::vector<std::wstring> expected = others;
    expected.push_back(FILE_NAME);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderNames(), expected);
}

TEST_F(WindowsStoreTest, TemporaryIsNamedForTheFileAndThisProcessInItsFolder) {
    const std::string pid = std::to_string(::GetCurrentProcessId());
    EXPECT_EQ(temporaryNameFor("Contacts.txt"), ".Contacts.txt.saving." + pid);
    // Only the last part of the path changes; the folder and its separators, backslash or slash,
    // stay as they were written.
    EXPECT_EQ(temporaryNameFor("C:\\Daten\\Contacts.txt"),
              "C:\\Daten\\.Contacts.txt.saving." + pid);
    EXPECT_EQ(temporaryNameFor("C:/Daten/Contacts.txt"), "C:/Daten/.Contacts.txt.saving." + pid);
}

// ---------------------------------------------------------------------------------------
// The lock file

struct LockCase {
    const char* name;
    bool heldExclusive;
    bool askedExclusive;
    // True only for a shared lock asked for while a shared lock is held.
    bool granted;
};

void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

// Asks for the lock the way another run does, through a handle of its own, without waiting.
bool lockGrantedNow(const Held& lockFile, bool exclusive) {
    OVERLAPPED whole{};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!::LockFileEx(lockFile.get(), flags, 0, 1, 0, &whole)) {
        return false;
    }
    OVERLAPPED again{};
    ::UnlockFileEx(lockFile.get(), 0, 1, 0, &again);
    return true;
}

// Shares everything, so a failure to open means that the lock file is not there or that its holder
// does not share it. openAs() does not create it.
Held openLockFile() {
    return Held(openAs(LOCK_NAME, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
}

class LockTable : public WindowsStoreTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockTable, AnotherHandleGetsTheLockOnlyWhenBothShare) {
    const LockCase& c = GetParam();
    putBytes(FILE_NAME, OLD_BYTES);
    {
        const FileChangeLock lock("Contacts.txt", c.heldExclusive);
        const Held other = openLockFile();
        ASSERT_NE(other.get(), INVALID_HANDLE_VALUE) << "no lock file beside Contacts.txt";
        EXPECT_EQ(lockGrantedNow(other, c.askedExclusive), c.granted);
    }
    // The lock file is expected to remain after the lock is released, since it is opened again
    // here. Asking for an exclusive lock is the strictest test: any lock left over, even a shared
    // one, would refuse it.
    const Held other = openLockFile();
    EXPECT_TRUE(lockGrantedNow(other, true)) << "the lock outlived its holder";
}

INSTANTIATE_TEST_SUITE_P(Locks, LockTable,
                         ::testing::Values(LockCase{"WriterKeepsOutAWriter", true, true, false},
                                           LockCase{"WriterKeepsOutAReader", true, false, false},
                                           LockCase{"ReaderKeepsOutAWriter", false, true, false},
                                           LockCase{"ReadersShare", false, false, true}),
                         caseName<LockCase>);

// A second writer that asks while the first holds the lock (the table above shows it is
// kept out) goes on once the first lets go.
TEST_F(WindowsStoreTest, WaitingWriterGoesOnOnceTheFirstLetsGo) {
    putBytes(FILE_NAME, OLD_BYTES);
    // A manual-reset event stays set once signalled, so it does not matter whether the second
    // writer gets there before or after this test starts to wait.
    Held acquired(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(acquired.get(), nullptr);
    const auto secondWriter = [](void* event) -> DWORD {
        const FileChangeLock lock("Contacts.txt", true);
        ::SetEvent(static_cast<HANDLE>(event));
        return 0;
    };
    // Declared outside the block because it is still waited on after the first lock is gone. The
    // first lock is taken before the thread exists, so the second writer cannot get ahead of it.
    Held thread;
    {
        const FileChangeLock first("Contacts.txt", true);
        thread = ::CreateThread(nullptr, 0, secondWriter, acquired.get(), 0, nullptr);
        ASSERT_NE(thread.get(), nullptr);
    }
    // The time limit turns a lock that is never passed on into a failed test rather than a hang.
    EXPECT_EQ(::WaitForSingleObject(acquired.get(), 10'000), WAIT_OBJECT_0);
    EXPECT_EQ(::WaitForSingleObject(thread.get(), 10'000), WAIT_OBJECT_0);
}

// The lock is never on the contacts file: other programs read and write it meanwhile.
TEST_F(WindowsStoreTest, ContactsFileStaysOpenToOthersWhileTheWriterHoldsTheLock) {
    putBytes(FILE_NAME, OLD_BYTES);
    const FileChangeLock lock("Contacts.txt", true);
    // Sharing only reading makes this strict: the opening fails if anyone, the lock's holder
    // included, has the contacts file itself open for writing. Locks on Windows also bind reads
    // and writes, so one on the file's bytes would make the calls below fail.
    const Held file(openAs(FILE_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ));
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
    std::string read(OLD_BYTES.size(), '\0');
    DWORD got = 0;
    ASSERT_TRUE(
        ::ReadFile(file.get(), read.data(), static_cast<DWORD>(read.size()), &got, nullptr));
    EXPECT_EQ(read.substr(0, got), OLD_BYTES);
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(file.get(), "8|Bea|Ray|1\r\n", 13, &written, nullptr));
    EXPECT_EQ(written, 13u);
}

// ---------------------------------------------------------------------------------------
// The file's identity

void setWriteTime(const std::wstring& path, std::uint64_t stepsSince1601) {
    // The right to write attributes is all that SetFileTime needs; the file's contents are not
    // opened for writing.
    const Held file(openAs(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE));
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
    FILETIME time{};
    // FILETIME holds the 64-bit count in two halves: the cast keeps the lower 32 bits, the shift
    // brings down the upper ones.
    time.dwLowDateTime = static_cast<DWORD>(stepsSince1601);
    time.dwHighDateTime = static_cast<DWORD>(stepsSince1601 >> 32);
    ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &time));
}

struct TimeCase {
    const char* name;
    std::uint64_t stepsSince1601;  // 100 ns steps
    std::int64_t seconds;          // since 1970
    std::int64_t nanoseconds;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.name;
}

// Windows counts file times from 1601. The gap to 1970 is 11,644,473,600 seconds of 10,000,000
// steps each. In the case "In2001" the 10,000,000,001,234,567 steps after it are 1,000,000,000
// whole seconds, and the 1,234,567 steps left over, times 100, are 123,456,700 nanoseconds.
constexpr std::uint64_t STEPS_BEFORE_1970 = 116'444'736'000'000'000;

class WriteTimeTable : public WindowsStoreTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(WriteTimeTable, CountsSecondsAndNanosecondsFrom1970) {
    const TimeCase& c = GetParam();
    putBytes(FILE_NAME, OLD_BYTES);
    setWriteTime(FILE_NAME, c.stepsSince1601);
    const FileIdentity identity = identityOf("Contacts.txt");
    EXPECT_EQ(identity.modifiedSeconds, c.seconds);
    EXPECT_EQ(identity.modifiedNanoseconds, c.nanoseconds);
}

INSTANTIATE_TEST_SUITE_P(
    Identity, WriteTimeTable,
    ::testing::Values(
        TimeCase{"In2001", STEPS_BEFORE_1970 + 10'000'000'001'234'567, 1'000'000'000, 123'456'700},
        TimeCase{"WholeSecond", STEPS_BEFORE_1970 + 17'000'000'000'000'000, 1'700'000'000, 0}),
    caseName<TimeCase>);

TEST_F(WindowsStoreTest, IdentityTellsTheFileItsSizeAndTheReplacementApart) {
    // A file that is not there has the default identity, so "no file" can be compared like any
    // other state.
    EXPECT_EQ(identityOf("Contacts.txt"), FileIdentity{});
    putBytes(FILE_NAME, OLD_BYTES);
    const FileIdentity first = identityOf("Contacts.txt");
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.size, OLD_BYTES.size());
    EXPECT_EQ(identityOf("Contacts.txt"), first);

    LargeBytes bytes;
    FileIdentity read;
    ASSERT_TRUE(readWholeFile("Contacts.txt", bytes, &read));
    // The identity handed out with the bytes must equal the one asked for by name, or a file just
    // read would look changed at the next comparison.
    EXPECT_EQ(read, first);

    // The same bytes and the same time in a new file: only the file index tells it apart.
    ASSERT_TRUE(replaceFileDurably("Contacts.txt", OLD_BYTES));
    // Turns the seconds and nanoseconds back into steps since 1601, the reverse of what
    // WriteTimeTable checks. Dividing by 100 loses nothing, as the file time has no finer steps.
    setWriteTime(FILE_NAME, STEPS_BEFORE_1970 +
                                (static_cast<std::uint64_t>(first.modifiedSeconds) * 10'000'000 +
                                 static_cast<std::uint64_t>(first.modifiedNanoseconds / 100)));
    const FileIdentity replaced = identityOf("Contacts.txt");
    EXPECT_EQ(replaced.device, first.device);
    EXPECT_EQ(replaced.size, first.size);
    EXPECT_EQ(replaced.modifiedSeconds, first.modifiedSeconds);
    EXPECT_EQ(replaced.modifiedNanoseconds, first.modifiedNanoseconds);
    EXPECT_NE(replaced.inode, first.inode);
}

// Another instance saved meanwhile: the change made here goes into what the file holds now.
TEST_F(WindowsStoreTest, ChangeGoesIntoTheFileAnotherRunSavedMeanwhile) {
    putBytes(FILE_NAME, OLD_BYTES);
    loadContacts();
    ASSERT_EQ(contacts.size(), 1u);
    // The list in memory still knows only Ann. The file grows from 15 to 30 bytes, so its identity
    // differs even if both writes carry the same time.
    putBytes(FILE_NAME, OLD_BYTES + "3|Dan|Orr|789\r\n");
    addContact({1, "Bob", "Day", "123"});
    // Dan survives although this process never loaded him before the change. The rows are ordered
    // by first name: by id, Bob's 1 would come first, and by last name, Day would.
    EXPECT_EQ(bytesOf(FILE_NAME), "7|Ann|Lee|555\r\n1|Bob|Day|123\r\n3|Dan|Orr|789\r\n");
}

// ---------------------------------------------------------------------------------------
// Reading

TEST_F(WindowsStoreTest, ReadGivesTheBytesAsTheyAreWhileAnotherProgramWritesTheFile) {
    const std::string bytes = everyByteValue();
    putBytes(FILE_NAME, bytes);
    // The handle has write access, so the read succeeds only if it allows others to write while it
    // has the file open.
    const Held writer(
        openAs(FILE_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE));
    ASSERT_NE(writer.get(), INVALID_HANDLE_VALUE);
    LargeBytes read;
    ASSERT_TRUE(readWholeFile("Contacts.txt", read));
    EXPECT_EQ(read.view(), bytes);
}

TEST_F(WindowsStoreTest, ReadFailsForAFolderAndForNothing) {
    LargeBytes read;
    EXPECT_FALSE(readWholeFile("Contacts.txt", read));
    ASSERT_TRUE(::CreateDirectoryW(FILE_NAME.c_str(), nullptr));
    EXPECT_FALSE(readWholeFile("Contacts.txt", read));
}

TEST_F(WindowsStoreTest, CreatingTheEmptyFileNeverEmptiesOne) {
    EXPECT_FALSE(fileExists("Contacts.txt"));
    createEmptyFile("Contacts.txt");
    EXPECT_TRUE(fileExists("Contacts.txt"));
    EXPECT_EQ(bytesOf(FILE_NAME), "");
    putBytes(FILE_NAME, OLD_BYTES);
    // The same call as above, now on a file with content: it must leave the bytes alone instead of
    // truncating them.
    createEmptyFile("Contacts.txt");
    EXPECT_EQ(bytesOf(FILE_NAME), OLD_BYTES);
}

// ---------------------------------------------------------------------------------------
// A working folder whose name is not ASCII

TEST_F(WindowsStoreTest, WorkingFolderWithUmlautsLoadsAndSaves) {
    // The u8 literal is taken as UTF-8 and stored as wide characters, so the folder's name does
    // not depend on the system's code page. The library must give the same name back in UTF-8.
    const fs::path inner = folder() / fs::path(u8"Kontakte-äöü");
    ASSERT_TRUE(fs::create_directory(inner));
    fs::current_path(inner);
    EXPECT_EQ(currentDirectory(), utf8(inner));
    EXPECT_EQ(contactsFilePath(), utf8(inner) + "\\Contacts.txt");

    loadContacts();  // creates the file empty
    EXPECT_TRUE(contacts.empty());
    EXPECT_TRUE(fs::is_regular_file(inner / FILE_NAME));
    EXPECT_EQ(bytesOf(inner / FILE_NAME), "");

    // One line ends in "\r\n" and the other in "\n"; loading must accept both. The save further
    // down writes "\r\n" throughout.
    putBytes(inner / FILE_NAME, "2|Cid|Fox|456\r\n1|Bob|Day|123\n");
    loadContacts();
    ASSERT_EQ(contacts.size(), 2u);
    // Loading keeps the order of the file, Cid before Bob. Only the save that addContact() makes
    // puts the rows in order.
    EXPECT_EQ(contacts.contactAt(0).firstName, "Cid");
    addContact({7, "Ann", "Lee", "555"});
    EXPECT_EQ(bytesOf(inner / FILE_NAME), "7|Ann|Lee|555\r\n" + NEW_BYTES);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The marks a user set on the book stay on it after a save.

namespace {

struct MarksCase {
    const char* name;
    DWORD marks;
};

void PrintTo(const MarksCase& c, std::ostream* os) {
    *os << c.name;
}

class KeptMarksTable : public WindowsStoreTest, public ::testing::WithParamInterface<MarksCase> {};

TEST_P(KeptMarksTable, ASaveKeepsTheHiddenAndSystemMarks) {
    // The mask leaves out marks such as the archive one, which the system may set by itself and
    // which would upset an exact comparison.
    constexpr DWORD SHOWN = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    putBytes(FILE_NAME, OLD_BYTES);
    ASSERT_TRUE(::SetFileAttributesW(FILE_NAME.c_str(), GetParam().marks));
    // Makes sure the marks were really set, so that the check after the save cannot fail or pass
    // for another reason.
    ASSERT_EQ(::GetFileAttributesW(FILE_NAME.c_str()) & SHOWN, GetParam().marks);
    contacts = {{2, "Cid", "Fox", "456"}, {1, "Bob", "Day", "123"}};
    saveContacts();
    EXPECT_EQ(bytesOf(FILE_NAME), NEW_BYTES);
    // The save puts a newly written file in the old one's place, so the marks remain only if the
    // save carries them over.
    EXPECT_EQ(::GetFileAttributesW(FILE_NAME.c_str()) & SHOWN, GetParam().marks);
    // And after a second save, over the file the first one made.
    addContact({3, "Dan", "Gee", "789"});
    EXPECT_EQ(::GetFileAttributesW(FILE_NAME.c_str()) & SHOWN, GetParam().marks);
}

INSTANTIATE_TEST_SUITE_P(Saves, KeptMarksTable,
                         ::testing::Values(MarksCase{"Hidden", FILE_ATTRIBUTE_HIDDEN},
                                           MarksCase{"System", FILE_ATTRIBUTE_SYSTEM},
                                           MarksCase{"HiddenAndSystem", FILE_ATTRIBUTE_HIDDEN |
                                                                            FILE_ATTRIBUTE_SYSTEM}),
                         caseName<MarksCase>);

}  // namespace
