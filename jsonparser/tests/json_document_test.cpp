// What a parsed document holds, the limit on it, and numbers of any length.
#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_value.hpp>
#include <libjsonparser/parser_factories.hpp>
#include <test_peers/child_process.hpp>
#include <test_peers/heap_usage.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string mockup(const std::string& resource) {
    return read_file(std::filesystem::path(MODULE_MOCKUP_DIR) / resource / "index.json");
}

using test_peers::heap_in_use;

std::string repeated(const std::string& open, const std::string& element, std::size_t count, const std::string& close) {
    std::string text = open;
    text.reserve(open.size() + count * (element.size() + 1) + close.size());
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + element;
    }
    return text + close;
}

// {"<prefix>0":0,"<prefix>1":0,...}
std::string many_keys(const std::string& prefix, std::size_t count) {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "\"" : ",\"") + prefix + std::to_string(i) + "\":0";
    }
    return text + "}";
}

std::string parse_error_text(const std::string& text) {
    try {
        read_json_document(text);
    } catch (const exceptions::parse_error& error) {
        return error.what();
    }
    return "parsed";
}

struct shape {
    std::string name;
    std::string text;
};

std::vector<shape> measured_shapes() {
    return {
        {"DL325 PowerMeter", mockup("hpe-cray/DL325/Chassis/1/Power/PowerMeter")},
        {"DL325 IML entries", mockup("hpe-cray/DL325/Systems/1/LogServices/IML/Entries")},
        {"DL325 SL entries", mockup("hpe-cray/DL325/Systems/1/LogServices/SL/Entries")},
        {"XL675d_A100 Thermal", mockup("hpe-cray/XL675d_A100/Chassis/1/Thermal")},
        {"[{},{},...]", repeated("[", "{}", 200000, "]")},
        {"[0,0,...]", repeated("[", "0", 300000, "]")},
        {"long strings", repeated("[", "\"" + std::string(1000, 's') + "\"", 1000, "]")},
        {"many short keys", many_keys("", 100000)},
        {"long keys", many_keys(std::string(30, 'k'), 20000)},
        {"big integers", repeated("[", std::string(400, '7'), 2000, "]")},
        {"big decimals", repeated("[", "-1.5E+400", 20000, "]")},
        {"long big decimals", repeated("[", std::string(400, '7') + ".5", 2000, "]")},
    };
}

// The size the builder counts is what the document holds: the same as walking it, and within a
// few per cent of what malloc handed out for it.
// The token a failed reading quotes is found in the text as the reader finds it, also past a
// number it reads a second time for.
TEST(json_document, failed_token_is_the_excerpt_the_message_quotes) {
    struct token_case {
        std::string name, text;
        std::optional<std::string> token;  // its bytes in the text
    };
    const std::string digits(400, '7');
    const std::vector<token_case> cases{
        {"a document that reads", R"({"a": [1, "x"]})", std::nullopt},
        {"an invalid literal", "{\"a\": 1,\n \"b\": tru}", "\"b\": tru}"},
        {"a control character in a string", "[\"x\x01\"]", "\"x\x01"},
        {"the end of the text, which the message does not quote", R"({"a": )", "\"a\": "},
        {"after a number beyond a double's range", R"([1e400, tru])", "1e400, tru]"},
        {"a number beyond a double's range that ends badly", R"([1e400x])", "1e400x"},
        {"after an integer beyond a double's range", "[" + digits + ", \"y\x02\"]", "\"y\x02"},
        // The reader stops at its limit first and quotes nothing.
        {"nested too deep", std::string(2000, '[') + "x", std::string(2000, '[') + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto span = failed_token(c.text);
        ASSERT_EQ(span.has_value(), c.token.has_value());
        if (span) {
            EXPECT_EQ(c.text.substr(span->begin, span->end - span->begin), *c.token);
        }
        try {
            (void)read_json_document(c.text);
            EXPECT_FALSE(c.token) << "the text read";
        } catch (const exceptions::parse_error& error) {
            const std::string message = error.what();
            if (message.find("last read: '") != std::string::npos) {
                EXPECT_NE(message.find("last read: '" + quoted_token(*c.token) + "'"), std::string::npos) << message;
            }
        }
    }
}

TEST(json_document, parsed_size_is_what_the_document_holds) {
    for (const auto& s : measured_shapes()) {
        SCOPED_TRACE(s.name);
        ASSERT_FALSE(s.text.empty());
        const auto before = heap_in_use();
        const parsed_document parsed = read_json_document(s.text);
        const auto after = heap_in_use();
        EXPECT_EQ(parsed.size, parsed_size_of(parsed.value));
        if (before && after) {
            const double held = static_cast<double>(*after - *before) + sizeof(nlohmann::json);
            const double factor = static_cast<double>(parsed.size) / held;
            std::printf("%-20s text %9zu bytes, parsed size %10zu, heap %10.0f, factor %.3f\n", s.name.c_str(),
                        s.text.size(), parsed.size, held, factor);
            EXPECT_GT(factor, 0.95);
            EXPECT_LT(factor, 1.05);
        }
    }
}

// CSV fields are moved into the document, so that strings may hold more than their characters.
TEST(json_document, a_csv_parser_reports_what_its_document_holds) {
    std::string text = "name,value,note\n";
    for (int i = 0; i < 20000; ++i) {
        text += "row" + std::to_string(i) + "," + std::to_string(i * 7) + ",a note long enough for its own block\n";
    }
    for (const bool header : {true, false}) {
        SCOPED_TRACE(header ? "with header" : "without header");
        const auto before = heap_in_use();
        const auto parser = create_csv_parser(text, header, ',');
        const auto after = heap_in_use();
        if (before && after) {
            const double factor = static_cast<double>(parser->parsed_size()) / static_cast<double>(*after - *before);
            std::printf("CSV %s: parsed size %zu, heap %zu, factor %.3f\n", header ? "with header" : "without header",
                        parser->parsed_size(), *after - *before, factor);
            EXPECT_GT(factor, 0.95);
            EXPECT_LT(factor, 1.05);
        }
    }
}

// Both parsers report the size of the document they read; a sub-document the whole document it
// keeps alive.
TEST(json_document, parsers_report_the_size_of_their_whole_document) {
    const std::string text = R"({"Members": [{"Id": "a long identifier of a member"}, {"Id": 2}], "Big": )" +
                             std::string(400, '5') + R"(, "Huge": 1e400})";
    const std::size_t size = read_json_document(text).size;
    EXPECT_GT(size, text.size());
    const auto parser = create_jsonpointer_parser(text);
    EXPECT_EQ(parser->parsed_size(), size);
    EXPECT_EQ(parser->get_object("Members.1")->parsed_size(), size);
    EXPECT_EQ(parser->get_array_of_objects("Members").at(0)->parsed_size(), size);
    EXPECT_EQ(create_jsonpath_parser(text)->parsed_size(), size);
}

// The limit stands at least 100 times above the largest document of the real trees.
TEST(json_document, the_size_limit_is_far_above_every_real_resource) {
    std::size_t largest = 0;
    std::string largest_path;
    std::size_t resources = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(MODULE_MOCKUP_DIR)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        ++resources;
        const std::size_t size = read_json_document(read_file(entry.path())).size;
        if (size > largest) {
            largest = size;
            largest_path = entry.path().string();
        }
    }
    std::printf("%zu resources, the largest parsed: %zu bytes (%s), limit %zu bytes: %.0f times\n", resources, largest,
                largest_path.c_str(), max_parsed_size,
                static_cast<double>(max_parsed_size) / static_cast<double>(largest));
    EXPECT_GT(resources, 1000U);
    EXPECT_GE(max_parsed_size, 100 * largest);
}

