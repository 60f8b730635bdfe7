/*
 * Exercises the keyed side of the service container with a small key type and a counting factory.
 * The fixture's tests go through request, which returns a live instance or else sweeps out expired
 * entries, calls the factory and records the result; the keyed_instance_store tests call the store
 * directly, where adding does not sweep. The store keeps only weak references, so it matters
 * whether a test names a returned shared_ptr or drops it.
 */
#include <libzorihelper/service_container.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

namespace {

using namespace tarvolin::monitoring_modules::libzorihelper;
using module::service_container;
namespace exceptions = utils::exceptions;

// Like the REST settings: equal only when they share one credentials object, which the key's
// copies hold a share of, so the credentials' use count tells how many key copies are alive.
struct transport_key {
    std::string server;
    std::shared_ptr<std::string> credentials;

    // shared_ptr comparison looks at the address and not at the text, so two keys with the same
    // server and equal credentials in separate strings are unequal.
    bool operator==(const transport_key& other) const {
        return server == other.server && credentials == other.credentials;
    }
};

}  // namespace

// keyed_wrapper picks std::hash<K>, so this must be declared before the keyed map is instantiated.
// It stands outside the unnamed namespace because a std template cannot be specialised from inside
// it.
template <>
struct std::hash<transport_key> {
    // Only the server is hashed, which is enough because equal keys have equal servers. Two keys
    // for one server with different credentials get the same hash, and operator== keeps them
    // apart.
    std::size_t operator()(const transport_key& key) const noexcept { return std::hash<std::string>()(key.server); }
};

namespace {

struct transport_interface {
    virtual ~transport_interface() = default;
};
struct transport final : transport_interface {
    explicit transport(transport_key key) : key(std::move(key)) {}
    transport_key key;
};

using transport_factory = std::function<std::unique_ptr<transport_interface>(transport_key)>;
using transport_map = module::instance_store::keyed_wrapper<transport_interface, transport_key>;

std::shared_ptr<transport_interface> request(service_container& container, transport_key key) {
    return container.get_shared<transport_interface, transport_key>(std::move(key));
}

bool has_live(const module::instance_store& store, const transport_key& key) {
    return store.has_instance<transport_interface, transport_key, transport_map>(key);
}

std::shared_ptr<transport_interface> get_live(const module::instance_store& store, const transport_key& key) {
    return store.do_get<transport_interface, transport_key, transport_map>(key);
}

// Allocates new credentials on each call, so two keys made by separate calls are unequal even for
// the same server; a test that needs an equal key must copy one.
transport_key make_key(const std::string& server = "https://bmc.example:443") {
    return {server, std::make_shared<std::string>("admin:secret")};
}

class keyed_instances_test : public ::testing::Test {
protected:
    keyed_instances_test() {
        // The type is given explicitly so that the lambda is stored as transport_factory, the type
        // get_shared looks for; a deduced type would file it under the lambda's own.
        container.factories.add<transport_factory>([this](transport_key key) -> std::unique_ptr<transport_interface> {
            ++factory_calls;
            if (fail_next) {
                fail_next = false;
                throw std::runtime_error("cannot connect");
            }
            return std::make_unique<transport>(std::move(key));
        });
    }

    // Counts expired entries as well as live ones, and gives 0 while no map exists for this pair
    // of types.
    std::size_t recorded() const {
        const auto* map = container.instances.find_map<transport_interface, transport_key, transport_map>();
        return map == nullptr ? 0 : map->entries.size();
    }

