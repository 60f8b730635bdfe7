/*
 * Checks the exact bytes of the module information document, not just its parsed meaning. The
 * tests compare the raw text with the text that the compact writer makes from the parsed document,
 * and look at the raw bytes for escapes, control characters and the ghost. Sizes are taken by
 * writing single members back, which stands for the raw text only while the round trip in the
 * first test holds.
 */
#include "compact_json_writer.hpp"
#include "document_under_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace tarvolin::monitoring_modules::redfish::testing {
namespace {

using module_information_generator::write_compact_json;

// Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so the four bytes F0 9F 91 BB
// count as one character.
std::size_t count_characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
    }));
}

// Matches do not overlap. The searched string must not be empty, or the search would advance by
// zero and never end.
std::size_t count_occurrences(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

const json& english_member() {
    return document()["Text"]["English"];
}

// Parsing collapses repeated member names and normalises whitespace, order and escapes, so
// writing the parse back reproduces the text only if the text was already in canonical form.
TEST(module_information_format, writing_the_parsed_document_back_gives_the_same_bytes) {
    const std::string& text = document_text();
    const std::string written = write_compact_json(document());
    if (written != text) {
        // The form with both end iterators stops at the shorter text, so the offset is at most
        // text.size() and substr stays in range even when one text is a prefix of the other.
        const auto mismatch = std::mismatch(text.begin(), text.end(), written.begin(), written.end());
        const auto offset = static_cast<std::size_t>(mismatch.first - text.begin());
        FAIL() << "documents differ at byte " << offset << ": ..."
               << text.substr(offset > 40 ? offset - 40 : 0, 80) << "...";
    }
}

TEST(module_information_format, is_one_line_of_json_starting_with_the_vendor_and_ending_in_five_braces) {
    const std::string& text = document_text();
    EXPECT_EQ(text.rfind(R"({"MetaData": {"Vendor": "tarvolin", )", 0), 0U);
    // The five braces close the last key's object, "Translation", the language, "Text" and the
    // document.
    EXPECT_TRUE(text.ends_with("}}}}}"));
    EXPECT_FALSE(text.ends_with("}}}}}}"));
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // count as control characters.
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        << "line break or other control character in the document";
    EXPECT_EQ(document().begin().key(), "MetaData");
    EXPECT_EQ(document()["MetaData"].begin().key(), "Vendor");
}

TEST(module_information_format, escapes_only_quotes_and_backslashes_and_only_inside_text) {
    const std::string& text = document_text();
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    // Advancing by two skips the escaped character, so the second backslash of a pair is not taken
    // for the start of a new escape.
    for (std::size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 2)) {
        ASSERT_LT(at + 1, text.size());
        EXPECT_TRUE(text[at + 1] == '"' || text[at + 1] == '\\') << "escape \\" << text[at + 1] << " at byte " << at;
    }

    EXPECT_EQ(write_compact_json(document_without_text()).find('\\'), std::string::npos);
}

TEST(module_information_format, numbers_are_integers) {
    // The lambda gets itself as an argument in order to recurse, and needs the explicit return
    // type because it calls itself before one could be deduced.
    const auto check = [](const auto& self, const json& value) -> void {
        EXPECT_FALSE(value.is_number_float()) << value.dump();
        if (value.is_structured()) {
            for (const auto& element : value) {
                self(self, element);
            }
        }
    };
    check(check, document());
    // The value alone would also match 40.0, since the JSON library compares integers and floats
    // by value; the walk above rules that out.
    EXPECT_EQ(document()["Revision"], 40);
}

// The proxy section's name stands twice, as the section's Display and as its English text.
TEST(module_information_format, the_ghost_stands_as_raw_utf8_around_the_proxy_section_name) {
    const std::string ghost = "\xF0\x9F\x91\xBB";
    const std::string name = ghost + " Shared HTTP Proxy - this is an invisible shared setting " + ghost;
    EXPECT_EQ(count_occurrences(write_compact_json(document_without_text()), ghost), 2U);
    // Two ghosts stand outside "Text" and two in the English text, which leaves none for the
    // translations.
    EXPECT_EQ(count_occurrences(document_text(), ghost), 4U);
    EXPECT_EQ(count_occurrences(document_text(), "\"" + name + "\""), 2U);
    EXPECT_EQ(document()["Sections"]["httpproxy"]["Display"], name);
}

// The sizes that do not depend on the contact address or on the translations: the document
// outside "Text" and the English texts, which are the catalog.
TEST(module_information_format, fixed_parts_have_their_sizes) {
    const std::string& text = document_text();
    const std::string text_value = write_compact_json(document()["Text"]);
    const auto contact = document()["MetaData"]["Contact"].get<std::string>();
    ASSERT_TRUE(text.ends_with(", \"Text\": " + text_value + "}"));

    // Sizes are in bytes. The contact's unescaped length equals its written length because nothing
    // outside "Text" needs a backslash.
    EXPECT_EQ(text.size() - text_value.size() - contact.size(), 12'769U);
    EXPECT_EQ(write_compact_json(english_member()).size(), 21'547U);
}

TEST(module_information_format, source_pieces_hold_5000_characters_each_and_join_to_the_document) {
    const auto& pieces = module_information_source::pieces;
    std::string joined;
    for (std::size_t i = 0; i < std::size(pieces); ++i) {
        SCOPED_TRACE("piece " + std::to_string(i));
        joined += pieces[i];
        // Each piece but the last must be full; the last may hold anything from 1 to 5000
        // characters.
        if (i + 1 < std::size(pieces)) {
            EXPECT_EQ(count_characters(pieces[i]), 5000U);
        } else {
            EXPECT_GT(count_characters(pieces[i]), 0U);
            EXPECT_LE(count_characters(pieces[i]), 5000U);
        }
        // Cut between characters: no piece begins with a continuation byte.
        EXPECT_NE(static_cast<unsigned char>(pieces[i].front()) & 0xC0U, 0x80U);
    }
    EXPECT_EQ(joined, document_text());
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::redfish::testing
