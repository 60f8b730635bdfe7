/*
 * Tests the reader of the tab-separated catalog, first on small contents that the fixture writes
 * to a temporary file and then on the real data file. Each line holds the libraries, the key, the
 * placeholder count and the text.
 */
#include "catalog_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules::catalog_data;

class catalog_data_test : public ::testing::Test {
protected:
    std::vector<catalog_entry> read(const std::string& content) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the reader opens the file. Binary mode keeps line ends as given.
        std::ofstream(path, std::ios::binary) << content;
        return read_catalog(path.string());
    }
    void TearDown() override { std::filesystem::remove(path); }

    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("catalog_data_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".tsv");
};

TEST_F(catalog_data_test, reads_entries_and_skips_comments_and_blank_lines) {
    const auto entries = read(
        "# comment\n"
        "\n"
        "libresthelper,libparser\ta.b\t1\tText \"%0:s\" with \\ back\\slash\n"
        "-\tc.-1\t0\t\xF0\x9F\x91\xBB\r\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].libraries, (std::vector<std::string>{"libresthelper", "libparser"}));
    EXPECT_EQ(entries[0].key, "a.b");
    EXPECT_EQ(entries[0].n, 1u);
    EXPECT_EQ(entries[0].text, "Text \"%0:s\" with \\ back\\slash");
    EXPECT_TRUE(entries[1].libraries.empty());
    // The carriage return before the line feed is not part of the text.
    EXPECT_EQ(entries[1].text, "\xF0\x9F\x91\xBB");
    EXPECT_EQ(object_name(entries[1].key), "c_neg1");
}

TEST_F(catalog_data_test, refuses_malformed_lines) {
    // In turn: a missing field, a count that is not a number, a fifth field, an empty key and a
    // negative count.
    for (const std::string line : {"-\ta.b\t1", "-\ta.b\tx\ttext", "-\ta.b\t1\ttext\textra", "-\t\t0\ttext",
                                   "-\ta.b\t-1\ttext"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(read(line + "\n"), std::runtime_error);
    }
}

TEST(catalog_data_file, holds_every_key_once) {
    const auto entries = read_catalog(MODULE_SOURCE_DIR "/catalog/data/catalog.tsv");
    EXPECT_EQ(entries.size(), 240u);
    std::vector<std::string> keys;
    for (const auto& entry : entries) {
        keys.push_back(entry.key);
    }
    // Sorting brings equal keys next to each other, which adjacent_find needs.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

}  // namespace
