/*
 * Turns the text of lesson operations into LessonOp values, and those into keys or back into
 * words. ParseOps cuts the text at separators and keeps in value a number or, for a traversal, its
 * order's digit; OpsKeys and OpWord rely on the ranges it enforces.
 */
#include "lessons/ops.h"

namespace {

constexpr const char* kOrderWords[] = {"in", "pre", "post", "level"};

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }

// Two digits at most keep the result within 99: "07" reads as 7, while "0" and "00" fail the range
// test.
bool ReadNumberWord(std::string_view digits, int& value) {
    if (digits.empty() || digits.size() > 2) return false;
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 99;
}

}  // namespace

bool ParseOps(std::string_view text, std::vector<LessonOp>& ops, std::string* error) {
    ops.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        const std::string_view word = text.substr(i, end - i);
        i = end;
        LessonOp op;
        bool ok = false;
        for (int k = 0; k < 4; ++k) {
            if (word == kOrderWords[k]) {
                // The digit is the word's index plus one, so "post" is stored as 3 and OpWord
                // subtracts the one again.
                op = LessonOp{Operation::kTraverse, k + 1};
                ok = true;
            }
        }
        // word has at least one character, as i stood on a non-separator; a lone "-" leaves no
        // digits and is refused.
        if (!ok && (word[0] == '-' || word[0] == '?' || word[0] == '+')) {
            op.operation = word[0] == '-' ? Operation::kDelete : word[0] == '?' ? Operation::kSearch : Operation::kInsert;
            ok = ReadNumberWord(word.substr(1), op.value);
        } else if (!ok) {
            op.operation = Operation::kInsert;
            ok = ReadNumberWord(word, op.value);
        }
        if (!ok) {
            if (error != nullptr) {
                *error = "'" + std::string(word) +
                         "' is not an operation: a number from 1 to 99 (insert), -N (delete), ?N (search), "
                         "in, pre, post or level";
            }
            // Drops the operations already read, so a failure leaves no partial list.
            ops.clear();
            return false;
        }
        ops.push_back(op);
    }
    return true;
}

// The kind of operation is not in the keys: 40, -40 and ?40 all give "40". For example, "7 -40 in"
// becomes "7 401 00".
std::string OpsKeys(const std::vector<LessonOp>& ops) {
    std::string keys;
    for (const LessonOp& op : ops) {
        if (op.value < 10) {
            keys += static_cast<char>('0' + op.value);
            keys += ' ';
        } else {
            keys += static_cast<char>('0' + op.value / 10);
            keys += static_cast<char>('0' + op.value % 10);
        }
    }
    return keys + "00";
}

std::string OpWord(const LessonOp& op) {
    switch (op.operation) {
        case Operation::kInsert: return std::to_string(op.value);
        case Operation::kDelete: return "-" + std::to_string(op.value);
        case Operation::kSearch: return "?" + std::to_string(op.value);
        case Operation::kTraverse: return kOrderWords[op.value - 1];
    }
    return "";
}
