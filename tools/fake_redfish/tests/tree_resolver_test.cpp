/*
 * Checks how request targets are split and normalised, and that paths resolve only to files inside
 * the served tree. The fixture builds a tree with a secret beside it, and one table of paths is
 * run twice: directly through the resolver, then as raw requests to a running server. A last test
 * repeats the containment checks for the long form, where a resource is a named .json file instead
 * of a folder with an index.json.
 */
#include "test_support.hpp"

#include <fake_redfish/fake_redfish_server.hpp>
#include <fake_redfish/request_target.hpp>
#include <fake_redfish/tree_resolver.hpp>

#include <gtest/gtest.h>

namespace tarvolin::monitoring_modules::fake_redfish {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

TEST(request_target, splits_and_normalises) {
    struct target_case {
        const char* target;
        const char* path;
        const char* query;
        const char* normalised;
    };
    // The fragment is cut before the query is looked for: "/a/?q#f" keeps the query "q", but in
    // "/a#f?not-a-query" the question mark belongs to the fragment. Normalising drops one trailing
    // slash at most, so "/a//" becomes "/a/", and "/" stays as it is.
    const std::vector<target_case> cases{
        {"/redfish/v1", "/redfish/v1", "", "/redfish/v1"},
        {"/redfish/v1/", "/redfish/v1/", "", "/redfish/v1"},
        {"/redfish/v1/Systems?$top=1", "/redfish/v1/Systems", "$top=1", "/redfish/v1/Systems"},
        {"/a/?q#f", "/a/", "q", "/a"},
        {"/a#f?not-a-query", "/a", "", "/a"},
        {"/a?", "/a", "", "/a"},
        {"/", "/", "", "/"},
        {"/a//", "/a//", "", "/a/"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto split = split_request_target(c.target);
        EXPECT_EQ(split.path, c.path);
        EXPECT_EQ(split.query, c.query);
        EXPECT_EQ(normalise_path(split.path), c.normalised);
    }
}

// A short-form tree inside a folder that also holds a secret beside it, with links in and out.
class tree_escape_test : public ::testing::Test {
protected:
    // folder_ is constructed before this body runs, so outside() and tree() are already usable
    // here. The secrets contain the text "do not serve", which the server test searches for in its
    // answers.
    tree_escape_test() {
        write_file(outside() / "secret.json", R"({"secret": "do not serve"})");
        write_file(outside() / "secret" / "index.json", R"({"secret": "do not serve"})");
        write_file(tree() / "index.json", R"({"Name": "root"})");
        write_file(tree() / "Systems" / "index.json", R"({"Name": "systems"})");
        write_file(tree() / "Systems" / "1" / "index.json", R"({"Name": "one"})");
        write_file(tree() / "With Space" / "index.json", R"({"Name": "spaced"})");
        // This link leads to a folder with a real index.json, so checking only that the file
        // exists would let the secret through. Alias is the counterpart whose target lies inside
        // the tree.
        fs::create_directory_symlink(outside() / "secret", tree() / "Escape");
        fs::create_directory_symlink(tree() / "Systems" / "1", tree() / "Alias");
        fs::create_symlink(outside() / "secret.json", tree() / "Systems" / "2");
    }

    fs::path outside() const { return folder_.path(); }
    fs::path tree() const { return folder_.path() / "tree"; }

private:
    temporary_folder folder_;
};

struct resolve_case {
    const char* path;
    const char* file;  // relative to the tree, "" for none
};

// Escapes count as what they decode to: "%2e%2e" is "..", "%2F" is a slash within a segment, and
// "Sys%74ems" is "Systems". From the tree's root, "../secret" would reach the outside folder that
// has an index.json, so an empty result there is not just a missing file.
const std::vector<resolve_case> escape_cases{
    {"/redfish/v1/../secret", ""},
    {"/redfish/v1/Systems/../../secret", ""},
    {"/redfish/v1/%2e%2e/secret", ""},
    {"/redfish/v1/%2E%2E/secret", ""},
    {"/redfish/v1/Systems/%2F..%2F..%2Fsecret", ""},
    {"/redfish/v1/./Systems", ""},
    {"/redfish/v1//Systems", ""},
    {"/redfish/v1/Systems%00", ""},
    {"/redfish/v1/Systems%", ""},
    {"/redfish/v1/Systems%zz", ""},
    {"/redfish/v1/Syst\xc3ms", ""},  // not UTF-8: the error document must still be JSON
    {"/redfish/v1/Escape", ""},
    {"/redfish/v1/Systems/2", ""},
    {"/redfish/../redfish/v1", ""},
    {"redfish/v1", ""},
    {"/redfish/v2", ""},
    {"/redfish", ""},
    {"/redfish/v1", "index.json"},
    {"/redfish/v1/Systems", "Systems/index.json"},
    {"/redfish/v1/Systems/1", "Systems/1/index.json"},
    {"/redfish/v1/Sys%74ems", "Systems/index.json"},
    {"/redfish/v1/With%20Space", "With Space/index.json"},
    {"/redfish/v1/Alias", "Systems/1/index.json"},  // a link that stays inside
};

TEST_F(tree_escape_test, resolver_keeps_to_the_tree) {
    const tree_resolver resolver(tree(), tree_form::automatic);
    // The expected files assume the short form, where /redfish/v1 is the tree's own root, so the
    // detected form is checked first.
    EXPECT_EQ(resolver.form(), tree_form::short_form);
    for (const auto& c : escape_cases) {
        SCOPED_TRACE(c.path);
        const auto file = resolver.resolve(c.path);
        if (*c.file == '\0') {
            EXPECT_FALSE(file) << *file;
        } else {
            // Links are resolved on the expected side too, which keeps the comparison valid even
            // when the temporary directory is itself reached through a link.
            EXPECT_EQ(file, fs::canonical(tree() / c.file));
        }
    }
}

TEST_F(tree_escape_test, server_never_serves_outside_the_tree) {
    fake_redfish_server server(options_for(tree()));
    for (const auto& c : escape_cases) {
        SCOPED_TRACE(c.path);
        // A raw request carries dot segments, escapes and the stray \xc3 byte to the server as
        // written, where a client library might rewrite them.
        const auto answer = raw_exchange(server.port(), raw_get(c.path));
        // The secret is searched for in every answer, whatever its status, so an error document
        // that quoted it would fail too.
        EXPECT_EQ(answer.find("do not serve"), std::string::npos);
        // /redfish is left out of the error check: the resolver has no file for it, yet the server
        // can answer it itself, as the TLS tests show with a 200.
        if (*c.file != '\0') {
            // Searching backwards from position 0 can match only at the start, so this tests the
            // status line and not text in the body.
            EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        } else if (std::string_view(c.path) != "/redfish") {
            EXPECT_TRUE(answer.rfind("HTTP/1.1 404", 0) == 0 || answer.rfind("HTTP/1.1 400", 0) == 0) << answer;
        }
    }
}

// In the long form the URL path plus ".json" names the file, so /redfish/v1/Systems is
// redfish/v1/Systems.json under the tree.
TEST(tree_resolver, long_form_keeps_to_the_tree) {
    temporary_folder folder;
    const auto tree = folder.path() / "tree";
    write_file(folder.path() / "secret.json", "{}");
    write_file(tree / "redfish" / "v1.json", "{}");
    write_file(tree / "redfish" / "v1" / "Systems.json", "{}");
    // The link has exactly the name the long form looks for and its target exists, so only the
    // target's place outside the tree can rule it out.
    fs::create_symlink(folder.path() / "secret.json", tree / "redfish" / "v1" / "Chassis.json");

    const tree_resolver resolver(tree, tree_form::automatic);
    EXPECT_EQ(resolver.form(), tree_form::long_form);
    EXPECT_EQ(resolver.resolve("/redfish/v1"), fs::canonical(tree / "redfish" / "v1.json"));
    EXPECT_EQ(resolver.resolve("/redfish/v1/Systems"), fs::canonical(tree / "redfish" / "v1" / "Systems.json"));
    for (const char* path :
         {"/secret", "/redfish/../secret", "/redfish/v1/Chassis", "/redfish/v1/%2e%2e/%2e%2e/secret"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(resolver.resolve(path));
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fake_redfish
