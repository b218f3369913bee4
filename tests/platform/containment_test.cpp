#include "platform/containment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "Links.h"
#include "OnlyOn.h"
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
        const fs::path base = tmp.Path();
        ASSERT_TRUE(test::MakeLink(base / "OUT", base / "APP/fora"));
        ASSERT_TRUE(test::MakeLink(base / "OUT/secret.txt", base / "APP/PDF/link.TXT"));
        ASSERT_TRUE(test::MakeLink(base / "OUT/none.txt", base / "APP/PDF/dangling.TXT"));
        ASSERT_TRUE(test::MakeLink("REL1.TXT", base / "APP/PDF/inner.TXT"));
        ASSERT_TRUE(test::MakeLink("PDF", base / "APP/alias"));
        ASSERT_TRUE(test::MakeLink("loop", base / "APP/loop"));
        app = tmp.Folder() + "APP/";
        real = test::Utf8Path(fs::canonical(base / "APP"));
    }

    void TearDown() override { test::RemoveLinksMade(); }

    // A path below the real application folder, with the system's separators.
    std::string Real(std::string relative) const {
        for (char& c : relative)
            if (c == '/') c = char(fs::path::preferred_separator);
        return real + relative;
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
        EXPECT_EQ(*got, Real(c.expected)) << c.path;
    }
}

TEST_F(Containment, AbsolutePathsBelowTheFolderAreAccepted) {
    EXPECT_EQ(ResolveInside(app, app + "PDF\\REL1.TXT", PathUse::File), Real("/PDF/REL1.TXT"));
    EXPECT_EQ(ResolveInside(app, real + "/remessa", PathUse::Folder), Real("/REMESSA"));
    // The folder given without its trailing separator works the same.
    EXPECT_EQ(ResolveInside(real, "PDF/REL1.TXT"), Real("/PDF/REL1.TXT"));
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
        {"PDF", PathUse::NewFile, false},           {"PDF\\missing.TXT", PathUse::NewFile, true},
        {"PDF\\REL1.TXT", PathUse::Folder, false},  {"RETORNO", PathUse::Folder, true},
        {"PDF\\REL1.TXT\\x", PathUse::File, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveInside(app, c.path, c.use).has_value(), c.accepted) << c.path;
}

#ifdef _WIN32
// What Windows adds: names that are devices in every folder, alternate data streams, names
// the system would shorten to another, network and device paths, other drives.
TEST_F(Containment, WindowsDevicesStreamsAndOtherDrivesAreRefused) {
    const std::string drive = real.substr(0, 2);  // "C:"
    const std::string other = drive == "Q:" ? "R:" : "Q:";
    const std::string cases[] = {
        "NUL",
        "con.txt",
        "PDF\\Com1.TXT",
        "lpt9 .zip",
        "PDF\\REL1.TXT:hidden",
        "PDF\\REL1.TXT::$DATA",
        "PDF:stream\\x",
        "...",
        "PDF\\*.TXT",
        "PDF\\REL?.TXT",
        "\\\\?\\" + real + "\\PDF\\REL1.TXT",  // the same file, by a device path
        "\\\\.\\PhysicalDrive0",
        "//server/share/x",
        other + "\\x.txt",
        drive + "PDF\\REL1.TXT",  // relative to the drive's current folder
    };
    for (const std::string& c : cases)
        for (PathUse use : {PathUse::Anything, PathUse::NewFile})
            EXPECT_FALSE(ResolveInside(app, c, use).has_value()) << c;
    // Names that merely look alike stay usable.
    EXPECT_EQ(ResolveInside(app, "PDF\\CONSOLE.TXT", PathUse::NewFile), Real("/PDF/CONSOLE.TXT"));
    EXPECT_EQ(ResolveInside(app, "PDF\\COM10.TXT", PathUse::NewFile), Real("/PDF/COM10.TXT"));
    // An absolute path on the folder's own drive, in another letter case, is inside.
    std::string lower = real;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ResolveInside(app, lower + "\\pdf\\rel1.txt", PathUse::File), Real("/PDF/REL1.TXT"));
}
#endif

// A named pipe is no file to read or to write over.
TEST_F(Containment, APipeIsNoFile) {
    LMV_LINUX_ONLY("named pipes in the file system are a Linux kind of entry");
    ASSERT_TRUE(test::MakeFifo(tmp.Path() / "APP/PDF/pipe.TXT"));
    EXPECT_FALSE(ResolveInside(app, "PDF\\pipe.TXT", PathUse::File).has_value());
    EXPECT_FALSE(ResolveInside(app, "PDF\\pipe.TXT", PathUse::NewFile).has_value());
    EXPECT_TRUE(ResolveInside(app, "PDF\\pipe.TXT", PathUse::Anything).has_value());
}

TEST_F(Containment, AMissingApplicationFolderContainsNothing) {
    EXPECT_FALSE(ResolveInside(tmp.Folder() + "NOWHERE/", "x").has_value());
}

}  // namespace
}  // namespace lmv::platform
