/*
 * Decides whether a rule text may go to nft or pfctl, and builds two small texts the helper needs.
 * Both checkers cut the text at line breaks, split each line into tokens with tokens(), and return
 * the first refusal as "line N: why". The nft checker walks the lines through a four-state machine
 * (top level, table, chain head, chain body) and gives each body line to nftRule. nftRule calls
 * nftMatch until it reaches the verdict, and nftMatch tests values through valueOrSet and the word
 * predicates. The pf checker tests each word on its own against a fixed vocabulary. servesCaller
 * reads the user file, and pfMainRulesWithAnchor appends the anchor line.
 */
#include "firewall_text_check.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace veltvpn::firewall {

namespace {

using Tokens = std::vector<std::string>;

// The one table name the nft checker accepts; the fixed token lists in nftTextRefusal compare
// against it word for word.
const std::string table = "veltvpn";

// Words, quoted strings and the punctuation { } , ; as tokens; nothing for a character outside the
// small alphabet a rule text needs.
std::optional<Tokens> tokens(std::string_view line) {
    Tokens out;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '{' || c == '}' || c == ',' || c == ';') {
            out.emplace_back(1, c);
            ++i;
        } else if (c == '"') {
            // A quoted string stays one token, quotes included, and may hold any character but a
            // quote; a quote left open refuses the whole line.
            const std::size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            out.emplace_back(line.substr(i, end - i + 1));
            i = end + 1;
        } else {
            const std::size_t start = i;
            while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '-' ||
                                       line[i] == '_' || line[i] == '.' || line[i] == ':' || line[i] == '/')) {
                ++i;
            }
            // A character that neither starts a token nor is skipped, such as '@', '#' or '\r',
            // leaves i unmoved, so the line is refused rather than looping.
            if (i == start) return std::nullopt;
            out.emplace_back(line.substr(start, i - start));
        }
    }
    return out;
}

bool allOf(const std::string& text, bool (*ok)(unsigned char)) {
    // An empty text never passes, so every caller of allOf also refuses an empty word.
    return !text.empty() && std::all_of(text.begin(), text.end(), [ok](char c) { return ok(static_cast<unsigned char>(c)); });
}

