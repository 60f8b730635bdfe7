// Reading and dropping documents while allocations fail: the failure reaches the caller as
// std::bad_alloc, never as a parse error, and nothing that dies on the way allocates (a
// bad_alloc in a destructor would end the process, and with it this test).
#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_document.hpp>
#include <libjsonparser/jsonpath_parser.hpp>
#include <libjsonparser/jsonpointer_parser.hpp>

#include <test_peers/allocation_control.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser {
namespace {

// A resource with members of every kind, nested a few levels.
std::string resource_text() {
    std::string members;
    for (int i = 0; i < 200; ++i) {
        members += (i == 0 ? "" : ",") + std::string(R"({"@odata.id":"/redfish/v1/Systems/)") + std::to_string(i) +
                   R"(","Status":{"Health":"OK","State":"Enabled"},"Values":[1,2.5,true,null,{}],)" +
                   R"("Big":123456789012345678901234567890})";
    }
    return R"({"Name":"Collection","Members":[)" + members + "]}";
}

// The same with a number beyond a double's range in its last member: the text is read up to there,
// then once more behind a mask.
std::string resource_with_big_decimal() {
    std::string text = resource_text();
    text.insert(text.size() - std::string_view("}]}").size(), R"(,"Peak":-1E+999)");
    return text;
}

// Runs the work with every allocation from the n-th on refused (or only the n-th), for n from 1
// until the work gets through without a refusal.
void for_each_failing_allocation(bool only_that_one, const std::function<void()>& work) {
    std::size_t attempts = 0;
    for (std::size_t n = 1;; n += 1 + n / 64) {
        SCOPED_TRACE("allocation " + std::to_string(n) + (only_that_one ? " alone" : " and after"));
        const auto refused_before = test_peers::refused_allocations();
        bool completed = false;
        test_peers::fail_allocations(n, only_that_one);
        try {
            work();
            completed = true;
        } catch (const std::bad_alloc&) {
        }
        test_peers::stop_failing_allocations();
        ++attempts;
        if (completed && test_peers::refused_allocations() == refused_before) {
            break;
        }
    }
    EXPECT_GT(attempts, 10U);
}

class out_of_memory_test : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the sanitizer's allocator stands in for operator new";
#endif
    }
};

TEST_F(out_of_memory_test, a_failing_allocation_while_a_document_is_read_is_a_bad_alloc) {
    for (const auto& text : {resource_text(), resource_with_big_decimal()}) {
        const bool read_twice = text.ends_with("1E+999}]}");
        SCOPED_TRACE(read_twice ? "read twice" : "read once");
        for (const bool only_that_one : {false, true}) {
            for_each_failing_allocation(only_that_one, [&] {
                try {
                    const jsonpointer_parser parser{text};
                    const auto members = parser.get_array_of_objects("Members");
                    const auto status = members.back()->get_object("Status");
                    EXPECT_EQ(status->get_value_string("Health"), "OK");
                    EXPECT_EQ(parser.get_value_string("Members.199.Big"), "123456789012345678901234567890");
                    if (read_twice) {
                        EXPECT_EQ(parser.get_value_string("Members.199.Peak"), "-1E+999");
                    }
                } catch (const exceptions::parse_error& error) {
                    ADD_FAILURE() << "reported as a parse error: " << error.what();
                }
            });
        }
    }
}

TEST_F(out_of_memory_test, a_sub_document_outliving_its_parser_frees_the_document_under_failing_allocations) {
    const auto text = resource_text();
    for_each_failing_allocation(false, [&] {
        std::unique_ptr<libparser::parser_interface> member;
        {
            const jsonpointer_parser parser{text};
            member = parser.get_object("Members.3");
        }
        // Every allocation from here on may fail; dropping the last view frees the whole document.
        test_peers::fail_allocations(1);
        member.reset();
        test_peers::stop_failing_allocations();
    });
}

TEST_F(out_of_memory_test, the_jsonpath_parser_frees_its_document_under_failing_allocations) {
    const auto text = resource_text();
    for_each_failing_allocation(false, [&] {
        auto parser = std::make_unique<jsonpath_parser>(text);
        test_peers::fail_allocations(1);
        parser.reset();
        test_peers::stop_failing_allocations();
    });
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libjsonparser
