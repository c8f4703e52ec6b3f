// A multi-piece state file (the states of several pieces one after another) is refused by the
// one-piece loader, which would continue its first piece only, and each of its pieces loads at
// its own offset.
#include <gtest/gtest.h>

#include <string>

#include "files/dump_file.h"
#include "tests/files/file_test_helpers.h"
#include "tests/support/test_sink.h"

namespace {

TEST(MultiPieceFile, OnePieceLoaderRefusesItAndEachPieceLoadsAtItsOffset) {
    reset_engine_for_test();
    settings.row_count = 5;
    settings.col_count = 5;
    settings.gen_count = 4;
    settings.trans_x = 1;
    settings.trans_y = 1;
    ASSERT_TRUE(prepare_engine_search());
    const std::string one = scratch_path("one_piece.qrd");
    write_dump(active_search(), from_utf8(one).c_str());
    const std::string piece = file_text(one);
    ASSERT_FALSE(piece.empty());
    const std::string two = scratch_path("two_pieces.qrd");
    put_file(two, piece + piece);

    std::unique_ptr<Search> fresh = make_search();
    fresh->settings = settings;
    clear_search_state(*fresh);
    reports.clear();
    EXPECT_FALSE(read_dump(*fresh, from_utf8(two).c_str()));
    ASSERT_FALSE(reports.messages.empty());
    EXPECT_NE(u8(reports.messages.back()).find("holds several pieces"), std::string::npos)
        << u8(reports.messages.back());

    for (long offset : {0L, static_cast<long>(piece.size())}) {
        std::unique_ptr<Search> s = make_search();
        s->settings = settings;
        clear_search_state(*s);
        EXPECT_TRUE(read_dump_at(*s, from_utf8(two).c_str(), offset)) << offset;
        EXPECT_EQ(s->settings.row_count, 5);
    }
    std::remove(one.c_str());
    std::remove(two.c_str());
}

} // namespace
