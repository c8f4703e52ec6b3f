// SPDX-License-Identifier: MIT
// What a save does with what is at its name, outputs that never wait, and names of one file.
// Every case works in a folder of its own that the test makes and removes; the device is made
// there (a node of the null device when the test may make one, else a link to /dev/null), so
// that a save that wrongly replaced it replaces nothing of the system's.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "control/error_report.h"
#include "files/dump_file.h"
#include "files/file_paths.h"
#include "tests/files/file_test_helpers.h"
#include "tests/support/test_sink.h"

namespace {

namespace fs = std::filesystem;

std::string test_folder(const std::string& name) {
    const std::string folder = scratch_path("paths_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void make_socket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd); // the socket's name stays
}

void make_device(const std::string& path) {
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
    }
}

// What the case puts at the name; the file type the name must still lead to when the save is
// refused.
struct SaveCase {
    const char* name;
    std::function<std::string(const std::string& folder)> make; // returns the name saved to
    const char* refusal; // what the reason after "Cannot create “NAME”: " says, or null: saved
};

std::string long_name(const std::string& folder, size_t length) {
    return folder + "/" + std::string(length - 4, 'n') + ".qrd";
}

const SaveCase SAVE_CASES[] = {
    {"nothing_there", [](const std::string& f) { return f + "/new.qrd"; }, nullptr},
    {"regular_file",
     [](const std::string& f) {
         put_file(f + "/old.qrd", "old\n");
         return f + "/old.qrd";
     },
     nullptr},
    // A link stays a link: the file it leads to is the one replaced.
    {"link_to_a_file",
     [](const std::string& f) {
         put_file(f + "/target.qrd", "old\n");
         fs::create_symlink("target.qrd", f + "/link.qrd");
         return f + "/link.qrd";
     },
     nullptr},
    {"link_to_nothing",
     [](const std::string& f) {
         fs::create_symlink("made.qrd", f + "/link.qrd");
         return f + "/link.qrd";
     },
     nullptr},
    {"folder",
     [](const std::string& f) {
         fs::create_directories(f + "/sub");
         return f + "/sub";
     },
     "it is a folder"},
    {"fifo",
     [](const std::string& f) {
         EXPECT_EQ(mkfifo((f + "/pipe").c_str(), 0600), 0);
         return f + "/pipe";
     },
     "it is a FIFO (a named pipe)"},
    {"socket",
     [](const std::string& f) {
         make_socket(f + "/sock");
         return f + "/sock";
     },
     "it is a socket"},
    {"device",
     [](const std::string& f) {
         make_device(f + "/null");
         return f + "/null";
     },
     "it is a device"},
    {"link_to_a_device",
     [](const std::string& f) {
         fs::create_symlink("/dev/full", f + "/full");
         return f + "/full";
     },
     "it is a device"},
    {"link_to_a_fifo",
     [](const std::string& f) {
         EXPECT_EQ(mkfifo((f + "/pipe").c_str(), 0600), 0);
         fs::create_symlink("pipe", f + "/link");
         return f + "/link";
     },
     "it is a FIFO (a named pipe)"},
    {"no_folder", [](const std::string& f) { return f + "/none/state.qrd"; }, "does not exist"},
    // The longest names the file system takes: the temporary beside them is shortened.
    {"name_of_249", [](const std::string& f) { return long_name(f, 249); }, nullptr},
    {"name_of_255", [](const std::string& f) { return long_name(f, 255); }, nullptr},
    {"name_of_256", [](const std::string& f) { return long_name(f, 256); }, "File name too long"},
};

void PrintTo(const SaveCase& c, std::ostream* out) {
    *out << c.name;
}

class SaveTargetTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTargetTest, OnlyARegularFileOrNothingIsReplaced) {
    const SaveCase& c = GetParam();
    const std::string folder = test_folder(c.name);
    const std::string path = c.make(folder);
    struct stat before {};
    const bool existed = lstat(path.c_str(), &before) == 0;
    struct stat target_before {};
    stat(path.c_str(), &target_before);

    reset_engine_for_test();
    settings.row_count = 3;
    settings.col_count = 3;
    settings.gen_count = 1;
    ASSERT_TRUE(prepare_engine_search());
    const bool saved = reported_ok(write_dump(active_search(), path));
    release_cells(active_search());

