#include "iregexp.hpp"

#include "utf8.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser::iregexp {

namespace {

// RE2's own limits, and ours on the depth of groups: a valid I-Regexp beyond them is refused.
constexpr std::size_t max_group_depth = 256;
constexpr std::size_t max_repetition_count = 1000;
constexpr int max_program_bytes = 1 << 20;
// Sizes are counted up to here; a pattern this large is far beyond the program limit anyway.
constexpr std::size_t max_counted_size = std::size_t{1} << 40;

// The RE2 form of a valid I-Regexp, its size, and why the engine cannot run it, if it cannot.
struct translation {
    std::string syntax;
    std::size_t positions = 0;
    std::string beyond_limits;
};

// RE2 knows every general category but "Cn": the unassigned code points are those in none of
// the six main categories and the four assigned kinds of "C".
constexpr std::array<std::string_view, 6> main_categories{"L", "M", "N", "P", "S", "Z"};
constexpr std::array<std::string_view, 4> assigned_other{"Cc", "Cf", "Co", "Cs"};
// The names accepted after \p and \P, compared exactly. "Cs" is absent, so a pattern cannot name
// it although assigned_other uses it; "Cn" is absent because it needs its own handling.
constexpr std::array<std::string_view, 35> categories{
    "L",  "Lu", "Ll", "Lt", "Lm", "Lo", "M",  "Mn", "Mc", "Me", "N",  "Nd",
    "Nl", "No", "P",  "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Z",  "Zs",
    "Zl", "Zp", "S",  "Sm", "Sc", "Sk", "So", "C",  "Cc", "Cf", "Co"};

// {"L", "M"} becomes \p{L}\p{M}, which means a union only when placed inside brackets.
template <std::size_t N>
std::string escapes(const std::array<std::string_view, N>& names) {
    std::string out;
    for (const auto name : names) {
        out += "\\p{";
        out += name;
        out += '}';
    }
    return out;
}

// Inside [...] this is every assigned code point, and inside [^...] every unassigned one.
std::string assigned_escapes() { return escapes(main_categories) + escapes(assigned_other); }

// The members of a bracket expression: what RE2 writes inside brackets, and whether the
// unassigned code points belong as well.
struct class_members {
    std::string body;
    bool unassigned = false;
};

void add_category(class_members& members, std::string_view name, bool complement) {
    if (name == "Cn") {
        // What is not unassigned is assigned, so the complement of Cn can be spelled out in full
        // and needs no flag.
        if (complement) {
            members.body += assigned_escapes();
        } else {
            members.unassigned = true;
        }
    } else if (name == "C") {
        // Everything outside C lies in the six main categories, whereas C itself takes the four
        // assigned kinds plus the flag.
        if (complement) {
            members.body += escapes(main_categories);
        } else {
            members.body += escapes(assigned_other);
            members.unassigned = true;
        }
    } else {
        members.body += complement ? "\\P{" : "\\p{";
        members.body += name;
        members.body += '}';
    }
}

// A class with the unassigned code points cannot be one RE2 bracket: it becomes an alternation,
// and its complement one bracket per assigned category (K without the members is [^\P{K}...]).
std::string render_class(const class_members& members, bool negated) {
    // Without the flag the body is never empty, since the callers add at least one member before
    // rendering.
    if (!members.unassigned) {
        return (negated ? "[^" : "[") + members.body + "]";
    }
    const std::string assigned = assigned_escapes();
    if (!negated) {
        // The body is empty when Cn was the only member; "[]" would not be a valid bracket, so
        // both polarities handle this case on their own.
        if (members.body.empty()) {
            return "[^" + assigned + "]";
        }
        return "(?:[" + members.body + "]|[^" + assigned + "])";
    }
    if (members.body.empty()) {
        return "[" + assigned + "]";
    }
    std::string out;
    // For [^\p{Cn}a] the pieces are (?:[^\P{L}a]|[^\P{M}a]|... and so on for ten categories: each
    // bracket keeps one category minus the members, and unassigned code points fall in none of
    // them. The first piece opens the group, the later ones add the bar.
    const auto add_alternative = [&](std::string_view name) {
        out += out.empty() ? "(?:[^\\P{" : "|[^\\P{";
        out += name;
        out += '}' + members.body + "]";
    };
    std::for_each(main_categories.begin(), main_categories.end(), add_alternative);
    std::for_each(assigned_other.begin(), assigned_other.end(), add_alternative);
    return out + ")";
}

// Anything but an ASCII letter or digit is written as hex, so "-" becomes \x{2D} and can never act
// as RE2 syntax, inside or outside brackets. The longest form, \x{10FFFF}, has 10 characters and
// fits the buffer.
void append_literal(std::string& out, char32_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        out += static_cast<char>(c);
        return;
    }
    std::array<char, 16> buffer{};
    const int length = std::snprintf(buffer.data(), buffer.size(), "\\x{%X}", static_cast<unsigned>(c));
    out.append(buffer.data(), static_cast<std::size_t>(length));
}

