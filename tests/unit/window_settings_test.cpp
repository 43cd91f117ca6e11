// The window's settings file: what it says, what the window writes back, the
// folder it lives in, and what a run makes of it.
#include "platform/window/window_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/test_support.h"

namespace {

// A damaged file counts as a whole: its row expects every setting at its default, even where good
// lines come before the bad one. An unknown key is no damage, so the misspelt "integr-scale no" is
// kept as a line, and so is "Fullscreen yes", because keys are matched by case.
TEST(WindowSettings, ParsesGoodFilesAndRefusesDamagedOnes) {
    const std::string longName(kSettingsLineMax - 5, 'a');  // "name " and the name: the limit
    const struct {
        const char* what;
        // A std::string, since two rows hold NUL bytes and give their length outright; a plain
        // literal would end at the first NUL.
        std::string text;
        bool good;
        bool fullscreen, integerScale, arrowKeys;
        std::string name;
        // Lines with unknown keys, whole and in the order of the file.
        std::vector<std::string> others;
        const char* error;  // a part of the reason, for a damaged file
    } cases[] = {
        {"empty", "", true, false, false, false, "", {}, nullptr},
        {"all on",
         "fullscreen yes\ninteger-scale yes\narrow-keys yes\nname Ann\n",
         true,
         true,
         true,
         true,
         "Ann",
         {},
         nullptr},
        {"comments, blank lines, no last newline",
         "# a\n\n   \n  # b\nintegr-scale no\nfullscreen yes",
         true,
         true,
         false,
         false,
         "",
         {"integr-scale no"},
         nullptr},
        {"tabs, runs of blanks and CRLF",
         "\tfullscreen \t yes \r\narrow-keys\tno\r\n",
         true,
         true,
         false,
         false,
         "",
         {},
         nullptr},
        {"a name with spaces",
         "name  Anna Maria  \n",
         true,
         false,
         false,
         false,
         "Anna Maria",
         {},
         nullptr},
        {"unknown keys are kept",
         "volume 7\nfullscreen no\nFullscreen yes\nlonely\n",
         true,
         false,
         false,
         false,
         "",
         {"volume 7", "Fullscreen yes", "lonely"},
         nullptr},
        {"a line at the limit",
         "name " + longName,
         true,
         false,
         false,
         false,
         longName,
         {},
         nullptr},
        {"a value not yes or no",
         "fullscreen yes\narrow-keys maybe\n",
         false,
         false,
         false,
         false,
         "",
         {},
         "line 2: arrow-keys is yes or no"},
        {"yes in capitals",
         "integer-scale YES\n",
         false,
         false,
         false,
         false,
         "",
         {},
         "line 1: integer-scale is yes or no"},
        {"a key without a value",
         "\n\nfullscreen\n",
         false,
         false,
         false,
         false,
         "",
         {},
         "line 3: fullscreen has no value"},
        {"a name without a value",
         "name   \n",
         false,
         false,
         false,
         false,
         "",
         {},
         "line 1: name has no value"},
        {"a key twice",
         "fullscreen yes\nfullscreen no\n",
         false,
         false,
         false,
         false,
         "",
         {},
         "line 2: fullscreen is given twice"},
        {"a control character",
         "fullscreen yes\nname A\x1b[2J\n",
         false,
         false,
         false,
         false,
         "",
         {},
         "line 2: a control character"},
        {"a NUL byte",
         std::string("fullscreen yes\0\n", 16),
         false,
         false,
         false,
         false,
         "",
         {},
         "line 1: a control character"},
        {"a line over the limit",
         "fullscreen yes\nname " + longName + "b\n",
         false,
         false,
         false,
         false,
         "",
         {},
         "line 2: longer than 1000 characters"},
        {"a file over the limit",
         std::string(kSettingsFileMax + 1, '#'),
         false,
         false,
         false,
         false,
         "",
         {},
         "longer than 65536 bytes"},
        {"binary",
         std::string("\x89PNG\r\n\x1a\n\0\0", 10),
         false,
         false,
         false,
         false,
         "",
         {},
         "a control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowSettings s;
        // The old values differ from the defaults, so a parse that leaves a field untouched is
        // caught. In "fullscreen yes" followed by "arrow-keys maybe", the yes already read must
        // not remain either.
        s.fullscreen = s.arrowKeys = true;  // whatever was there before goes
        s.others = {"stale"};
        std::string error;
        EXPECT_EQ(ParseWindowSettings(c.text, s, error), c.good) << error;
        EXPECT_EQ(s.fullscreen, c.fullscreen);
        EXPECT_EQ(s.integerScale, c.integerScale);
        EXPECT_EQ(s.arrowKeys, c.arrowKeys);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.others, c.others);
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// The three settings cover nothing set, a name with unknown lines, and integer scale alone.
// Comparing field by field shows that the writer produces only what the parser accepts.
TEST(WindowSettings, WhatIsWrittenReadsBackTheSame) {
    WindowSettings a;
    WindowSettings b;
    b.fullscreen = true;
    b.arrowKeys = true;
    b.name = "Anna Maria";
    b.others = {"volume 7", "colour-theme dark blue"};
    WindowSettings c;
    c.integerScale = true;
    for (const WindowSettings& s : {a, b, c}) {
        const std::string text = FormatWindowSettings(s);
        // The parser skips lines that begin with #, so this heading does not come back among the
        // others.
        ASSERT_EQ(text.rfind("# ", 0), 0u) << "the file says what it is";
        // With a newline at the end, text added to the file starts a line of its own; a test below
        // appends a name that way.
        ASSERT_EQ(text.back(), '\n');
        WindowSettings read;
        std::string error;
        ASSERT_TRUE(ParseWindowSettings(text, read, error)) << error << "\n" << text;
        EXPECT_EQ(read.fullscreen, s.fullscreen);
        EXPECT_EQ(read.integerScale, s.integerScale);
        EXPECT_EQ(read.arrowKeys, s.arrowKeys);
        EXPECT_EQ(read.name, s.name);
        EXPECT_EQ(read.others, s.others);
    }
    const std::string text = FormatWindowSettings(b);
    // The three switches are written in this order even when they are no, and the name follows
    // them.
    EXPECT_NE(text.find("\nfullscreen yes\ninteger-scale no\narrow-keys yes\nname Anna Maria\n"),
              std::string::npos)
        << text;
    // The parser refuses a name without a value, so an empty name written out would make the whole
    // file damaged at the next start.
    EXPECT_EQ(FormatWindowSettings(a).find("\nname "), std::string::npos)
        << "no name line without a name";
}

// Either variable counts only as an absolute path. An empty or relative xdg falls back to home,
// and if home is unset, empty or relative as well, the result is an empty string, meaning no
// folder.
TEST(WindowSettings, FolderIsXdgConfigHomeOrTheHomeFoldersConfig) {
    const struct {
        const char *xdg, *home, *folder;
    } cases[] = {
        {"/x/conf", "/home/ann", "/x/conf/fourfall"},
        {nullptr, "/home/ann", "/home/ann/.config/fourfall"},
        {"", "/home/ann", "/home/ann/.config/fourfall"},
        {"conf", "/home/ann", "/home/ann/.config/fourfall"},
        {"/x/conf", nullptr, "/x/conf/fourfall"},
        {nullptr, "home/ann", ""},
        {"conf", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowSettingsFolderFrom(c.xdg, c.home), c.folder)
            << (c.xdg ? c.xdg : "unset") << ", " << (c.home ? c.home : "unset");
    }
}

// A run's settings under XDG_CONFIG_HOME=<dir>/config, and what it writes
// when its window closes; the lines it writes on standard error are kept.
class WindowSettingsRun : public ::testing::Test {
   protected:
    void SetUp() override {
        dir_ = MakeTempDir();
        // Others may enter the folder, because two tests give up root for user 65534 and must
        // still reach the files below it.
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
        folder_ = dir_ + "/config/fourfall";
        file_ = folder_ + "/settings";
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // The value is copied because setenv may invalidate the pointer from getenv. hadOld_ tells
        // a variable that was unset from one that was empty, so TearDown can restore either.
        if (old) old_ = old;
        hadOld_ = old != nullptr;
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) {
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }
    void Put(const std::string& text) {
        std::filesystem::create_directories(folder_);
        WriteFile(file_, text);
    }
    // Starts a run: the options must be handed over before the file is loaded. Loading is expected
    // to return true even for a damaged or unreadable file, which shows only in err_ and in the
    // defaults. err_ is replaced here, while Keep adds to it, so afterwards it holds the lines of
    // the whole run.
    WindowSettings Load(const WindowSettingsGiven& given = {}) {
        UseWindowSettings("fourfall", given);
        testing::internal::CaptureStderr();
        WindowSettings s;
        EXPECT_TRUE(LoadWindowSettings(s));
        err_ = testing::internal::GetCapturedStderr();
        return s;
    }
    void Keep(bool fullscreen, bool integerScale) {
        testing::internal::CaptureStderr();
        KeepWindowSettings(fullscreen, integerScale);
        err_ += testing::internal::GetCapturedStderr();
    }
    std::string dir_, folder_, file_, err_, old_;
    bool hadOld_ = false;
};

TEST_F(WindowSettingsRun, TheFileIsMadeAndReadBackAndAnOptionWinsForItsRun) {
    // No file exists yet: that gives the defaults, and the check of err_ below shows that it is
    // not reported.
    EXPECT_FALSE(Load().fullscreen);
    Keep(true, false);
    EXPECT_EQ(err_, "");
    struct stat st {};
    ASSERT_EQ(stat(folder_.c_str(), &st), 0) << "the folder was not made";
    // The folder is made for its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& e : std::filesystem::directory_iterator(folder_))
        EXPECT_EQ(e.path().filename(), "settings") << "a temporary file was left";

    Put(ReadFile(file_) + "name Ann\nvolume 7\n");
    WindowSettings s = Load();
    EXPECT_TRUE(s.fullscreen);
    EXPECT_FALSE(s.arrowKeys);
    EXPECT_EQ(SettingsName(), "Ann");

    WindowSettingsGiven given;
    // An option given as false is not the same as one not given: it overrides the "fullscreen yes"
    // in the file.
    given.fullscreen = false;
    given.arrowKeys = true;
    s = Load(given);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_TRUE(s.arrowKeys);
    EXPECT_FALSE(s.integerScale) << "what is not given comes from the file";
    // The window closes as the run left it; the name and the unknown key stay.
    Keep(false, true);
    WindowSettings read;
    std::string error;
    ASSERT_TRUE(ParseWindowSettings(ReadFile(file_), read, error)) << error;
    EXPECT_FALSE(read.fullscreen);
    EXPECT_TRUE(read.integerScale);
    // The file had arrow-keys no and Keep is not told about the keys, so this yes comes from the
    // option of the run.
    EXPECT_TRUE(read.arrowKeys);
    EXPECT_EQ(read.name, "Ann");
    EXPECT_EQ(read.others, std::vector<std::string>{"volume 7"});
    EXPECT_EQ(err_, "");
}

// The first run makes the file and the second ends with the same settings. A new file moved into
// place would have another inode number, so an equal number shows that it was not replaced.
TEST_F(WindowSettingsRun, AFileAsTheWindowLeftItIsNotWrittenAgain) {
    Load();
    Keep(false, true);
    struct stat before {};
    ASSERT_EQ(stat(file_.c_str(), &before), 0);
    Load();
    Keep(false, true);
    struct stat after {};
    ASSERT_EQ(stat(file_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced with the same text";
}

TEST_F(WindowSettingsRun, ADamagedOrUnreadableFileIsOneLineAndTheDefaultsAndStaysAsItIs) {
    const std::vector<std::pair<const char*, std::function<void()>>> faults = {
        {"damaged", [&] { Put("fullscreen yes\nintegr-scale yes\narrow-keys on\n"); }},
        {"a folder in its place", [&] { std::filesystem::create_directories(file_); }},
        {"unreadable",
         [&] {
             Put("fullscreen yes\n");
             ASSERT_EQ(chmod(file_.c_str(), 0), 0);
         }},
    };
    for (const auto& [what, make] : faults) {
        SCOPED_TRACE(what);
        // Removes what the previous fault left, which may be a folder where the next one needs a
        // file.
        std::filesystem::remove_all(dir_ + "/config");
        make();
        // Root can read a file of mode 0, so under root the run is made as user 65534. The switch
        // comes after make(), which needs the rights to set the fault up.
        const bool root = geteuid() == 0;
        if (root && seteuid(65534) != 0) GTEST_SKIP() << "no seteuid";
        const WindowSettings s = Load();
        // Settings that differ from the file would normally be written. After a failed load
        // nothing is, and no second line is added, which is why err_ must hold exactly one.
        Keep(true, true);
        // Without root again, the cleanup and the tests that follow would run as the wrong user,
        // so the program stops.
        if (root && seteuid(0) != 0) std::abort();
        EXPECT_FALSE(s.fullscreen);
        EXPECT_FALSE(s.arrowKeys);
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
        EXPECT_EQ(err_.rfind("fourfall: ", 0), 0u) << err_;
        EXPECT_NE(err_.find(file_), std::string::npos) << err_;
        if (std::filesystem::is_regular_file(file_)) {
            chmod(file_.c_str(), 0644);
            // A file written by the window begins with "# ", so finding the old first line at
            // position 0 shows that it was left alone.
            EXPECT_EQ(ReadFile(file_).find("fullscreen yes\n"), 0u) << "the file was rewritten";
        }
    }
}

TEST_F(WindowSettingsRun, AFolderItCannotWriteInIsOneLineAndTheOldFileStays) {
    Put("fullscreen no\n");
    // The folder can still be read and entered but takes no new files. Loading therefore works
    // without a message, and the single line expected below comes from Keep.
    ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
    const bool root = geteuid() == 0;
    if (root && seteuid(65534) != 0) GTEST_SKIP() << "no seteuid";
    Load();
    Keep(true, false);
    if (root && seteuid(0) != 0) std::abort();
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_EQ(err_.rfind("fourfall: cannot keep the window's settings: ", 0), 0u) << err_;
    EXPECT_EQ(ReadFile(file_), "fullscreen no\n");
    // Gives back the right to write, without which the files inside could not be deleted by an
    // ordinary user.
    chmod(folder_.c_str(), 0755);
}

}  // namespace