bool isNumber(const std::string& text) {
    // Ten characters at most: "0x" with up to 8 hex digits, or up to 10 decimal digits; "0x" alone
    // falls to the decimal test and fails on 'x', and no sign passes.
    if (text.size() > 2 && text.starts_with("0x")) {
        return text.size() <= 10 && allOf(text.substr(2), [](unsigned char c) { return std::isxdigit(c) != 0; });
    }
    return text.size() <= 10 && allOf(text, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A numeric address of `family` (AF_INET or AF_INET6) with an optional prefix length in range, as
// inet_pton reads it: four decimal parts without leading zeros for IPv4, any textual form for IPv6. nft
// and pfctl hand every other word to the system's resolver, and read short, octal and whole-number forms
// of IPv4 as some other address than the eye does.
bool isNumericAddress(const std::string& text, int family) {
    // Without a slash, substr(0, npos) is the whole text.
    const std::size_t slash = text.find('/');
    unsigned char bytes[16];
    if (inet_pton(family, text.substr(0, slash).c_str(), bytes) != 1) return false;
    if (slash == std::string::npos) return true;
    const std::string prefix = text.substr(slash + 1);
    if (prefix.empty() || prefix.size() > 3 || (prefix.size() > 1 && prefix[0] == '0')) return false;
    if (!allOf(prefix, [](unsigned char c) { return std::isdigit(c) != 0; })) return false;
    return std::stoi(prefix) <= (family == AF_INET ? 32 : 128);
}

// A word of the text as a refusal quotes it: the tokenizer let through only printable characters.
std::string quoted(const std::string& word) {
    // Words longer than 40 characters are cut to 40 and marked with "...", so a refusal stays
    // short.
    return word.size() <= 40 ? word : word.substr(0, 40) + "...";
}

bool isLowerWord(const std::string& text) {
    return allOf(text, [](unsigned char c) { return std::islower(c) != 0 || c == '-'; });
}

// An interface name in quotes, as the kernel allows it (at most 15 characters).
bool isInterface(const std::string& text) {
    // Lengths 3 to 17 with both quotes leave 1 to 15 characters of name.
    if (text.size() < 3 || text.size() > 17 || text.front() != '"' || text.back() != '"') return false;
    return allOf(text.substr(1, text.size() - 2),
                 [](unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.'; });
}

bool isComment(const std::string& text) {
    if (text.size() < 2 || text.size() > 130 || text.front() != '"' || text.back() != '"') return false;
    const std::string inner = text.substr(1, text.size() - 2);
    // Unlike allOf, std::all_of passes an empty range, so an empty comment "" is accepted.
    return std::all_of(inner.begin(), inner.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ' ' || c == '-' || c == '.' || c == ',';
    });
}

// Reads one value or a { a, b } set of values that all pass `ok`, from position `at`.
bool valueOrSet(const Tokens& t, std::size_t& at, const std::function<bool(const std::string&)>& ok) {
    if (at >= t.size()) return false;
    // `at` moves past whatever was read, even on refusal; no caller reads on after a false.
    if (t[at] != "{") return ok(t[at++]);
    ++at;
    for (;;) {
        // A set needs at least one value and no trailing comma: in "{ }" or "{ a , }" the "}" is
        // tested as a value and fails.
        if (at >= t.size() || !ok(t[at++])) return false;
        if (at >= t.size()) return false;
        if (t[at] == "}") {
            ++at;
            return true;
        }
        if (t[at++] != ",") return false;
    }
}

const std::string notAllowed = "statement not allowed";

// One match of a rule, from position `at`: nothing when it is allowed, else why not.
std::optional<std::string> nftMatch(const Tokens& t, std::size_t& at) {
    // next consumes the token whether or not it is in the set, so a refusal leaves `at` past it.
    auto next = [&t, &at](const std::set<std::string>& allowed) { return at < t.size() && allowed.contains(t[at++]); };
    auto allowedIf = [](bool allowed) { return allowed ? std::nullopt : std::optional<std::string>(notAllowed); };
    const std::string& word = t[at++];
    if (word == "oifname" || word == "iifname") return allowedIf(at < t.size() && isInterface(t[at++]));
    if (word == "meta") {
        if (at >= t.size()) return notAllowed;
        const std::string& key = t[at++];
        if (key == "mark") return allowedIf(at < t.size() && isNumber(t[at++]));
        if (key == "nfproto") return allowedIf(next({"ipv4", "ipv6"}));
        return notAllowed;
    }
    if (word == "ct") {
        if (!next({"state"}) || at >= t.size()) return notAllowed;
        const std::string& states = t[at++];
        std::size_t start = 0;
        // Using <= also checks the part after the last comma, so "established," would fail on its
        // empty last part.
        while (start <= states.size()) {
            const std::size_t end = std::min(states.find(',', start), states.size());
            if (!std::set<std::string>{"established", "related"}.contains(states.substr(start, end - start))) return notAllowed;
            start = end + 1;
        }
        // The tokenizer splits at commas, so a list arrives as separate tokens.
        while (at + 1 < t.size() && t[at] == "," && std::set<std::string>{"established", "related"}.contains(t[at + 1])) {
            at += 2;
        }
        return std::nullopt;
    }
    if (word == "ip" || word == "ip6") {
        if (!next({"saddr", "daddr"})) return notAllowed;
        const bool v4 = word == "ip";
        std::string wrong;
        // wrong holds the value that failed; it stays empty when the refusal came from a missing
        // token or from set punctuation, which gives the plain refusal below.
        const bool numeric = valueOrSet(t, at, [v4, &wrong](const std::string& value) {
            if (isNumericAddress(value, v4 ? AF_INET : AF_INET6)) return true;
            wrong = value;
            return false;
        });
        if (numeric) return std::nullopt;
        if (wrong.empty()) return notAllowed;
        return std::string(v4 ? "not a numeric IPv4 address or prefix: " : "not a numeric IPv6 address or prefix: ") +
               quoted(wrong);
    }
    if (word == "icmpv6") return allowedIf(next({"type"}) && valueOrSet(t, at, isLowerWord));
    // A port is one number only; ports take no set.
    if (word == "udp" || word == "tcp") return allowedIf(next({"sport", "dport"}) && at < t.size() && isNumber(t[at++]));
    return notAllowed;
}

// A rule: matches, then accept or drop, then an optional comment, and nothing else. Nothing when it is
// allowed, else why not.
std::optional<std::string> nftRule(const Tokens& t) {
    std::size_t at = 0;
    // Each nftMatch call takes at least one token, so the loop ends; a rule of just "accept" has
    // no match and is allowed.
    while (at < t.size() && t[at] != "accept" && t[at] != "drop") {
        if (auto why = nftMatch(t, at)) return why;
    }
    // The tokens ran out before any verdict.
    if (at >= t.size()) return notAllowed;
    ++at;
    if (at < t.size() && t[at] == "comment") {
        ++at;
        if (at >= t.size() || !isComment(t[at++])) return notAllowed;
    }
    if (at != t.size()) return notAllowed;
    return std::nullopt;
}

std::string refusal(std::size_t lineNumber, const std::string& why) {
    // Line numbers count from 1 and include blank lines.
    return "line " + std::to_string(lineNumber) + ": " + why;
}

}  // namespace

std::optional<std::string> nftTextRefusal(std::string_view text) {
    // The limit is on the whole text in bytes, before any line is read.
    if (text.size() > maxRuleText) return std::string("rule text too long");
    const Tokens emptyTable{"table", "inet", table, "{", "}"};
    const Tokens deleteTable{"delete", "table", "inet", table};
    const Tokens openTable{"table", "inet", table, "{"};
    const std::set<std::string> hooks{"input", "output", "forward"};
    enum { top, inTable, chainHead, inChain } where = top;
    std::string chain;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    bool any = false;
    while (start < text.size()) {
        // A last line without '\n' is still read; start then lies past the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::optional<Tokens> t = tokens(line);
        if (!t) return refusal(lineNumber, "unexpected character");
        // Blank lines neither count as content nor change the state.
        if (t->empty()) continue;
        any = true;
        switch (where) {
        case top:
            // Lines that empty or delete the table are taken at top level only, any number of
            // times, between or around table blocks.
            if (*t == emptyTable || *t == deleteTable) continue;
            if (*t == openTable) {
                where = inTable;
                continue;
            }
            return refusal(lineNumber, "only the table inet veltvpn may be written");
        case inTable:
            if (*t == Tokens{"}"}) {
                where = top;
                continue;
            }
            // The chain line must be exactly three tokens, e.g. "chain input {".
            if (t->size() == 3 && (*t)[0] == "chain" && hooks.contains((*t)[1]) && (*t)[2] == "{") {
                chain = (*t)[1];
                where = chainHead;
                continue;
            }
            return refusal(lineNumber, "only input, output and forward chains are allowed");
        case chainHead: {
            // The head must name its own chain's hook: "type filter hook output priority 0 ;
            // policy drop ;" gives 10 tokens, 8 fixed plus verdict and ";", and a closing "}"
            // makes 11.
            const Tokens head{"type", "filter", "hook", chain, "priority", "0", ";", "policy"};
            if (t->size() == head.size() + 3 && std::equal(head.begin(), head.end(), t->begin()) &&
                ((*t)[8] == "drop" || (*t)[8] == "accept") && (*t)[9] == ";" && (*t)[10] == "}") {
                where = inTable;  // an empty chain on one line
                continue;
            }
            if (t->size() == head.size() + 2 && std::equal(head.begin(), head.end(), t->begin()) &&
                ((*t)[8] == "drop" || (*t)[8] == "accept") && (*t)[9] == ";") {
                where = inChain;
                continue;
            }
            return refusal(lineNumber, "a chain must begin with its filter hook");
        }
        case inChain:
            if (*t == Tokens{"}"}) {
                where = inTable;
                continue;
            }
            if (const auto why = nftRule(*t)) return refusal(lineNumber, *why);
            continue;
        }
    }
    // A text of only blank lines is refused.
    if (!any) return std::string("empty rule text");
    // Any state other than top means a table or chain block was not closed.
    if (where != top) return std::string("unbalanced braces");
    return std::nullopt;
}

std::optional<std::string> pfTextRefusal(std::string_view text) {
    if (text.size() > maxRuleText) return std::string("rule text too long");
    const std::set<std::string> words{"pass",  "block", "drop", "in",   "out",  "quick", "inet", "inet6", "proto",
                                      "tcp",   "udp",   "icmp6", "all", "from", "to",    "any",  "port",  "user",
                                      "root",  "icmp6-type", "routersol", "routeradv", "neighbrsol", "neighbradv",
                                      "{",     "}",     ","};
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    bool any = false;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // A comment runs to the end of the line.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::optional<Tokens> t = tokens(line);
        if (!t) return refusal(lineNumber, "unexpected character");
        if (t->empty()) continue;
        any = true;
        // Only the first word is tied to a place; the words after it are checked one at a time,
        // not for their order.
        if ((*t)[0] != "pass" && (*t)[0] != "block") return refusal(lineNumber, "only pass and block rules are allowed");
        for (std::size_t i = 1; i < t->size(); ++i) {
            const std::string& word = (*t)[i];
            if (words.contains(word) || isNumber(word) || isNumericAddress(word, AF_INET) || isNumericAddress(word, AF_INET6)) {
                continue;
            }
            // An interface name only right after "on".
            if (i + 1 < t->size() && word == "on") {
                const std::string& name = (*t)[++i];
                if (name.size() <= 15 && allOf(name, [](unsigned char c) { return std::isalnum(c) != 0; })) continue;
            }
            // A word holding '.', ':' or '/' that failed the address tests is reported as an
            // address.
            if (word.find_first_of(".:/") != std::string::npos)
                return refusal(lineNumber, "not a numeric address or prefix: " + quoted(word));
            return refusal(lineNumber, "word not allowed: " + quoted(word));
        }
    }
    if (!any) return std::string("empty rule text");
    return std::nullopt;
}

bool servesCaller(std::string_view userFileText, unsigned uid) {
    // Any number of trailing '\n' or '\r' are dropped, so "501\r\n" reads as "501".
    while (!userFileText.empty() && (userFileText.back() == '\n' || userFileText.back() == '\r'))
        userFileText.remove_suffix(1);
    // Ten digits at most fit an unsigned long long without overflow; a number beyond unsigned
    // range simply never equals uid.
    if (userFileText.empty() || userFileText.size() > 10) return false;
    unsigned long long number = 0;
    for (const char c : userFileText) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number == uid;
}

std::string pfMainRulesWithAnchor(std::string_view systemRules, std::string_view anchor) {
    std::string rules(systemRules);
    // An empty system ruleset stays empty, so the result is then just the anchor line.
    if (!rules.empty() && rules.back() != '\n') rules += '\n';
    rules += "anchor \"";
    // The anchor name goes in between the quotes as given.
    rules += anchor;
    rules += "\"\n";
    return rules;
}

}  // namespace veltvpn::firewall
