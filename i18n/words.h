// The words of every output in the language chosen, from the catalogues in
// i18n/*.po (made into a table by the build). A message is named by its
// English text, with named slots ("New leaf {node}, ...") that the caller
// fills, so that a translation may put them in any order. English is what a
// message says where no language is chosen.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct Slot {
    std::string_view name;  // without its braces
    std::string value;
};

// The message in the chosen language, its slots filled.
std::string Tr(std::string_view message, std::initializer_list<Slot> slots = {});
// A message that counts: the form the language takes for count (English's
// singular for 1, plural otherwise). {count} is filled with count.
std::string TrN(std::string_view singular, std::string_view plural, long count,
                std::initializer_list<Slot> slots = {});

// A page with its words marked: {{lang}} becomes the language's tag for
// HTML ("es", "zh-CN"), {{Some words}} the message in the chosen language
// written for HTML text or an attribute, {{js:Some words}} written for a
// JavaScript string in double quotes.
std::string TrPage(std::string_view page);

// The language's tag for HTML's lang attribute: "en", "es", "zh-CN".
std::string LanguageTag();

// Marks a message for the catalogue where it is said later, by Tr of a
// text known only when it is shown (the program's own words on its
// pictures); gives it unchanged.
constexpr std::string_view Message(std::string_view message) { return message; }

// The catalogue for a language tag ("es", "de-AT", "zh-Hans", "fr_CA.UTF-8"):
// its code ("es", "zh_CN"), "en" for English, or empty when there is none.
std::string MatchLanguage(std::string_view tag);
// Chooses the language by its code (from MatchLanguage); false for none.
bool SetLanguage(std::string_view code);
const std::string& CurrentLanguage();
// "en" and the codes of every catalogue, in order.
std::vector<std::string> Languages();

// The messages asked for since the start that no catalogue holds: each one
// is a fault in the program (it was said in English), which the tests look for.
std::vector<std::string> UnknownMessages();

// Chooses a language for as long as it lives.
class LanguageScope {
public:
    explicit LanguageScope(std::string_view code) : was_(CurrentLanguage()) { SetLanguage(code); }
    ~LanguageScope() { SetLanguage(was_); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    std::string was_;
};