// Gives the character an escape stands for. Shorthands such as \d or \w are not among them and
// make the pattern invalid.
std::optional<char32_t> single_char_escape(char32_t c) {
    switch (c) {
    case 'n':
        return U'\n';
    case 'r':
        return U'\r';
    case 't':
        return U'\t';
    case '(': case ')': case '*': case '+': case '-': case '.': case '?':
    case '[': case '\\': case ']': case '^': case '{': case '|': case '}':
        return c;
    default:
        return std::nullopt;
    }
}

class translator {
public:
    explicit translator(std::string_view text) : text(text) {}

    std::optional<translation> run() {
        // The positions of each open group and, at the bottom, of the whole pattern; the
        // alternatives of a group add up.
        std::vector<std::size_t> sizes{0};
        std::size_t last_atom = 0;
        bool quantifiable = false;
        while (at < text.size()) {
            const auto c = take();
            if (!c) {
                return std::nullopt;
            }
            bool atom = true;
            std::size_t atom_size = 1;
            switch (*c) {
            case '(':
                if (sizes.size() > max_group_depth) {
                    beyond("groups nested deeper than 256");
                }
                sizes.push_back(0);
                out += "(?:";
                atom = false;
                break;
            case ')':
                if (sizes.size() == 1) {
                    return std::nullopt;
                }
                atom_size = sizes.back();
                sizes.pop_back();
                out += ')';
                break;
            case '|':
                out += '|';
                atom = false;
                break;
            case '*':
            case '+':
            case '?':
                if (!quantifiable) {
                    return std::nullopt;
                }
                out += static_cast<char>(*c);
                atom = false;
                break;
            case '{': {
                const auto copies = quantifiable ? range_quantifier() : std::nullopt;
                if (!copies) {
                    return std::nullopt;
                }
                // The atom stands once already.
                sizes.back() = std::min(sizes.back() + last_atom * (*copies - 1), max_counted_size);
                atom = false;
                break;
            }
            case '.':
                out += "[^\\x{A}\\x{D}]";
                break;
            case '[':
                if (!char_class()) {
                    return std::nullopt;
                }
                break;
            case '\\':
                if (!escape()) {
                    return std::nullopt;
                }
                break;
            case ']':
            case '}':
                return std::nullopt;
            default:
                append_literal(out, *c);
            }
            if (atom) {
                sizes.back() = std::min(sizes.back() + atom_size, max_counted_size);
                last_atom = atom_size;
            }
            quantifiable = atom;
        }
        if (sizes.size() != 1) {
            return std::nullopt;
        }
        return translation{std::move(out), std::max<std::size_t>(sizes.front(), 1), std::move(limit)};
    }

private:
    std::optional<char32_t> take() {
        const auto next = utf8::decode(text, at);
        if (!next) {
            return std::nullopt;
        }
        // Advancing by the encoded length keeps the position on a character boundary.
        at += next->length;
        return next->code_point;
    }

    // Looks at a byte, not a character. That suffices for the ASCII syntax it is compared with,
    // because no byte of a multi-byte UTF-8 sequence is ASCII; past the end it gives a zero byte,
    // which matches none of that syntax.
    char peek(std::size_t ahead = 0) const {
        return at + ahead < text.size() ? text[at + ahead] : '\0';
    }

    bool at_end(std::size_t ahead = 0) const { return at + ahead >= text.size(); }

    // Keeps the first reason the engine cannot run the pattern; the rest of it is still read,
    // since a text that is no I-Regexp is refused as such.
    void beyond(std::string_view reason) {
        if (limit.empty()) {
            limit = reason;
        }
    }

    // After "{": "n}", "n,}" or "n,m}"; how many copies of the atom it stands for (at least
    // 1), or nothing when it is malformed or its bounds are reversed.
    std::optional<std::size_t> range_quantifier() {
        const auto low = count();
        if (!low) {
            return std::nullopt;
        }
        out += '{' + std::to_string(*low);
        std::size_t copies = std::max<std::size_t>(*low, 1);
        if (peek() == ',') {
            ++at;
            out += ',';
            if (const auto high = count()) {
                if (*high < *low) {
                    return std::nullopt;
                }
                out += std::to_string(*high);
                copies = std::max<std::size_t>(*high, 1);
            } else {
                // RE2 writes "x{n,}" out as n copies and a star.
                ++copies;
            }
        }
        if (peek() != '}') {
            return std::nullopt;
        }
        ++at;
        out += '}';
        return copies;
    }

    // Decimal digits: their value, or one above the largest count RE2 takes when it is larger.
    std::optional<std::size_t> count() {
        const std::size_t start = at;
        std::size_t value = 0;
        while (!at_end() && peek() >= '0' && peek() <= '9') {
            value = std::min(value * 10 + static_cast<std::size_t>(peek() - '0'), max_repetition_count + 1);
            ++at;
        }
        if (at == start) {
            return std::nullopt;
        }
        if (value > max_repetition_count) {
            beyond("a repetition count above 1000");
        }
        return value;
    }

