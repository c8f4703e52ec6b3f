// SPDX-License-Identifier: MIT
// The collection a state carries (--collect): a committing save writes it, the state still loads,
// and it reads back as the objects that were collected, so that a continued run's collection is
// byte for byte the one it would have made in one go; a damaged record is refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/error_report.h"
#include "files/carried_collection.h"
#include "files/dump_file.h"
#include "tests/files/file_test_helpers.h"
#include "tests/support/test_sink.h"

namespace {

Pattern pattern_of(int width, int height, std::vector<uint8_t> cells) {
    Pattern p;
    p.width = width;
    p.height = height;
    p.cells = std::move(cells);
    return p;
}

// A small search's state, saved while it carries a collection.
std::string save_carrying(const std::string& path, const std::vector<CollectEntry>& entries) {
    reset_engine_for_test();
    settings.row_count = 4;
    settings.col_count = 5;
    settings.gen_count = 2;
    EXPECT_TRUE(prepare_engine_search());
    carry_collection(path);
    for (const CollectEntry& entry : entries) carry_collected(entry, "B3/S23");
    EXPECT_TRUE(reported_ok(write_dump(active_search(), path)));
    release_cells(active_search());
    return file_text(path);
}

} // namespace

TEST(CarriedCollection, ASaveCarriesTheCollectionAndItReadsBack) {
    const std::vector<CollectEntry> entries = {
        {pattern_of(2, 2, {1, 1, 1, 1}), "xs4_33"},
        // Unknown cells are drawn dead in the collection, so they are carried dead.
        {pattern_of(3, 2, {1, 2, 0, 2, 1, 1}), "incomplete object"},
        {pattern_of(1, 1, {1}), "two\nlines"},
        // Longer than a state's line may be (an apgcode of a large object).
        {pattern_of(1, 1, {1}), "xp2_" + std::string(2500, 'a')},
    };
    const std::string path = scratch_path("collecting.qrd");
    const std::string text = save_carrying(path, entries);
    EXPECT_NE(text.find("\nO 4 B3/S23\nG xs4_33\ng x = 2, y = 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nL " + std::string(200, 'a') + "\n"), std::string::npos);
    const std::string carried = collection_lines_to_commit();

    // The state loads as any other, and its collection reads back line for line.
    reset_engine_for_test();
    prepare_for_load();
    set_state_file(path);
    ASSERT_TRUE(reported_ok(load_search(settings.state_file_name)))
        << (reports.messages.empty() ? "" : reports.messages[0]);
    CarriedCollection read;
    std::string error;
    ASSERT_TRUE(read_carried_collection(path, read, error)) << error;
    EXPECT_TRUE(read.recorded);
    EXPECT_EQ(read.rule, "B3/S23");
    ASSERT_EQ(read.entries.size(), entries.size());
    EXPECT_EQ(read.entries[1].pattern.width, 3);
    EXPECT_EQ(read.entries[1].pattern.height, 2);
    EXPECT_EQ(read.entries[1].pattern.cells, (std::vector<uint8_t>{1, 0, 0, 0, 1, 1}));
    EXPECT_EQ(read.entries[1].label, "incomplete object");
    EXPECT_EQ(read.entries[2].label, "two lines");
    EXPECT_EQ(read.entries[3].label, entries[3].label);
    EXPECT_EQ(carried_collection_lines(read), carried);
    // The collection drawn from what was read is the one drawn from what was collected.
    EXPECT_EQ(collect_rle(read.entries, BlockText{}), collect_rle(entries, BlockText{}));

    // A save that commits nothing (the window's) carries no collection: its run collected none.
    stop_carrying_collection();
    write_dump(active_search(), path + ".again");
    release_cells(active_search());
    EXPECT_EQ(file_text(path + ".again").find("\nO "), std::string::npos);
    ASSERT_TRUE(read_carried_collection(path + ".again", read, error)) << error;
    EXPECT_FALSE(read.recorded);

    // An empty collection is a record too: a continued run knows it missed nothing.
    save_carrying(path, {});
    ASSERT_TRUE(read_carried_collection(path, read, error)) << error;
    EXPECT_TRUE(read.recorded);
    EXPECT_TRUE(read.entries.empty());
    stop_carrying_collection();

    struct Damage {
        const char* name;
        std::string from, to;
    };
    const std::vector<Damage> damages = {
        {"a count that is not the objects'", "\nO 4 ", "\nO 5 "},
        {"a count that is no number", "\nO 4 ", "\nO x "},
        {"an object's cells torn", "\ng 2o$2o!\n", "\ng 2o$2"},
        {"cells before any object", "\nO 4 B3/S23\nG xs4_33\n", "\nO 4 B3/S23\n"},
    };
    for (const Damage& d : damages) {
        std::string damaged = text;
        const size_t at = damaged.find(d.from);
        ASSERT_NE(at, std::string::npos) << d.name;
        damaged.replace(at, d.from.size(), d.to);
        put_file(path, damaged);
        EXPECT_FALSE(read_carried_collection(path, read, error)) << d.name;
        EXPECT_NE(error.find(path), std::string::npos) << d.name << ": " << error;
    }
    for (const char* suffix : {"", ".again"}) std::remove((path + suffix).c_str());
}