const std::string refused_by_size =
    "The received JSON data could not be parsed. Parsed size exceeds the limit of 67108864 bytes";

// 786,431 empty objects hold the limit exactly: the root and the array (16 and 32 bytes), a buffer
// for 2^20 values (16 MiB and its 16-byte header) and 64 bytes for each object.
TEST(json_document, refuses_a_document_as_it_would_pass_the_size_limit) {
    EXPECT_EQ(read_json_document(repeated("[", "{}", 786431, "]")).size, max_parsed_size);
    EXPECT_EQ(parse_error_text(repeated("[", "{}", 786432, "]")), refused_by_size);
    // Long numbers are counted as well when they are read behind their mask.
    EXPECT_EQ(parse_error_text(repeated("[", std::string(400, '7'), 150000, "]")), refused_by_size);
    EXPECT_EQ(parse_error_text(repeated("[", "1e400", 800000, "]")), refused_by_size);
}

// The most a response may have.
constexpr std::size_t body_limit = 32 * 1024 * 1024;

// Bodies of 32 MiB that would hold 10 to 28 times that parsed.
TEST(json_document, hostile_bodies_are_refused_in_bounded_memory) {
    const std::vector<shape> cases{
        {"[{},{},...]", repeated("[", "{}", body_limit / 3, "]")},
        {"[0,0,...]", repeated("[", "0", body_limit / 2 - 1, "]")},
        {"[[],[],...]", repeated("[", "[]", body_limit / 3, "]")},
        {"many short keys", many_keys("", body_limit / 13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.text.size(), body_limit);
        const auto child = test_peers::run_in_child([&] {
            const auto parser = create_jsonpointer_parser(c.text);
            return "parsed, " + std::to_string(parser->parsed_size()) + " bytes";
        });
        ASSERT_TRUE(child.completed);
        EXPECT_EQ(child.result, "exception: " + refused_by_size);
        if (child.peak_growth_bytes) {
            std::printf("%-16s text %zu bytes: peak resident growth %zu KiB\n", c.name.c_str(), c.text.size(),
                        *child.peak_growth_bytes >> 10);
            EXPECT_LT(*child.peak_growth_bytes, 2 * max_parsed_size);
        }
    }
}

// A body of numbers beyond a double's range, which would hold 16 times its size parsed, is read
// a second time from a masked copy of the text; the masked numbers are found anew as the
// builder meets them, not listed (32 bytes for each 6 of the text).
TEST(json_document, a_body_read_twice_is_refused_in_bounded_memory) {
    const std::string text = repeated("[", "1e400", body_limit / 6, "]");
    ASSERT_LE(text.size(), body_limit);
    const auto child = test_peers::run_in_child([&] {
        const auto parser = create_jsonpointer_parser(text);
        return "parsed, " + std::to_string(parser->parsed_size()) + " bytes";
    });
    ASSERT_TRUE(child.completed);
    EXPECT_EQ(child.result, "exception: " + refused_by_size);
    if (child.peak_growth_bytes) {
        std::printf("[1e400,1e400,...] text %zu bytes: peak resident growth %zu KiB\n", text.size(),
                    *child.peak_growth_bytes >> 10);
        // The document up to its limit, the parser's copy of the text and its mask, and room for
        // one text more.
        EXPECT_LT(*child.peak_growth_bytes, max_parsed_size + 3 * body_limit);
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libjsonparser