    // After "\p" or "\P": "{" category "}".
    bool category(class_members& members, bool complement) {
        if (peek() != '{') {
            return false;
        }
        const std::size_t start = at + 1;
        const std::size_t close = text.find('}', start);
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view name = text.substr(start, close - start);
        // The name goes into the RE2 text unescaped, so only names from the fixed list may pass.
        const bool known = std::find(categories.begin(), categories.end(), name) != categories.end();
        if (!known && name != "Cn") {
            return false;
        }
        at = close + 1;
        add_category(members, name, complement);
        return true;
    }

    // After "\" outside a bracket expression.
    bool escape() {
        const auto c = take();
        if (!c) {
            return false;
        }
        if (*c == 'p' || *c == 'P') {
            class_members members;
            if (!category(members, *c == 'P')) {
                return false;
            }
            // The complement of \P is already worked into the members, hence no negation: \P{C}
            // becomes one bracket of the six main categories.
            out += render_class(members, false);
            return true;
        }
        const auto escaped = single_char_escape(*c);
        if (!escaped) {
            return false;
        }
        append_literal(out, *escaped);
        return true;
    }

    // One character of a bracket expression, c taken already.
    std::optional<char32_t> class_char(char32_t c) {
        // An escape consumes one more character. A bare "-", "[" or "]" is refused as a member;
        // the caller deals with the places where "-" and "]" are allowed.
        if (c == '\\') {
            const auto escaped = take();
            return escaped ? single_char_escape(*escaped) : std::nullopt;
        }
        if (c == '-' || c == '[' || c == ']') {
            return std::nullopt;
        }
        return c;
    }

    // After "[": ["^"] ("-" / member) *member ["-"] "]".
    bool char_class() {
        const bool negated = peek() == '^';
        at += negated ? 1 : 0;
        class_members members;
        bool first = true;
        while (true) {
            const auto c = take();
            if (!c) {
                return false;
            }
            if (*c == ']') {
                if (first) {
                    return false;
                }
                break;
            }
            const bool was_first = std::exchange(first, false);
            if (*c == '-') {
                if (!was_first && peek() != ']') {
                    return false;
                }
                append_literal(members.body, '-');
                continue;
            }
            if (*c == '\\' && (peek() == 'p' || peek() == 'P')) {
                const bool complement = peek() == 'P';
                ++at;
                if (!category(members, complement)) {
                    return false;
                }
                continue;
            }
            const auto low = class_char(*c);
            if (!low) {
                return false;
            }
            append_literal(members.body, *low);
            if (peek() == '-' && peek(1) != ']') {
                ++at;
                const auto next = take();
                if (!next || (*next == '\\' && (peek() == 'p' || peek() == 'P'))) {
                    return false;
                }
                // A reversed range is no I-Regexp: RE2 would refuse it too, but only as one of
                // its own failures.
                const auto high = class_char(*next);
                if (!high || *high < *low) {
                    return false;
                }
                members.body += '-';
                append_literal(members.body, *high);
            }
        }
        out += render_class(members, negated);
        return true;
    }

    std::string_view text;
    std::size_t at = 0;
    std::string out;
    std::string limit;
};

}  // namespace

std::optional<std::string> to_re2_syntax(std::string_view pattern) {
    auto translated = translator(pattern).run();
    if (!translated) {
        return std::nullopt;
    }
    return std::move(translated->syntax);
}

compilation pattern::compile(std::string_view iregexp) {
    auto translated = translator(iregexp).run();
    if (!translated) {
        return {};
    }
    if (!translated->beyond_limits.empty()) {
        return {nullptr, std::move(translated->beyond_limits)};
    }
    re2::RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(max_program_bytes);
    auto engine = std::make_unique<const re2::RE2>(translated->syntax, options);
    switch (engine->error_code()) {
    case re2::RE2::NoError:
        return {std::shared_ptr<const pattern>(new pattern(std::move(engine), translated->positions)), {}};
    case re2::RE2::ErrorRepeatSize:
        // Each count is at most 1000 by now: RE2 multiplies nested ones.
        return {nullptr, "nested repetition counts whose product is above 1000"};
    case re2::RE2::ErrorPatternTooLarge:
        return {nullptr, "a program larger than 1 MiB"};
    default:
        // The translation is valid RE2 syntax; should RE2 still refuse it, the pattern cannot
        // run either, and the reason is RE2's.
        return {nullptr, "RE2: " + engine->error()};
    }
}

pattern::pattern(std::unique_ptr<const re2::RE2> engine, std::size_t positions)
    : engine(std::move(engine)), positions(positions) {}

// Defined here, where RE2 is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
pattern::~pattern() = default;

std::size_t pattern::program_size() const {
    return static_cast<std::size_t>(engine->ProgramSize());
}

bool pattern::matches(std::string_view text) const {
    return re2::RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *engine);
}

bool pattern::found_in(std::string_view text) const {
    return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *engine);
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::iregexp
