/*
 * Maps a request path to a JSON file below a root folder, or to nothing. The constructor makes the
 * root canonical and settles which of two folder layouts applies. Each lookup then splits the
 * path, decodes and checks its segments, joins them under the root, and checks the outcome again
 * once symbolic links are resolved.
 */
#include <fake_redfish/tree_resolver.hpp>

#include <fake_redfish/exceptions.hpp>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace tarvolin::monitoring_modules::fake_redfish {

namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes once only: "%41" gives 4 * 16 + 1 = 65, an 'A', while "%2541" gives "%41". A '+' stays
// as it is.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must be present; "%4" has size 2, so 0 + 2 reaches the end.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// Expects decoded text, so that "%2e%2e" and "%2F" are caught too. The explicit length 2 puts the
// zero byte into the search set.
bool is_safe_segment(const std::string& segment) {
    return !segment.empty() && segment != "." && segment != ".." &&
           segment.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// The decoded segments of an absolute path, or nothing when one of them is unsafe.
std::optional<std::vector<std::string>> split_segments(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    std::vector<std::string> segments;
    std::size_t start = 1;
    // The "<=" gives a trailing slash a last, empty segment, which is refused: "/a/" and "/" yield
    // nothing, so callers trim the slash first.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        auto segment = percent_decode(path.substr(start, end - start));
        if (!segment || !is_safe_segment(*segment)) {
            return std::nullopt;
        }
        segments.push_back(std::move(*segment));
        start = end + 1;
    }
    return segments;
}

// Compares whole path components, so /srv/tree2 is not within /srv/tree. The root itself does not
// count either.
bool lies_within(const fs::path& root, const fs::path& file) {
    const auto [root_end, file_it] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return root_end == root.end() && file_it != file.end();
}

}  // namespace

tree_resolver::tree_resolver(const fs::path& root, tree_form form) : form_(form) {
    std::error_code error;
    // lies_within compares with canonical files, so the root must have the same form.
    root_ = fs::canonical(root, error);
    if (error || !fs::is_directory(root_)) {
        throw exceptions::server_error("tree folder not found: " + root.string());
    }
    if (form_ == tree_form::automatic) {
        form_ = fs::is_regular_file(root_ / "index.json") ? tree_form::short_form : tree_form::long_form;
    }
}

std::optional<fs::path> tree_resolver::resolve(std::string_view path) const {
    const auto segments = split_segments(path);
    if (!segments) {
        return std::nullopt;
    }

    fs::path candidate = root_;
    if (form_ == tree_form::short_form) {
        if (segments->size() < 2 || (*segments)[0] != "redfish" || (*segments)[1] != "v1") {
            return std::nullopt;
        }
        for (auto it = segments->begin() + 2; it != segments->end(); ++it) {
            candidate /= *it;
        }
        // "/redfish/v1/Systems" becomes Systems/index.json below the root.
        candidate /= "index.json";
    } else {
        for (const auto& segment : *segments) {
            candidate /= segment;
        }
        // Extends the last name without a separator: "/redfish/v1/Systems" becomes
        // redfish/v1/Systems.json.
        candidate += ".json";
    }

    std::error_code error;
    // Fails for a file that does not exist, and follows links, so one that leads out of the tree
    // is refused by the next check.
    auto file = fs::canonical(candidate, error);
    if (error || !lies_within(root_, file) || !fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return file;
}

}  // namespace tarvolin::monitoring_modules::fake_redfish