    service_container container;
    int factory_calls = 0;
    bool fail_next = false;
};

TEST_F(keyed_instances_test, returns_the_live_instance_for_an_equal_key) {
    const auto key = make_key();
    const auto first = request(container, key);
    const auto again = request(container, key);
    const transport_key copy = key;
    const auto for_copy = request(container, copy);

    ASSERT_NE(first, nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(for_copy, first);
    EXPECT_EQ(factory_calls, 1);
    EXPECT_EQ(recorded(), 1u);
}

TEST_F(keyed_instances_test, makes_a_new_instance_once_the_old_one_expired_without_growing) {
    const auto key = make_key();
    // The temporary shared_ptr is the only holder, so the instance ends with this statement. The
    // raw pointer serves the null check alone.
    const transport_interface* first = request(container, key).get();
    ASSERT_NE(first, nullptr);

    const auto second = request(container, key);

    EXPECT_NE(second, nullptr);
    EXPECT_EQ(factory_calls, 2);
    EXPECT_EQ(recorded(), 1u);
    EXPECT_TRUE(has_live(container.instances, key));
}

TEST_F(keyed_instances_test, keys_built_separately_from_equal_data_get_their_own_instances) {
    // Both results are held; otherwise the second request would sweep the first entry and the
    // count would be 1.
    const auto first = request(container, make_key());
    const auto second = request(container, make_key());

    EXPECT_NE(first, second);
    EXPECT_EQ(factory_calls, 2);
    EXPECT_EQ(recorded(), 2u);
}

// Every key holds credentials: once its instance has gone, no copy of the key may stay behind.
TEST_F(keyed_instances_test, expired_entries_and_their_keys_do_not_pile_up) {
    const auto live_key = make_key("https://kept.example");
    const auto live = request(container, live_key);
    std::weak_ptr<std::string> last_credentials;

    for (int round = 0; round < 500; ++round) {
        // Seven server names recur, but each round has new credentials, so no key finds an earlier
        // entry and only the sweep can remove the old one.
        auto key = make_key("https://bmc-" + std::to_string(round % 7) + ".example");
        last_credentials = key.credentials;
        request(container, std::move(key));
        EXPECT_LE(recorded(), 2u) << "round " << round;
    }
    // A dead entry stays until the next request that has to make an instance; this one clears the
    // entry of round 499, whose key is the last holder of the credentials watched below.
    request(container, make_key("https://other.example"));

    EXPECT_TRUE(last_credentials.expired()) << "a dead entry still holds its key's credentials";
    EXPECT_EQ(request(container, live_key), live);
    // One for the kept transport, 500 in the loop and one for the other server; the repeated
    // request for live_key adds none.
    EXPECT_EQ(factory_calls, 502);
}

TEST_F(keyed_instances_test, a_failing_factory_records_nothing_and_is_asked_again) {
    const auto kept_key = make_key("https://kept.example");
    const auto kept = request(container, kept_key);
    const auto key = make_key();

    fail_next = true;
    EXPECT_THROW(request(container, key), std::runtime_error);
    EXPECT_EQ(recorded(), 1u);
    EXPECT_FALSE(has_live(container.instances, key));

    const auto made = request(container, key);
    EXPECT_NE(made, nullptr);
    // One call for kept, one that threw and one that succeeded; the factory raises the count
    // before it throws.
    EXPECT_EQ(factory_calls, 3);
    EXPECT_EQ(request(container, kept_key), kept);
}

TEST_F(keyed_instances_test, the_keyed_family_never_meets_the_unkeyed_entry) {
    const auto keyed = request(container, make_key());

    EXPECT_FALSE(container.instances.has_instance<transport_interface>());
    try {
        // The keyed instance is filed under std::tuple<T&, K> and this request looks under T, so
        // it finds nothing and goes on to ask for a factory without parameters.
        container.get_shared<transport_interface>();
        FAIL() << "the keyed factory must not serve an unkeyed request";
    } catch (const exceptions::factory_not_available& error) {
        EXPECT_EQ(std::string(error.what()),
                  std::string("The factory store can't find a factory with type ") +
                      typeid(std::function<std::unique_ptr<transport_interface>()>).name() + ".");
    }
}

TEST(keyed_instances_without_factory, raises_factory_not_available_naming_the_keyed_function_type) {
    service_container container;
    try {
        request(container, make_key());
        FAIL() << "a keyed request without a factory must fail";
    } catch (const exceptions::factory_not_available& error) {
        EXPECT_EQ(std::string(error.what()), std::string("The factory store can't find a factory with type ") +
                                                 typeid(transport_factory).name() + ".");
    }
    // The factory lookup fails before anything is recorded, so not even an empty map has been
    // created.
    EXPECT_EQ((container.instances.find_map<transport_interface, transport_key, transport_map>()), nullptr);
}

TEST(keyed_instance_store, guards_its_direct_use_naming_the_types_not_the_key) {
    module::instance_store store;
    const auto key = make_key();
    const std::string names = std::string(typeid(transport_interface).name()) + " and key " + typeid(transport_key).name();

    try {
        get_live(store, key);
        FAIL() << "an absent keyed instance must be refused";
    } catch (const exceptions::instance_not_available_key& error) {
        EXPECT_EQ(std::string(error.what()), "The instance store can't find an instance with type " + names + ".");
    }

    // Must stay held: with a temporary the entry would expire at once and the second do_add would
    // succeed instead of throwing.
    const std::shared_ptr<transport_interface> live = std::make_shared<transport>(key);
    store.do_add<transport_interface, transport_key, transport_map>(live, key);
    try {
        store.do_add<transport_interface, transport_key, transport_map>(std::make_shared<transport>(key), key);
        FAIL() << "a second live instance for an equal key must be refused";
    } catch (const exceptions::already_contains_instance_key& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The instance store already contains an instance with type " + names + ".");
    }
    EXPECT_EQ(get_live(store, key), live);
}

TEST(keyed_instance_store, an_expired_entry_keeps_its_first_key_and_takes_the_new_instance) {
    module::instance_store store;
    const auto key = make_key();
    // The instance has no holder after this statement. do_add does not sweep, so the expired entry
    // is still in the map when the same key comes again.
    store.do_add<transport_interface, transport_key, transport_map>(std::make_shared<transport>(key), key);
    ASSERT_FALSE(has_live(store, key));

    const std::shared_ptr<transport_interface> replacement = std::make_shared<transport>(key);
    store.do_add<transport_interface, transport_key, transport_map>(replacement, key);

    const auto* map = store.find_map<transport_interface, transport_key, transport_map>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->entries.size(), 1u);
    EXPECT_EQ(get_live(store, key), replacement);
}

// A map hash that cannot be made while `refuse` is set, as when memory runs out while the first
// recording of a family builds its map.
struct fragile_hash {
    inline static bool refuse = false;
    // Runs when make_unique builds the map wrapper, whose unordered_map default-constructs its
    // hash; this puts the failure between finding no family and inserting one.
    fragile_hash() {
        if (refuse) {
            throw std::bad_alloc();
        }
    }
    std::size_t operator()(const transport_key& key) const noexcept { return std::hash<transport_key>()(key); }
};
using fragile_map =
    module::instance_store::instance_map_wrapper<transport_interface, transport_key, fragile_hash, std::equal_to<void>>;

TEST(keyed_instance_store, a_failed_first_recording_leaves_no_empty_entry_behind) {
    module::instance_store store;
    const auto key = make_key();
    const std::shared_ptr<transport_interface> live = std::make_shared<transport>(key);
    fragile_hash::refuse = true;
    EXPECT_THROW((store.do_add<transport_interface, transport_key, fragile_map>(live, key)), std::bad_alloc);
    fragile_hash::refuse = false;
    // An entry left with a null pointer would be dereferenced by the next find_map.
    EXPECT_TRUE(store.entries.empty());

    // The family is usable afterwards: tested, cleaned, recorded and found.
    EXPECT_FALSE((store.has_instance<transport_interface, transport_key, fragile_map>(key)));
    store.erase_expired<transport_interface, transport_key, fragile_map>();
    store.do_add<transport_interface, transport_key, fragile_map>(live, key);
    EXPECT_EQ((store.do_get<transport_interface, transport_key, fragile_map>(key)), live);
}

}  // namespace
