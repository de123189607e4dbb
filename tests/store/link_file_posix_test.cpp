// The link file as POSIX systems keep it: beside the file a symbolic link named the book
// leads to, and with the book's owner, group and mode, since it holds the book's texts.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "other_user.h"
#include "required_tests.h"
#include "store/link_file.h"

namespace {

namespace fs = std::filesystem;

// Checks where the link file is placed on a POSIX system and which mode, owner and group it gets.
// Each test makes a book in a fresh temporary folder, writes a one-card link through the book's
// path, then looks at the link file with stat or reads it back. The book needs its final mode and
// owner before writeBookLink is called, since the link file takes them from the book at that
// moment.
BookLink oneCard() {
    BookLink link;
    link.folder = "/srv/cards";
    LinkedCard card;
    card.id = 7;
    card.uid = "u7";
    card.fileName = "u7.vcf";
    card.agreed = {"Ann", "Lee", "555"};
    link.cards.push_back(card);
    return link;
}

class LinkFilePosixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "link_file_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string at(const std::string& name) const { return folder_ + "/" + name; }
    // The mode is set by chmod once the file exists, since the umask would take bits from a mode
    // given at creation.
    void makeBook(const std::string& name, mode_t mode) const {
        std::ofstream(at(name)) << "7|Ann|Lee|555\r\n";
        ASSERT_EQ(::chmod(at(name).c_str(), mode), 0);
    }

  private:
    std::string folder_;
};

TEST_F(LinkFilePosixTest, LiesBesideTheFileASymbolicLinkLeadsTo) {
    ASSERT_EQ(::mkdir(at("real").c_str(), 0755), 0);
    makeBook("real/Book.txt", 0644);
    // The target is relative, so it resolves from the symbolic link's own folder. The link file is
    // then named after Book.txt, not after Contacts.txt.
    ASSERT_EQ(::symlink("real/Book.txt", at("Contacts.txt").c_str()), 0);
    EXPECT_EQ(linkFilePathFor(at("Contacts.txt")), at("real/.Book.txt.link"));
    ASSERT_TRUE(writeBookLink(at("Contacts.txt"), oneCard()));
    EXPECT_TRUE(fs::exists(at("real/.Book.txt.link")));
    EXPECT_EQ(readBookLink(at("Contacts.txt")).link, oneCard());
}

TEST_F(LinkFilePosixTest, TakesTheBooksModeWhateverTheUmaskAndItsOwnWas) {
    makeBook("Contacts.txt", 0640);
    // With umask 0 nothing is masked, so a file left at a wide creation mode would show. The umask
    // belongs to the whole process and is put back before the assertion, which leaves the test on
    // failure.
    const mode_t previous = ::umask(0);
    const bool written = writeBookLink(at("Contacts.txt"), oneCard());
    ::umask(previous);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(::stat(at(".Contacts.txt.link").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // The book's mode changed since: the next write follows it.
    ASSERT_EQ(::chmod(at("Contacts.txt").c_str(), 0600), 0);
    // The old link file is made wider than the book: a write that kept its mode would end at 0666,
    // not 0600.
    ASSERT_EQ(::chmod(at(".Contacts.txt.link").c_str(), 0666), 0);
    ASSERT_TRUE(writeBookLink(at("Contacts.txt"), oneCard()));
    ASSERT_EQ(::stat(at(".Contacts.txt.link").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(LinkFilePosixTest, TakesTheBooksOwnerAndGroup) {
    if (::geteuid() != 0) {
        SKIP_UNLESS_REQUIRED() << "only root may give a file to another user";
    }
    makeBook("Contacts.txt", 0600);
    ASSERT_EQ(::chown(at("Contacts.txt").c_str(), other_user::USER, other_user::GROUP), 0);
    ASSERT_TRUE(writeBookLink(at("Contacts.txt"), oneCard()));
    struct stat info {};
    ASSERT_EQ(::stat(at(".Contacts.txt.link").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, other_user::USER);
    EXPECT_EQ(info.st_gid, other_user::GROUP);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

}  // namespace
