/*
 * Translates messages looked up by their English text, in index maps built from the catalogue
 * table on first use. Tr and TrN go through Find to get a message in the chosen language, pick one
 * of its forms and hand it to Filled for the slots; TrPage sends the marks of a page through Tr
 * and escapes what comes back. The chosen code is one string for the whole process, read without a
 * lock, so a language is to be chosen while no other thread translates. Ids that English lacks are
 * collected under a mutex.
 */
#include "i18n/words.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "i18n/catalogue_table.h"

namespace {

// Keys and values refer into the catalogue table instead of copying it, so the table must outlive
// the maps.
struct Catalogue {
    const CatalogueLanguage* language = nullptr;
    std::map<std::string_view, const CatalogueMessage*> messages;
};

// The static is initialised once, even when threads race to the first call, and is only read
// afterwards.
const std::map<std::string, Catalogue>& Catalogues() {
    static const std::map<std::string, Catalogue> all = [] {
        std::map<std::string, Catalogue> made;
        for (const CatalogueLanguage& l : kCatalogues) {
            Catalogue& c = made[l.code];
            c.language = &l;
            for (int i = 0; i < l.count; ++i) c.messages[l.messages[i].id] = &l.messages[i];
        }
        return made;
    }();
    return all;
}

std::string& Chosen() {
    static std::string code = "en";
    return code;
}

std::mutex unknownLock;
std::set<std::string>& Unknown() {
    static std::set<std::string> unknown;
    return unknown;
}

// The form a count takes, by the language's plural rule.
int FormOf(PluralRule rule, long n) {
    // The rules differ at zero: for n = 0 kOneOther gives form 1, kZeroOneOther form 0.
    switch (rule) {
        case PluralRule::kOneOther: return n == 1 ? 0 : 1;
        case PluralRule::kZeroOneOther: return n > 1 ? 1 : 0;
        case PluralRule::kOnly: break;
    }
    return 0;
}

// Values go straight to the output and are not scanned again, so braces inside a value stay as
// they are. A brace with no matching slot is copied like any other character.
std::string Filled(std::string_view text, const std::vector<Slot>& slots) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            const std::size_t close = text.find('}', i);
            if (close != std::string_view::npos) {
                const std::string_view name = text.substr(i + 1, close - i - 1);
                const auto slot = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.name == name; });
                if (slot != slots.end()) {
                    out += slot->value;
                    // The loop's own increment then steps past the closing brace.
                    i = close;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

// The message's forms in the chosen language; null where no catalogue holds it.
const CatalogueMessage* Find(std::string_view id, const CatalogueLanguage** language) {
    const auto& all = Catalogues();
    // English decides whether a message is known: an id missing there is recorded and gives null,
    // even if another catalogue has it.
    const auto english = all.find("en");
    if (english == all.end() || english->second.messages.count(id) == 0) {
        const std::lock_guard<std::mutex> held(unknownLock);
        Unknown().insert(std::string(id));
        return nullptr;
    }
    auto at = all.find(Chosen());
    if (at == all.end()) at = english;
    const auto message = at->second.messages.find(id);
    *language = at->second.language;
    return message->second;
}

}  // namespace

std::string Tr(std::string_view message, std::initializer_list<Slot> slots) {
    const CatalogueLanguage* language = nullptr;
    const CatalogueMessage* m = Find(message, &language);
    return Filled(m != nullptr ? std::string_view(m->forms[0]) : message, std::vector<Slot>(slots));
}

std::string TrN(std::string_view singular, std::string_view plural, long count, std::initializer_list<Slot> slots) {
    std::vector<Slot> all(slots);
    // Filled takes the first slot of a name, so a "count" passed by the caller wins over this one.
    all.push_back(Slot{"count", std::to_string(count)});
    const CatalogueLanguage* language = nullptr;
    const CatalogueMessage* m = Find(singular, &language);
    // The fallback for an unknown message, by the English rule: 0 takes the plural.
    std::string_view text = count == 1 ? singular : plural;
    if (m != nullptr) {
        // Capped at the last form the language has: with one form, form 1 becomes 0.
        const int form = std::min(FormOf(language->rule, count), language->forms - 1);
        text = m->forms[form];
    }
    return Filled(text, all);
}

std::string MatchLanguage(std::string_view tag) {
    std::string t;
    for (const char c : tag) {
        if (c == '.' || c == '@') break;  // fr_CA.UTF-8, de_DE@euro
        t += c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // "fr_CA.UTF-8" has become "fr_ca" here and gives "fr"; with no underscore, find returns npos
    // and the whole tag is kept.
    const std::string primary = t.substr(0, t.find('_'));
    if (primary == "en" || primary == "c" || primary == "posix") return "en";
    // Chinese: the Simplified catalogue for Simplified script and the
    // mainland's and Singapore's regions, and for Chinese alone.
    if (primary == "zh") {
        const bool traditional = t.find("hant") != std::string::npos || t == "zh_tw" || t == "zh_hk" || t == "zh_mo";
        return traditional ? std::string() : "zh_CN";
    }
    // The primary part has no region, so a code such as "zh_CN" can't match here and needs the
    // branch above.
    for (const CatalogueLanguage& l : kCatalogues)
        if (primary == l.code) return l.code;
    return {};
}

// An unknown code leaves the current choice as it was.
bool SetLanguage(std::string_view code) {
    if (Catalogues().count(std::string(code)) == 0) return false;
    Chosen() = std::string(code);
    return true;
}

// The reference follows later choices; whoever needs the old code back must copy it, as
// LanguageScope does.
const std::string& CurrentLanguage() { return Chosen(); }

std::vector<std::string> Languages() {
    std::vector<std::string> codes;
    for (const CatalogueLanguage& l : kCatalogues) codes.emplace_back(l.code);
    return codes;
}

std::vector<std::string> UnknownMessages() {
    const std::lock_guard<std::mutex> held(unknownLock);
    return {Unknown().begin(), Unknown().end()};
}

std::string LanguageTag() {
    std::string tag = CurrentLanguage();
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

std::string TrPage(std::string_view page) {
    std::string out;
    out.reserve(page.size() + page.size() / 8);
    std::size_t at = 0;
    while (at < page.size()) {
        const std::size_t open = page.find("{{", at);
        // With no opening braces close becomes npos too, so one test covers both cases, and an
        // unclosed mark is copied out as plain text.
        const std::size_t close = open == std::string_view::npos ? open : page.find("}}", open + 2);
        if (close == std::string_view::npos) {
            out += page.substr(at);
            break;
        }
        out += page.substr(at, open - at);
        std::string_view mark = page.substr(open + 2, close - open - 2);
        at = close + 2;
        if (mark == "lang") {
            out += LanguageTag();
            continue;
        }
        const bool script = mark.substr(0, 3) == "js:";
        // The prefix goes before the lookup, so the HTML and script uses of a text share one
        // message.
        if (script) mark.remove_prefix(3);
        for (const char c : Tr(mark)) {
            // Written so that neither HTML nor a script string can end early.
            if (c == '&') out += script ? "\\u0026" : "&amp;";
            else if (c == '<') out += script ? "\\u003c" : "&lt;";
            else if (c == '>') out += script ? "\\u003e" : "&gt;";
            else if (c == '"') out += script ? "\\\"" : "&quot;";
            else if (c == '\\') out += script ? "\\\\" : "\\";
            else out += c;
        }
    }
    return out;
}
