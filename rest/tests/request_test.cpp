#include <libresthelper/exceptions.hpp>
#include <libresthelper/rest_request.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lr = tarvolin::monitoring_modules::libresthelper;
using lr::url_encoded_string;

TEST(rest_request, get_has_the_path_and_nothing_else) {
    const auto request = lr::rest_request::get(url_encoded_string("/redfish/v1", false));
    EXPECT_EQ(request.method, lr::request_method::get);
    EXPECT_EQ(static_cast<int>(request.method), 0);
    EXPECT_EQ(request.path.text, "/redfish/v1");
    EXPECT_FALSE(request.path.encoded);
    EXPECT_TRUE(request.body.empty());
    EXPECT_TRUE(request.variables.empty());
    EXPECT_TRUE(request.headers.empty());
    EXPECT_TRUE(request.cookies.empty());
    EXPECT_EQ(static_cast<int>(lr::request_method::head), 1);
    EXPECT_EQ(static_cast<int>(lr::request_method::post), 2);
}

TEST(rest_variables, refuses_an_empty_name_anywhere) {
    using variable = std::pair<url_encoded_string, url_encoded_string>;
    EXPECT_THROW(lr::rest_variables({variable{{"a", false}, {"", false}}, variable{{"", true}, {"v", false}}}),
                 lr::exceptions::variable_name_empty);
    const lr::rest_variables repeated({variable{{"a", false}, {"1", false}}, variable{{"a", false}, {"2", false}},
                                       variable{{" ", false}, {"", false}}});
    ASSERT_EQ(repeated.size(), 3u);
    EXPECT_EQ(repeated[0].second.text, "1");
    EXPECT_EQ(repeated[1].second.text, "2");
    try {
        lr::rest_variables({variable{{"", false}, {"v", false}}});
        FAIL() << "no exception";
    } catch (const lr::exceptions::variable_name_empty& error) {
        EXPECT_STREQ(error.what(), "The name of a query parameter was empty.");
    }
}

TEST(rest_headers, looks_up_names_ignoring_case) {
    const lr::rest_headers headers({{"Content-Type", "application/json"}, {"X-\xC3\xA9", "e"}});
    const struct {
        std::string name;
        bool found;
    } cases[] = {
        {"content-type", true}, {"CONTENT-TYPE", true}, {"Content-Type", true}, {"Content-Typ", false},
        {"Content-Types", false}, {"", false}, {"x-\xC3\xA9", true}, {"X-\xC3\x89", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.found) {
            EXPECT_NO_THROW(headers.get_header_value(c.name));
            continue;
        }
        try {
            headers.get_header_value(c.name);
            ADD_FAILURE() << "no exception";
        } catch (const lr::exceptions::header_not_found& error) {
            EXPECT_EQ(error.what(), "Header " + c.name + " not found.");
        }
    }
    EXPECT_EQ(headers.get_header_value("content-type"), "application/json");
    EXPECT_EQ(lr::rest_headers({{"", "empty"}}).get_header_value(""), "empty");
}

TEST(rest_headers, first_match_in_iteration_order_answers) {
    const lr::rest_headers headers({{"Content-Type", "a"}, {"content-type", "b"}});
    EXPECT_EQ(headers.get_header_value("CONTENT-TYPE"), headers.begin()->second);
}

TEST(rest_cookies, joins_pairs_with_semicolons) {
    EXPECT_EQ(lr::rest_cookies().str(), "");
    EXPECT_EQ(lr::rest_cookies({{"a", "1"}}).str(), "a=1");
    EXPECT_EQ(lr::rest_cookies({{"", "v"}}).str(), "=v");
    const lr::rest_cookies two({{"a", "1"}, {"b", "2"}});
    const auto first = *two.begin();
    const auto second = *std::next(two.begin());
    EXPECT_EQ(two.str(), first.first + "=" + first.second + "; " + second.first + "=" + second.second);
}

TEST(rest_header_maps, hash_is_zero_when_empty_and_follows_equality) {
    EXPECT_EQ(lr::rest_headers().get_hash(), 0u);
    EXPECT_EQ(lr::rest_cookies().get_hash(), 0u);

    // Equal maps may iterate in different orders; their hashes must still agree.
    lr::rest_headers small;
    lr::rest_headers large;
    large.reserve(1000);
    for (int i = 0; i < 50; ++i) {
        small["h" + std::to_string(i)] = std::to_string(i);
        large["h" + std::to_string(49 - i)] = std::to_string(49 - i);
    }
    ASSERT_EQ(small, large);
    EXPECT_EQ(small.get_hash(), large.get_hash());

    EXPECT_NE(lr::rest_headers({{"a", "1"}}).get_hash(), lr::rest_headers({{"a", "2"}}).get_hash());
    EXPECT_NE(lr::rest_cookies({{"a", "b"}}).get_hash(), lr::rest_cookies({{"b", "a"}}).get_hash());
}
