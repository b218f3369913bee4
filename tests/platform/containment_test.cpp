#include "platform/containment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "TempFolder.h"

namespace lmv::platform {
namespace {

namespace fs = std::filesystem;

// An application folder APP beside a folder OUT that job files must never reach.
class Containment : public ::testing::Test {
protected:
    void SetUp() override {
        tmp.Write("APP/PDF/REL1.TXT", "x");
        tmp.Write("APP/REMESSA/nota.XML", "x");
        tmp.Write("OUT/secret.txt", "s");
        fs::create_directories(tmp.Path() / "APP/RETORNO");
        fs::create_directory_symlink(tmp.Path() / "OUT", tmp.Path() / "APP/fora");
        fs::create_symlink(tmp.Path() / "OUT/secret.txt", tmp.Path() / "APP/PDF/link.TXT");
        fs::create_symlink(tmp.Path() / "OUT/none.txt", tmp.Path() / "APP/PDF/dangling.TXT");
        fs::create_symlink("REL1.TXT", tmp.Path() / "APP/PDF/inner.TXT");
        fs::create_directory_symlink("PDF", tmp.Path() / "APP/alias");
        fs::create_symlink("loop", tmp.Path() / "APP/loop");
        mkfifo((tmp.Path() / "APP/PDF/pipe.TXT").c_str(), 0600);
        app = tmp.Folder() + "APP/";
        real = fs::canonical(tmp.Path() / "APP").string();
    }

    test::TempFolder tmp;
    std::string app, real;
};

TEST_F(Containment, PathsInsideResolveToTheirRealCaseOnDisk) {
    struct Case {
        const char* path;
        PathUse use;
        const char* expected;  // below the real application folder; "" is the folder itself
    };
    const Case cases[] = {
        {"pdf\\rel1.txt", PathUse::File, "/PDF/REL1.TXT"},
        {"PDF/REL1.TXT", PathUse::NewFile, "/PDF/REL1.TXT"},
        {"PDF\\..\\PDF\\REL1.TXT", PathUse::File, "/PDF/REL1.TXT"},
        {".\\Remessa\\.\\nota.XML", PathUse::File, "/REMESSA/nota.XML"},
        {"REMESSA\\nota.ZIP", PathUse::NewFile, "/REMESSA/nota.ZIP"},
        {"SAIDA\\SUB\\a.PDF", PathUse::NewFile, "/SAIDA/SUB/a.PDF"},
        {"pdf\\", PathUse::Folder, "/PDF"},
        {"", PathUse::Folder, ""},
        {".", PathUse::Anything, ""},
        {"PDF\\inner.TXT", PathUse::File, "/PDF/REL1.TXT"},   // a link that stays inside
        {"ALIAS\\REL1.TXT", PathUse::File, "/PDF/REL1.TXT"},  // a folder link inside
        {"alias\\..\\REMESSA", PathUse::Folder, "/REMESSA"},
    };
    for (const Case& c : cases) {
        const auto got = ResolveInside(app, c.path, c.use);
        ASSERT_TRUE(got.has_value()) << c.path;
        EXPECT_EQ(*got, real + c.expected) << c.path;
    }
}

TEST_F(Containment, AbsolutePathsBelowTheFolderAreAccepted) {
    EXPECT_EQ(ResolveInside(app, app + "PDF\\REL1.TXT", PathUse::File), real + "/PDF/REL1.TXT");
    EXPECT_EQ(ResolveInside(app, real + "/remessa", PathUse::Folder), real + "/REMESSA");
    // The folder given without its trailing separator works the same.
    EXPECT_EQ(ResolveInside(real, "PDF/REL1.TXT"), real + "/PDF/REL1.TXT");
}

TEST_F(Containment, EveryWayOutIsRefused) {
    const std::string out = tmp.Folder() + "OUT/secret.txt";
    const std::string cases[] = {
        "..\\OUT\\secret.txt",
        "PDF\\..\\..\\OUT\\secret.txt",
        "..\\APP\\PDF\\REL1.TXT",  // out and back in: the step outside is refused all the same
        "..",
        "SAIDA\\..\\..\\x",
        "NOVA\\..\\PDF",  // ".." after a missing folder is not resolved on paper
        out,
        "/etc/passwd",
        tmp.Folder() + "APPX/x",  // a sibling whose name starts like the folder
        "\\OUT\\secret.txt",
        "\\\\server\\share\\x",
        "C:\\Windows\\x.txt",
        "c:x.txt",
        "fora\\secret.txt",   // folder link leading out
        "FORA\\new.zip",      // ... also for a file that does not exist yet
        "PDF\\link.TXT",      // file link leading out
        "PDF\\dangling.TXT",  // dangling link: writing through it would create OUT/none.txt
        "loop",               // a link to itself
        std::string("PDF\\REL1.TXT\0x", 14),
    };
    for (const std::string& c : cases)
        for (PathUse use : {PathUse::Anything, PathUse::NewFile})
            EXPECT_FALSE(ResolveInside(app, c, use).has_value()) << c;
}

TEST_F(Containment, TheKindOfEntryMustFitItsUse) {
    struct Case {
        const char* path;
        PathUse use;
        bool accepted;
    };
    const Case cases[] = {
        {"PDF\\missing.TXT", PathUse::File, false}, {"PDF", PathUse::File, false},
        {"PDF\\pipe.TXT", PathUse::File, false},    {"PDF\\pipe.TXT", PathUse::NewFile, false},
        {"PDF", PathUse::NewFile, false},           {"PDF\\missing.TXT", PathUse::NewFile, true},
        {"PDF\\REL1.TXT", PathUse::Folder, false},  {"RETORNO", PathUse::Folder, true},
        {"PDF\\pipe.TXT", PathUse::Anything, true}, {"PDF\\REL1.TXT\\x", PathUse::File, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveInside(app, c.path, c.use).has_value(), c.accepted) << c.path;
}

TEST_F(Containment, AMissingApplicationFolderContainsNothing) {
    EXPECT_FALSE(ResolveInside(tmp.Folder() + "NOWHERE/", "x").has_value());
}

}  // namespace
}  // namespace lmv::platform
