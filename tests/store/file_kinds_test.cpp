// What the store does with a "Contacts.txt" that is not a plain file of the user's own: a
// device, a FIFO or a directory is never read or replaced; a file the user may not write is
// not replaced; owner and group are kept, and where a replacement cannot keep them the file
// is written in place.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "store/contact_list.h"
#include "store_test_support.h"
#include "test_support.h"

using store_test::listDirectory;
using store_test::readBytes;
using store_test::writeBytes;

namespace {

const std::string OLD_BYTES = "7|Ann|Lee|555\r\n";
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

class FileKindsTest : public store_test::TempDirTest {
  protected:
    void SetUp() override {
        store_test::TempDirTest::SetUp();
        if (::geteuid() != 0) {
            SKIP_UNLESS_REQUIRED() << "files of other users need root to set up";
        }
    }

    struct stat statOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info;
    }
};

// ---------------------------------------------------------------------------------------
// Not a regular file: the message, status 1, nothing touched.

struct NotAFile {
    const char* name;
    void (*make)();  // makes "target", which Contacts.txt links to
    mode_t type;
};

void PrintTo(const NotAFile& c, std::ostream* os) {
    *os << c.name;
}

class NotAFileTest : public FileKindsTest, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(NotAFileTest, IsNeitherReadNorReplaced) {
    GetParam().make();
    ASSERT_EQ(::symlink("target", FILE_NAME.c_str()), 0);
    EXPECT_EXIT(loadContacts(), ::testing::ExitedWithCode(1), "File could not be opened");
    struct stat info {};
    ASSERT_EQ(::lstat("target", &info), 0);
    EXPECT_EQ(info.st_mode & S_IFMT, GetParam().type);
    EXPECT_EQ(listDirectory(), (std::vector<std::string>{FILE_NAME, "target"}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAFileTest,
    ::testing::Values(NotAFile{"Fifo", [] { ASSERT_EQ(::mkfifo("target", 0666), 0); }, S_IFIFO},
                      NotAFile{"Directory", [] { ASSERT_EQ(::mkdir("target", 0777), 0); }, S_IFDIR},
                      NotAFile{"Device", [] { ASSERT_EQ(::symlink("/dev/zero", "target"), 0); },
                               S_IFLNK}),
    [](const ::testing::TestParamInfo<NotAFile>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// ---------------------------------------------------------------------------------------
// Files of other users, saved by user nobody.

// A read-only file, of root's or of the user's own, in a directory of the user's own: the
// directory would let it be replaced, but a file the user may not write is not.
class ReadOnlyFileTest : public FileKindsTest, public ::testing::WithParamInterface<uid_t> {};

TEST_P(ReadOnlyFileTest, IsNotReplaced) {
    const uid_t owner = GetParam();
    writeBytes(FILE_NAME, OLD_BYTES);
    ASSERT_EQ(::chown(FILE_NAME.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0444), 0);
    ASSERT_EQ(::chown(".", NOBODY, NOGROUP), 0);
    loadContacts();
    const struct stat before = statOf(FILE_NAME);
    EXPECT_EXIT(store_test::asUnprivileged([] {
                    addContact({1, "Bob", "B", "2"});
                }),
                ::testing::ExitedWithCode(1), "File could not be opened");
    const struct stat after = statOf(FILE_NAME);
    EXPECT_EQ(readBytes(FILE_NAME), OLD_BYTES);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(listDirectory(), (std::vector<std::string>{FILE_NAME}));
}

INSTANTIATE_TEST_SUITE_P(Owners, ReadOnlyFileTest, ::testing::Values(uid_t{0}, NOBODY),
                         [](const ::testing::TestParamInfo<uid_t>& caseInfo) {
                             return std::string(caseInfo.param == 0 ? "Root" : "TheUser");
                         });

TEST_F(FileKindsTest, AnotherUsersWritableFileIsWrittenInPlaceAndKeepsItsOwner) {
    writeBytes(FILE_NAME, OLD_BYTES);
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0666), 0);  // root's, writable by all
    ASSERT_EQ(::chown(".", NOBODY, NOGROUP), 0);
    loadContacts();
    const struct stat before = statOf(FILE_NAME);
    EXPECT_EXIT(store_test::asUnprivileged([] {
                    addContact({1, "Bob", "B", "2"});
                    std::exit(0);
                }),
                ::testing::ExitedWithCode(0), "");
    const struct stat after = statOf(FILE_NAME);
    EXPECT_EQ(readBytes(FILE_NAME), "7|Ann|Lee|555\r\n1|Bob|B|2\r\n");
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, and so given to nobody";
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, 0u);
    EXPECT_EQ(listDirectory(), (std::vector<std::string>{FILE_NAME}));
}

TEST_F(FileKindsTest, AWritableFileInADirectoryThatRefusesATemporaryIsWrittenInPlace) {
    writeBytes(FILE_NAME, OLD_BYTES);
    ASSERT_EQ(::chown(FILE_NAME.c_str(), NOBODY, NOGROUP), 0);  // nobody's own file
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(".", 0755), 0);  // in root's directory
    loadContacts();
    const struct stat before = statOf(FILE_NAME);
    EXPECT_EXIT(store_test::asUnprivileged([] {
                    addContact({1, "Bob", "B", "2"});
                    std::exit(0);
                }),
                ::testing::ExitedWithCode(0), "");
    const struct stat after = statOf(FILE_NAME);
    EXPECT_EQ(readBytes(FILE_NAME), "7|Ann|Lee|555\r\n1|Bob|B|2\r\n");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, NOBODY);
}

TEST_F(FileKindsTest, AReplacementKeepsOwnerGroupAndMode) {
    writeBytes(FILE_NAME, OLD_BYTES);
    ASSERT_EQ(::chown(FILE_NAME.c_str(), NOBODY, NOGROUP), 0);
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0640), 0);
    loadContacts();
    const struct stat before = statOf(FILE_NAME);
    addContact({1, "Bob", "B", "2"});  // saved by root, who may give the file to nobody
    const struct stat after = statOf(FILE_NAME);
    EXPECT_EQ(readBytes(FILE_NAME), "7|Ann|Lee|555\r\n1|Bob|B|2\r\n");
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
    EXPECT_EQ(after.st_uid, NOBODY);
    EXPECT_EQ(after.st_gid, NOGROUP);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// The user's own file whose group alone is another one (the user's other group, say):
// the replacement gives it that group again, not the user's.
TEST_F(FileKindsTest, AReplacementKeepsAGroupThatAloneDiffers) {
    writeBytes(FILE_NAME, OLD_BYTES);
    ASSERT_EQ(::chown(FILE_NAME.c_str(), 0, NOGROUP), 0);  // root's file, group nogroup
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0660), 0);
    loadContacts();
    const struct stat before = statOf(FILE_NAME);
    addContact({1, "Bob", "B", "2"});
    const struct stat after = statOf(FILE_NAME);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, NOGROUP);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
}

}  // namespace
