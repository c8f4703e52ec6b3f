// SPDX-License-Identifier: MIT
// An output checked against the committed length its state records: which tails are cut (this
// search's own appends, the last one torn) and which are refused (a gap, bytes that are not the
// ones journaled, a shorter or changed file), and the full-disk append that leaves no torn block.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/committed_output.h"
#include "tests/files/file_test_helpers.h"

namespace {

uint32_t crc_of(const std::string& bytes) {
    return crc_extend(crc_extend(0, nullptr, 0), bytes.data(), bytes.size());
}

struct TailCase {
    const char* name;
    std::string file;                 // what the output holds at the load
    std::vector<std::string> appends; // journaled after the committed "AAAA", in order
    long long gap;                    // extra offset of the second append (a foreign write)
    OutputCheck expected;
    const char* left; // the file afterwards
};

} // namespace

TEST(CommittedOutput, TailIsCutOnlyWhenTheJournalProvesIt) {
    const std::vector<TailCase> cases = {
        {"matches", "AAAA", {}, 0, OUTPUT_MATCHES, "AAAA"},
        {"two whole appends", "AAAAbbcc", {"bb", "cc"}, 0, OUTPUT_CUT, "AAAA"},
        {"the last one torn", "AAAAbbc", {"bb", "ccc"}, 0, OUTPUT_CUT, "AAAA"},
        {"journaled, never written", "AAAA", {"bb"}, 0, OUTPUT_MATCHES, "AAAA"},
        {"no journal", "AAAAbb", {}, 0, OUTPUT_REFUSED, "AAAAbb"},
        {"bytes not the journaled ones", "AAAAbX", {"bb"}, 0, OUTPUT_REFUSED, "AAAAbX"},
        {"more than the journal covers", "AAAAbbzz", {"bb"}, 0, OUTPUT_REFUSED, "AAAAbbzz"},
        {"a gap between appends", "AAAAbbxxcc", {"bb", "cc"}, 2, OUTPUT_REFUSED, "AAAAbbxxcc"},
        {"shorter than committed", "AAA", {}, 0, OUTPUT_REFUSED, "AAA"},
        {"committed part changed", "AxAA", {}, 0, OUTPUT_REFUSED, "AxAA"},
    };
    const std::string path = scratch_path("committed.txt");
    for (const TailCase& c : cases) {
        put_file(path, c.file);
        const OutputRecord record{path, 4, crc_of("AAAA")};
        std::vector<JournalEntry> journal;
        // An append from before the save is no part of the tail.
        journal.push_back({path, 0, 4, crc_of("AAAA")});
        long long at = 4;
        for (size_t i = 0; i < c.appends.size(); ++i) {
            if (i == 1) at += c.gap;
            const std::string& bytes = c.appends[i];
            journal.push_back({path, at, static_cast<long long>(bytes.size()), crc_of(bytes)});
            at += static_cast<long long>(bytes.size());
        }
        // Journal lines are read back from the lock file as text.
        for (JournalEntry& entry : journal) {
            JournalEntry read;
            ASSERT_TRUE(parse_journal_line(journal_line(entry), read)) << c.name;
            entry = read;
        }
        std::string message;
        EXPECT_EQ(check_output(record, journal, message), c.expected) << c.name << ": " << message;
        EXPECT_EQ(file_text(path), c.left) << c.name;
        if (c.expected != OUTPUT_MATCHES) {
            EXPECT_FALSE(message.empty()) << c.name;
        }
    }
    std::remove(path.c_str());
}

// A split of a prefix again cuts the earlier split's objects ("AAAA" kept before it, "bbcc" its
// own) only while the file is still what that split left.
TEST(CommittedOutput, AnEarlierRunsObjectsAreCutOnlyWhileTheFileIsAsItEnded) {
    struct Case {
        const char* name;
        std::string file;
        OutputCheck expected;
        const char* left;
    };
    const std::vector<Case> cases = {
        {"as it ended", "AAAAbbcc", OUTPUT_CUT, "AAAA"},
        {"cut back already", "AAAA", OUTPUT_MATCHES, "AAAA"},
        {"appended to since", "AAAAbbccdd", OUTPUT_REFUSED, "AAAAbbccdd"},
        {"shorter", "AAAAbb", OUTPUT_REFUSED, "AAAAbb"},
        {"its objects changed", "AAAAbXcc", OUTPUT_REFUSED, "AAAAbXcc"},
        {"what came before changed", "AxAAbbcc", OUTPUT_REFUSED, "AxAAbbcc"},
        {"what came before changed, then cut", "AxAA", OUTPUT_REFUSED, "AxAA"},
    };
    const std::string path = scratch_path("began.txt");
    for (const Case& c : cases) {
        put_file(path, c.file);
        std::string message;
        EXPECT_EQ(
            cut_back_to_start({path, 4, crc_of("AAAA")}, {path, 8, crc_of("AAAAbbcc")}, message),
            c.expected)
            << c.name << ": " << message;
        EXPECT_EQ(file_text(path), c.left) << c.name;
        if (c.expected != OUTPUT_MATCHES) {
            EXPECT_FALSE(message.empty()) << c.name;
        }
    }
    std::remove(path.c_str());
}

TEST(CommittedOutput, RecordLinesReadBack) {
    const OutputRecord record{"out dir/objects.rle", 1234, 0x89abcdef};
    OutputRecord read;
    ASSERT_TRUE(parse_output_record(output_record_line(record).c_str(), read));
    EXPECT_EQ(read.path, record.path);
    EXPECT_EQ(read.bytes, record.bytes);
    EXPECT_EQ(read.crc, record.crc);
    for (const char* bad : {"W 12 89abcdef", "W -1 89abcdef x", "W 12 89abcd x", "V 12 89abcdef x"})
        EXPECT_FALSE(parse_output_record(bad, read)) << bad;
}

TEST(CommittedOutput, AFailedAppendLeavesNoTornBlock) {
    const std::string path = scratch_path("full.txt");
    const std::string state = scratch_path("full.qrd");
    put_file(path, "0123456789");
    track_output(state, {path, 10, crc_of("0123456789")});
    std::string error;
    {
        // Writes past 16 bytes fail as on a full disk: the object's first 6 bytes fit.
        FileSizeLimit limit(16);
        EXPECT_FALSE(append_object_bytes(path, "abcdefghij", error));
    }
    EXPECT_EQ(file_text(path), "0123456789");
    EXPECT_TRUE(append_object_bytes(path, "abc", error)) << error;
    ASSERT_EQ(records_to_commit().size(), 1u);
    EXPECT_EQ(records_to_commit()[0].bytes, 13);
    EXPECT_EQ(records_to_commit()[0].crc, crc_of("0123456789abc"));
    // Another program's write is noticed at the next append.
    put_file(path, "0123456789abcX");
    EXPECT_FALSE(append_object_bytes(path, "d", error));
    EXPECT_NE(error.find("changed under this run"), std::string::npos) << error;
    stop_tracking_outputs();
    std::remove(path.c_str());
}
