/*
 * Gives tests a screen to read, folders and files to work with, and a way to run programs through
 * the shell. MakeTempDir notes each folder in a shared list, and a test listener empties that list
 * after each test and once more at the end of the program. RunCapturing adds a separate error file
 * to RunIn. ScreenRows and CountColor read the live screen, so a test opens it and draws first.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/graphics.h"

void OpenTestScreen() {
    int16_t driver = 0, mode = 0;
    DetectGraph(driver, mode);
    InitGraph(driver, mode, Text(""));
}

std::vector<std::string> ScreenRows(int x1, int y1, int x2, int y2) {
    std::vector<std::string> rows;
    for (int y = y1; y <= y2; ++y) {
        std::string row;
        // The mask keeps the index within the sixteen digits; colour 12 gives "c".
        for (int x = x1; x <= x2; ++x) row += "0123456789abcdef"[GetPixel(x, y) & 15];
        rows.push_back(row);
    }
    return rows;
}

int CountColor(int x1, int y1, int x2, int y2, uint8_t c) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += GetPixel(x, y) == c;
    return n;
}

CountedString Text(const char* s) { return MakeCounted(s); }

namespace {

std::vector<std::string> gMadeDirs;  // by MakeTempDir, not yet removed

void RemoveMadeDirs() {
    namespace fs = std::filesystem;
    // A folder the test has already removed is still listed; the walk then ends at once and
    // remove_all counts a missing path as no error.
    for (const std::string& dir : gMadeDirs) {
        std::error_code ec;
        // A test may have taken the write bit from a folder inside.
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // The bits are added before the iterator steps into the folder, so it can be entered
            // and emptied. Links are left out because permissions would follow them and change a
            // folder elsewhere.
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
        fs::remove_all(dir, ec);
        if (ec) std::fprintf(stderr, "cannot remove %s: %s\n", dir.c_str(), ec.message().c_str());
    }
    gMadeDirs.clear();
}

// Removes the folders a test made once it has ended, whether it passed or not.
class TempDirCleaner : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { RemoveMadeDirs(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { RemoveMadeDirs(); }
};

// Runs before main, so the listener is in place for the first test. Append takes ownership of it.
[[maybe_unused]] const bool gCleanerInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempDirCleaner);
    return true;
}();

}  // namespace

std::string MakeTempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR means /tmp. mkdtemp writes over the six X's, hence the writable,
    // null-terminated copy. It makes the folder with mode 0700, so a test running a command as
    // another user must open it up first.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fourfall-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    gMadeDirs.push_back(buf.data());
    return buf.data();
}

// A file that cannot be opened gives "", the same as an empty one.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

Image ReadPng(const std::string& path) {
    Image img;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return img;
    // The format must be set before the size is taken, since PNG_IMAGE_SIZE depends on it: 640 x
    // 480 in RGB takes 921600 bytes.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> data(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, data.data(), 0, nullptr)) return img;
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    img.rgb = std::move(data);
    return img;
}

std::string ScoreRecordBytes(const std::string& name, int16_t points, const std::string& date) {
    // A name of 20 ends at byte 20 and a date of 8 at byte 31, so longer ones would break the
    // layout. Points of 300 (0x012C) are stored as 2C 01.
    std::string r(32, '\0');
    r[0] = static_cast<char>(name.size());
    r.replace(1, name.size(), name);
    r[21] = static_cast<char>(static_cast<uint16_t>(points) & 0xFF);
    r[22] = static_cast<char>(static_cast<uint16_t>(points) >> 8);
    r[23] = static_cast<char>(date.size());
    r.replace(24, date.size(), date);
    return r;
}

uint32_t EgaRgb(int c) {
    static const uint32_t kColors[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    return kColors[c & 15];
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
    // added and the word reopened: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int RunIn(const std::string& dir, const std::string& command, std::string* out) {
    // The command goes in unquoted so that it may use shell syntax; callers quote their own words.
    // If cd fails, a command joined by && does not run.
    const std::string full = "cd " + Quote(dir) + " && " + command;
    std::FILE* p = popen(full.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // The output is read to its end first, even when out is null, so the child never blocks on a
    // full pipe.
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CommandOutcome RunCapturing(const std::string& dir, const std::string& command) {
    const std::string errDir = MakeTempDir();
    CommandOutcome r;
    // The redirection binds to the last command of a chain only: in "umask 0277 && env ..." it
    // catches what env and its program write.
    r.code = RunIn(dir, command + " 2>" + Quote(errDir + "/stderr.txt"), &r.out);
    r.err = ReadFile(errDir + "/stderr.txt");
    std::filesystem::remove_all(errDir);
    return r;
}

std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator promises no order, so sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}