    if (c.refusal != nullptr) {
        EXPECT_FALSE(saved);
        ASSERT_EQ(reports.messages.size(), 1u);
        const std::string message = reports.messages[0];
        EXPECT_EQ(message.rfind("Cannot create “" + path + "”: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        // What was there is there as it was.
        struct stat after {};
        if (existed) {
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
            EXPECT_EQ(after.st_ino, before.st_ino);
            struct stat target_after {};
            ASSERT_EQ(stat(path.c_str(), &target_after), 0);
            EXPECT_EQ(target_after.st_mode & S_IFMT, target_before.st_mode & S_IFMT);
            EXPECT_EQ(target_after.st_rdev, target_before.st_rdev);
        }
    } else {
        ASSERT_TRUE(saved) << (reports.messages.empty() ? "" : reports.messages[0]);
        EXPECT_TRUE(reports.messages.empty());
        if (existed && S_ISLNK(before.st_mode)) {
            EXPECT_TRUE(fs::is_symlink(path));
        }
        EXPECT_EQ(file_text(path).substr(0, 6), "V 103\n");
        // No temporary is left beside it, and what was saved loads.
        size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(entries, existed && S_ISLNK(before.st_mode) ? 2u : 1u);
        reset_engine_for_test();
        prepare_for_load();
        set_state_file(path);
        EXPECT_TRUE(reported_ok(load_search(settings.state_file_name)))
            << (reports.messages.empty() ? "" : reports.messages[0]);
        release_cells(active_search());
    }
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(AtTheName, SaveTargetTest, ::testing::ValuesIn(SAVE_CASES),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             return std::string(info.param.name);
                         });

std::string chosen_name;
bool choose_the_name(std::string& name) {
    name = chosen_name;
    return true;
}

TEST(SaveTarget, TheWindowsSaveRefusesWhatTheToolRefuses) {
    // The window's Save state asks for the name with a dialog; the save is the same.
    const std::string folder = test_folder("window");
    chosen_name = folder + "/chosen.fifo";
    ASSERT_EQ(mkfifo(chosen_name.c_str(), 0600), 0);
    reset_engine_for_test();
    settings.row_count = 3;
    settings.col_count = 3;
    settings.gen_count = 1;
    ASSERT_TRUE(prepare_engine_search());
    choose_save_file = choose_the_name;
    EXPECT_FALSE(reported_ok(write_dump_chosen(active_search())));
    choose_save_file = nullptr;
    release_cells(active_search());
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0],
              "Cannot create “" + chosen_name + "”: it is a FIFO (a named pipe)\n");
    struct stat info {};
    ASSERT_EQ(lstat(chosen_name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    fs::remove_all(folder);
}

TEST(SaveTarget, TheTemporaryIsShortenedNeverTheName) {
    const std::string folder = test_folder("temporary");
    EXPECT_EQ(temporary_name_for(folder + "/state.qrd"), folder + "/state.qrd.XXXXXX");
    const std::string longest = folder + "/" + std::string(255, 'n');
    const std::string temporary = temporary_name_for(longest);
    EXPECT_EQ(temporary, folder + "/" + std::string(248, 'n') + ".XXXXXX");
    // A long name of several-byte characters is not cut inside one.
    std::string wide;
    while (wide.size() + 3 <= 255) wide += "\xc3\xa9"; // é
    const std::string cut = temporary_name_for(folder + "/" + wide);
    const std::string base = cut.substr(folder.size() + 1, cut.size() - folder.size() - 8);
    EXPECT_LE(base.size() + 7, 255u);
    EXPECT_EQ(base.size() % 2, 0u) << base;
    fs::remove_all(folder);
}

TEST(OutputFile, AFifoWithoutAReaderIsRefusedAtOnceAndOneWithAReaderIsHeldOpen) {
    const std::string folder = test_folder("fifo_output");
    const std::string fifo = folder + "/out.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    EXPECT_EQ(open_for_append(fifo, error), nullptr);
    EXPECT_EQ(error, "Cannot create “" + fifo + "”: it is a FIFO (a named pipe) with no reader");

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    FILE* first = open_for_append(fifo, error);
    ASSERT_NE(first, nullptr);
    std::fputs("one\n", first);
    EXPECT_TRUE(close_appended(first));
    // Held open between two objects: the reader does not see the end of the stream.
    FILE* second = open_for_append(fifo, error);
    EXPECT_EQ(second, first);
    std::fputs("two\n", second);
    EXPECT_TRUE(close_appended(second));
    char text[16] = {};
    EXPECT_EQ(read(reader, text, sizeof text), 8);
    EXPECT_STREQ(text, "one\ntwo\n");
    close(reader);

    // A socket is no output either, and a regular file is appended to.
    make_socket(folder + "/sock");
    EXPECT_EQ(open_for_append(folder + "/sock", error), nullptr);
    EXPECT_EQ(error, "Cannot create “" + folder + "/sock”: it is a socket");
    put_file(folder + "/out.txt", "a\n");
    FILE* out = open_for_append(folder + "/out.txt", error);
    ASSERT_NE(out, nullptr);
    std::fputs("b\n", out);
    EXPECT_TRUE(close_appended(out));
    EXPECT_EQ(file_text(folder + "/out.txt"), "a\nb\n");
    fs::remove_all(folder);
}

TEST(FileIdentity, SpellingsAndLinksOfOneFileAreOneFile) {
    const std::string folder = test_folder("identity");
    fs::create_directories(folder + "/sub");
    put_file(folder + "/z.txt", "z\n");
    fs::create_symlink("z.txt", folder + "/link.txt");
    fs::create_hard_link(folder + "/z.txt", folder + "/hard.txt");
    fs::create_symlink(folder + "/sub", folder + "/sublink");
    struct Pair {
        std::string a, b;
        bool same;
    };
    const Pair pairs[] = {
        {folder + "/z.txt", folder + "/./z.txt", true},
        {folder + "/z.txt", folder + "/sub/../z.txt", true},
        {folder + "/z.txt", folder + "/link.txt", true},
        {folder + "/z.txt", folder + "/hard.txt", true},
        {folder + "/z.txt", folder + "/sub/z.txt", false},
        // Not there yet: the same place through other spellings of its folder.
        {folder + "/sub/new.qrd", folder + "/sublink/new.qrd", true},
        {folder + "/sub/new.qrd", folder + "//sub/./new.qrd", true},
        {folder + "/sub/new.qrd", folder + "/sub/other.qrd", false},
        // A link to nothing is the place a save through it creates.
        {folder + "/made.qrd", folder + "/dangling", true},
    };
    fs::create_symlink("made.qrd", folder + "/dangling");
    for (const Pair& p : pairs)
        EXPECT_EQ(same_file(file_identity(p.a), file_identity(p.b)), p.same) << p.a << " " << p.b;
    fs::remove_all(folder);
}

TEST(SaveTarget, AStateFileIsTellingFromAFileNamedLikeOne) {
    const std::string folder = test_folder("pieces");
    reset_engine_for_test();
    settings.row_count = 3;
    settings.col_count = 3;
    settings.gen_count = 1;
    ASSERT_TRUE(prepare_engine_search());
    const std::string state = folder + "/p-0001.qrd";
    ASSERT_TRUE(reported_ok(write_dump(active_search(), state)));
    release_cells(active_search());
    const std::string text = file_text(state);
    put_file(folder + "/precious.qrd", "precious\n");
    put_file(folder + "/cut.qrd", text.substr(0, text.size() / 2));
    std::string edited = text;
    edited[edited.find("\n2 ") + 1] = '0'; // a grid mark changed under the seal
    put_file(folder + "/edited.qrd", edited);
    put_file(folder + "/old.qrd", "V 102\n" + without_seals(text).substr(6));
    EXPECT_TRUE(is_state_file(state));
    EXPECT_TRUE(is_state_file(folder + "/old.qrd"));
    for (const char* other : {"precious.qrd", "cut.qrd", "edited.qrd", "missing.qrd"})
        EXPECT_FALSE(is_state_file(folder + "/" + other)) << other;
    ASSERT_EQ(mkfifo((folder + "/fifo.qrd").c_str(), 0600), 0);
    EXPECT_FALSE(is_state_file(folder + "/fifo.qrd"));
    fs::remove_all(folder);
}

} // namespace
