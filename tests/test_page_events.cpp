// The events as the page takes them: every event of whole sessions as one
// JSON object, written where the vocabulary check (page_vocabulary.mjs)
// reads them against the module the page's scripts import.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "events/events.h"
#include "lessons/ops.h"
#include "lessons/session.h"
#include "page/page_events.h"
#include "platform/inspect.h"

namespace {

struct Json final : EventSink {
    std::vector<std::string> lines;
    std::vector<ProgramEvent> events;
    void OnEvent(const ProgramEvent& e) override {
        lines.push_back(PageEventJson(e, e.picture - 1));
        events.push_back(e);
        events.back().pixels = nullptr;
    }
};

}  // namespace

// Sessions that meet every kind of event that names a picture: wrong keys,
// an echo, comparisons to a duplicate, all four rotations, Esc and 00.
TEST(PageEvents, EveryEventGoesToThePageAsAnObjectWithNamedMembers) {
    std::ofstream out(AVL_BINARY_DIR "/page_events.jsonl");
    ASSERT_TRUE(out) << "cannot write " AVL_BINARY_DIR "/page_events.jsonl";
    // The last is the lesson mode's: a deletion with its successor, one of
    // a number not there, two searches, a traversal.
    const std::string lessonOps = "20 10 30 25 35 -20 -27 ?35 ?99 in";
    std::vector<LessonOp> ops;
    ASSERT_TRUE(ParseOps(lessonOps, ops));
    const std::string lessonKeys = OpsKeys(ops);
    for (const std::string& keys :
         {std::string("  x1\\r2\\r3\\r3\\r00"), std::string("  30102000"), std::string("  10302000"),
          std::string("  30201000"), std::string("  105\\r7\\r\\e"), lessonKeys}) {
        HeadlessBackend screen(Keys(keys));
        Json json;
        EventReader reader(json);
        ReadingBackend backend(screen, reader);
        ScriptedOperations scripted(ops);
        SetStepListener(&reader);
        RunProgram(backend, nullptr, keys == lessonKeys ? &scripted : nullptr);
        SetStepListener(nullptr);
        reader.Finish();
        ASSERT_FALSE(json.lines.empty()) << keys;
        for (std::size_t i = 0; i < json.lines.size(); ++i) {
            const std::string& line = json.lines[i];
            const ProgramEvent& e = json.events[i];
            // A node is an object that names each member; never an array.
            EXPECT_EQ(line.find("[["), std::string::npos) << line;
            EXPECT_NE(line.find(std::string("\"kind\":\"") + KindName(e.kind) + "\""), std::string::npos) << line;
            for (const NodeState& n : e.nodes) {
                const std::string node = "{\"key\":" + std::to_string(n.key) + ",\"parent\":" + std::to_string(n.parent) +
                                         ",\"leftChild\":" + (n.leftChild ? "true" : "false");
                EXPECT_NE(line.find(node), std::string::npos) << keys << ": node " << n.key << " in " << line;
            }
            out << line << '\n';
        }
    }
}
