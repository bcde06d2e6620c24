// The lesson mode's operations as avl-frames and the page's link spell
// them: numbers alone are inserted, "-N" deleted, "?N" searched for, and
// "in", "pre", "post" and "level" traverse; separated by spaces or commas.
//   10 20 30 40 50 -40 ?30 in
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lesson_mode/lesson_sequence.h"

struct LessonOp {
    Operation operation = Operation::kInsert;
    int value = 0;  // the number; for a traversal the order's digit, 1 to 4
};

// False on a word that is none of the above, or a number outside 1 to 99,
// with the reason in error when one is given.
bool ParseOps(std::string_view text, std::vector<LessonOp>& ops, std::string* error = nullptr);

// The keys that carry the operations out at the mode's prompts, two for
// each ("7 " for 7), then "00".
std::string OpsKeys(const std::vector<LessonOp>& ops);

// The word for one operation, as ParseOps reads it.
std::string OpWord(const LessonOp& op);

// Names the operations in their order, one a prompt; after the last, the
// prompt that "00" answers is an insertion's.
class ScriptedOperations final : public OperationSource {
public:
    explicit ScriptedOperations(std::vector<LessonOp> ops) : ops_(std::move(ops)) {}
    Operation Next() override { return next_ < ops_.size() ? ops_[next_++].operation : Operation::kInsert; }
    // How many prompts have been asked for so far.
    std::size_t asked() const { return next_; }

private:
    std::vector<LessonOp> ops_;
    std::size_t next_ = 0;
};
