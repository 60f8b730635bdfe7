/*
 * Checks that JSON values can be destroyed without allocating, which matters when memory has
 * already run out. Helpers build values of awkward shapes before counting starts; each test then
 * destroys its value inside a counted stretch and expects zero allocations. The same is asked of
 * tear_down_json, of json_holder, and of the last owner of a value from share_json. The final test
 * makes allocation fail, to see that a refused share_json leaves nothing behind that would
 * allocate.
 */
#include <libmemory/json_teardown.hpp>

#include <test_peers/allocation_control.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::libmemory {
namespace {

using nlohmann::json;

// Takes the difference of a running counter. The std::function is built before the first reading,
// so whatever it allocates is not counted.
std::size_t allocations_in(const std::function<void()>& work) {
    const auto before = test_peers::allocations();
    work();
    return test_peers::allocations() - before;
}

// Nested `depth` deep, each level an array or an object (by turns when `mixed`) whose last member
// leads on, with a few leaves beside it.
template <class Json>
Json nested(std::size_t depth, bool mixed) {
    Json value = "bottom";
    for (std::size_t level = 0; level < depth; ++level) {
        // Level 0 is the innermost. When mixed, odd levels are objects, so an even depth gives an
        // object outermost: at depth 2000 the top is level 1999, an object, whose "z" is the array
        // of level 1998.
        Json container = mixed && level % 2 == 1 ? Json::object() : Json::array();
        if (container.is_array()) {
            container.push_back(static_cast<std::int64_t>(level));
            container.push_back(Json::object());
            container.push_back(std::move(value));
        } else {
            container["a"] = "leaf";
            container["b"] = Json::array();
            // "z" comes last in both kinds of object: json sorts its keys, and ordered_json keeps
            // the order of insertion.
            container["z"] = std::move(value);
        }
        // Moved at each step; copying would duplicate the whole nested value once per level.
        value = std::move(container);
    }
    return value;
}

json object_of_members(int count) {
    json value = json::object();
    for (int i = 0; i < count; ++i) {
        // Both inner pairs start with a string, so the braces make an object; {1, 2.5, true} has
        // no such pairs and becomes an array.
        value["member " + std::to_string(i)] = {{"Name", std::to_string(i)}, {"Values", {1, 2.5, true}}};
    }
    return value;
}

json wide_tree(int depth) {
    json level = "leaf";
    for (int i = 0; i < depth; ++i) {
        // Each round holds four copies of the level before, so depth 8 ends in 4^8 = 65,536
        // leaves.
        level = {{"x", level}, {"y", json::array({level, level})}, {"z", level}};
    }
    return level;
}

struct teardown_case {
    std::string name;
    json value;
};

std::vector<teardown_case> teardown_cases() {
    std::vector<teardown_case> cases;
    cases.push_back({"null", json()});
    cases.push_back({"a number", json(42)});
    cases.push_back({"a long string", json(std::string(4096, 's'))});
    cases.push_back({"a binary value", json::binary({1, 2, 3}, 7)});
    cases.push_back({"an empty array", json::array()});
    cases.push_back({"an empty object", json::object()});
    cases.push_back({"100,000 empty objects", json(std::vector<json>(100000, json::object()))});
    cases.push_back({"an object of 10,000 members", object_of_members(10000)});
    cases.push_back({"arrays 1,024 deep", nested<json>(1024, false)});
    cases.push_back({"arrays and objects 1,024 deep", nested<json>(1024, true)});
    // Beyond what the teardown remembers of its way down, which it finds again from the top.
    cases.push_back({"arrays and objects 5,000 deep", nested<json>(5000, true)});
    cases.push_back({"a tree 3 wide and 8 deep", wide_tree(8)});
    return cases;
}

TEST(json_teardown, a_value_is_taken_apart_and_destroyed_without_one_allocation) {
    for (auto& c : teardown_cases()) {
        SCOPED_TRACE(c.name);
        // Held by pointer so that the destructor can run inside the counted stretch, while the
        // allocation for the value itself stays outside it.
        auto value = std::make_unique<json>(std::move(c.value));
        const auto allocated = allocations_in([&] {
            tear_down_json(*value);
            // Only arrays and objects have to be empty after the teardown; a string or binary
            // value may still hold its bytes until it is destroyed.
            EXPECT_TRUE(!value->is_structured() || value->empty());
            value.reset();
        });
        EXPECT_EQ(allocated, 0U);
    }
}

// What the teardown is for: nlohmann's own destructor moves every member onto a heap stack first.
TEST(json_teardown, the_plain_destructor_of_a_container_allocates) {
    auto value = std::make_unique<json>(json::array({json::object(), 1}));
    EXPECT_GT(allocations_in([&] { value.reset(); }), 0U);
}

TEST(json_teardown, an_ordered_value_is_taken_apart_as_well) {
    // ordered_json keeps object members in a vector of pairs rather than a map, so the teardown
    // meets a different container here.
    auto value = std::make_unique<nlohmann::ordered_json>(nested<nlohmann::ordered_json>(3000, true));
    EXPECT_EQ(allocations_in([&] {
                  tear_down_json(*value);
                  value.reset();
              }),
              0U);
}

TEST(json_holder, stands_for_its_value_and_dies_without_allocating) {
    auto holder = std::make_unique<json_holder<json>>(nested<json>(100, true));
    const json& seen = *holder;
    EXPECT_EQ(seen, nested<json>(100, true));
    EXPECT_EQ(allocations_in([&] { holder.reset(); }), 0U);
}

TEST(json_holder, an_assigned_holder_tears_down_what_it_held) {
    json_holder<json> holder{nested<json>(10, false)};
    json_holder<json> other{json{{"Id", "1"}}};
    holder = std::move(other);
    EXPECT_EQ(holder.value, (json{{"Id", "1"}}));
}

TEST(share_json, the_last_owner_frees_the_value_without_allocating) {
    // The depth is even, so the outermost level is an object and has the "z" used below.
    auto shared = share_json(nested<json>(2000, true));
    // A view of one node keeps the whole value alive, as a sub-document does.
    std::shared_ptr<const json> node(shared, &shared->at("z"));
    // From here node is the only owner; it points at the inner array but its control block owns
    // the whole value.
    shared.reset();
    EXPECT_TRUE(node->is_array());
    EXPECT_EQ(allocations_in([&] { node.reset(); }), 0U);
}

TEST(share_json, a_value_that_cannot_be_shared_is_taken_apart_before_the_bad_alloc_leaves) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for operator new";
#endif
    // Built before failures are switched on, since building it allocates.
    json value = nested<json>(100, true);
    test_peers::fail_allocations(1);
    bool refused = false;
    try {
        static_cast<void>(share_json(std::move(value)));
    } catch (const std::bad_alloc&) {
        refused = true;
    }
    // The value's own destructor would have allocated, and been refused.
    const auto refusals = test_peers::refused_allocations();
    // Destroys whatever the caller's value still holds while failures are still on. Had a full
    // container been left in it, the count of refusals would rise.
    value = json();
    test_peers::stop_failing_allocations();
    EXPECT_TRUE(refused);
    EXPECT_EQ(test_peers::refused_allocations(), refusals);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libmemory
