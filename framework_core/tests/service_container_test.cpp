/*
 * Checks a container that joins a store of factories to a store of instances. A factory is
 * registered under its exact std::function type; the first get_shared for an interface runs it,
 * and later requests receive the stored result. The tests follow that path through a normal
 * result, a null result, a missing, throwing or empty factory, a duplicate registration and
 * simultaneous first requests. Each test builds its own container or store, so none depends on the
 * order in which they run.
 */
#include <libzorihelper/service_container.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules::libzorihelper;
using module::service_container;
namespace exceptions = utils::exceptions;

struct service_interface {
    // Instances are owned through std::unique_ptr<service_interface>, so deleting a derived object
    // through the base needs this destructor to be virtual.
    virtual ~service_interface() = default;
};
struct service final : service_interface {};
struct derived_service_interface : service_interface {};

using service_factory = std::function<std::unique_ptr<service_interface>()>;

// The text of type_info::name() is implementation-defined, so the expected messages are built from
// it at run time instead of being spelled out.
std::string factory_type_name() { return typeid(service_factory).name(); }

TEST(service_container, hands_out_one_instance_made_once) {
    service_container container;
    int calls = 0;
    container.factories.add<service_factory>([&calls] {
        ++calls;
        return std::make_unique<service>();
    });

    // Both pointers stay alive until they are compared, so equal addresses can't come from a freed
    // object whose place was used again.
    const auto first = container.get_shared<service_interface>();
    const auto second = container.get_shared<service_interface>();

    // Two null pointers would also compare equal, so null is ruled out first.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(container.instances.has_instance<service_interface>());
}

TEST(service_container, keeps_an_empty_instance_and_does_not_ask_again) {
    service_container container;
    int calls = 0;
    container.factories.add<service_factory>([&calls] {
        ++calls;
        return std::unique_ptr<service_interface>();
    });

    // A null result counts as a stored answer: the second request returns it without running the
    // factory, which leaves calls at 1.
    EXPECT_EQ(container.get_shared<service_interface>(), nullptr);
    EXPECT_EQ(container.get_shared<service_interface>(), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(service_container, finds_factories_by_their_exact_function_type) {
    service_container container;
    // This function type converts to service_factory, as its result converts to the base pointer,
    // yet it has a different typeid, and the lookup goes by that.
    container.factories.add<std::function<std::unique_ptr<derived_service_interface>()>>(
        [] { return std::make_unique<derived_service_interface>(); });

    try {
        container.get_shared<service_interface>();
        FAIL() << "a factory of a derived type must not serve the base type";
    } catch (const exceptions::factory_not_available& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The factory store can't find a factory with type " + factory_type_name() + ".");
        EXPECT_EQ(error.i18n_what().transport_form,
                  "#:libzorihelper.error.factory_not_available[" + factory_type_name() + "]");
    }
    EXPECT_FALSE(container.instances.has_instance<service_interface>());
    // The failed request for the base type leaves the registered factory usable under its own
    // type.
    EXPECT_NE(container.get_shared<derived_service_interface>(), nullptr);
}

TEST(service_container, asks_a_failing_factory_again_at_the_next_request) {
    service_container container;
    int calls = 0;
    container.factories.add<service_factory>([&calls]() -> std::unique_ptr<service_interface> {
        // The first call raises calls to 1 and throws; the second raises it to 2 and goes on to
        // make the service.
        if (++calls == 1) {
            throw std::runtime_error("not yet");
        }
        return std::make_unique<service>();
    });

    EXPECT_THROW(container.get_shared<service_interface>(), std::runtime_error);
    EXPECT_FALSE(container.instances.has_instance<service_interface>());
    EXPECT_NE(container.get_shared<service_interface>(), nullptr);
    EXPECT_EQ(calls, 2);
}

TEST(service_container, empty_factory_raises_bad_function_call_and_stores_nothing) {
    service_container container;
    // Registering an empty std::function succeeds; the error appears only when get_shared invokes
    // it.
    container.factories.add<service_factory>(service_factory());

    EXPECT_THROW(container.get_shared<service_interface>(), std::bad_function_call);
    EXPECT_FALSE(container.instances.has_instance<service_interface>());
}

TEST(service_container, keeps_the_first_factory_of_a_type) {
    service_container container;
    container.factories.add<service_factory>([] { return std::make_unique<service>(); });

    try {
        // This factory would give null, so the non-null result at the end shows that the first one
        // stayed in place.
        container.factories.add<service_factory>([] { return std::unique_ptr<service_interface>(); });
        FAIL() << "a second factory of one type must be refused";
    } catch (const exceptions::already_contains_factory& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The factory store already contains a factory with type " + factory_type_name() + ".");
    }
    EXPECT_NE(container.get_shared<service_interface>(), nullptr);
}

TEST(service_container, instance_store_guards_its_direct_use) {
    module::instance_store store;
    const std::string type_name = typeid(service_interface).name();

    try {
        store.get<service_interface>();
        FAIL() << "an absent instance must be refused";
    } catch (const exceptions::instance_not_available& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The instance store can't find an instance with type " + type_name + ".");
    }

    const auto first = std::make_shared<service>();
    // The explicit template argument sets the type the instance is stored under; the pointer
    // itself is to the concrete service.
    store.add<service_interface>(first);
    try {
        store.add<service_interface>(std::make_shared<service>());
        FAIL() << "a second instance must be refused";
    } catch (const exceptions::already_contains_instance& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The instance store already contains an instance with type " + type_name + ".");
    }
    EXPECT_EQ(store.get<service_interface>(), first);
}

TEST(service_container, concurrent_first_requests_make_one_instance) {
    service_container container;
    // Atomic, so that the count would stay exact even if several threads ran the factory at once.
    std::atomic<int> calls = 0;
    container.factories.add<service_factory>([&calls] {
        ++calls;
        // Yielding inside the factory gives the other threads a chance to ask before the instance
        // is stored.
        std::this_thread::yield();
        return std::make_unique<service>();
    });

    // Sized before any thread starts: each thread writes to its own element through a reference,
    // which a reallocation would invalidate.
    std::vector<std::shared_ptr<service_interface>> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&container, &slot] { slot = container.get_shared<service_interface>(); });
    }
    for (auto& thread : threads) {
        // Joining makes the writes to seen visible here, and destroying a thread that is still
        // joinable would call std::terminate.
        thread.join();
    }

    EXPECT_EQ(calls, 1);
    for (const auto& instance : seen) {
        EXPECT_EQ(instance, seen.front());
    }
}

}  // namespace
