/*
 * Builds the JSON text of one run event by appending to a single string, piece by piece.
 * PageEventJson writes the event's own members in a fixed order, and the Put helpers add names,
 * values and separators as they go. Nodes and rotations are written by handing a macro to the
 * vocabulary's field lists, so their members follow those lists and each field's type picks the
 * PutValue overload.
 */
#include "page/page_events.h"

namespace {

// The names are our own ASCII words; quotes and backslashes are escaped all
// the same.
void PutString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // JSON forbids raw control characters inside a string, so bytes below 0x20 are left out.
        // The cast keeps bytes from 0x80 up, which a signed char would make negative.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    out += '"';
}

void PutName(std::string& out, const char* name) {
    out += '"';
    out += name;
    out += "\":";
}

void PutValue(std::string& out, int value) { out += std::to_string(value); }
void PutValue(std::string& out, bool value) { out += value ? "true" : "false"; }
void PutValue(std::string& out, RotationKind kind) { PutString(out, RotationName(kind)); }

// The comma comes first, so this and PutFlag can only follow a member already written.
void PutField(std::string& out, const char* name, int value) {
    out += ',';
    PutName(out, name);
    PutValue(out, value);
}

void PutFlag(std::string& out, const char* name, bool value) {
    out += ',';
    PutName(out, name);
    PutValue(out, value);
}

// An object with one member per field of the vocabulary's list, in its order.
#define AVL_PUT_MEMBER(field, type)               \
    if (out.back() != '{') out += ',';            \
    PutName(out, #field);                         \
    PutValue(out, static_cast<type>(item.field));

// The macro looks at the last character written: right after the opening brace it puts no comma,
// before later members it does.
void PutNode(std::string& out, const NodeState& item) {
    out += '{';
    AVL_NODE_FIELDS(AVL_PUT_MEMBER)
    out += '}';
}

void PutRotation(std::string& out, const RotationMade& item) {
    out += '{';
    AVL_ROTATION_FIELDS(AVL_PUT_MEMBER)
    out += '}';
}

#undef AVL_PUT_MEMBER

}  // namespace

std::string PageEventJson(const ProgramEvent& event, int pictureIndex) {
    std::string out = "{\"i\":" + std::to_string(pictureIndex) + ",\"kind\":";
    PutString(out, KindName(event.kind));
    out += ",\"name\":";
    PutString(out, EventName(event));
    PutField(out, "number", event.number);
    PutField(out, "key", event.key);
    out += ",\"way\":";
    // Empty unless the event is a comparison. Number 20 against key 10 goes right and gives ">"; a
    // direction that is neither left nor right gives "=".
    PutString(out, event.kind != EventKind::kComparison           ? ""
                   : event.direction == Direction::kLeft          ? "<"
                   : event.direction == Direction::kRight         ? ">"
                                                                  : "=");
    PutFlag(out, "leftChild", event.leftChild);
    PutFlag(out, "root", event.root);
    out += ",\"typed\":";
    PutString(out, event.typed);
    PutField(out, "frame", event.frame);
    PutField(out, "frames", event.frames);
    PutFlag(out, "rotationComing", event.rotationComing);
    out += ",\"endHow\":";
    // Only an end event has its way of ending named; other kinds get an empty string.
    PutString(out, event.kind == EventKind::kEnd ? EndName(event.endHow) : "");
    out += ",\"operation\":";
    PutString(out, OperationName(event.operation));
    out += ",\"visited\":[";
    for (std::size_t v = 0; v < event.visited.size(); ++v) {
        if (v > 0) out += ',';
        out += std::to_string(event.visited[v]);
    }
    out += ']';
    out += ",\"rotations\":[";
    for (std::size_t r = 0; r < event.rotations.size(); ++r) {
        if (r > 0) out += ',';
        PutRotation(out, event.rotations[r]);
    }
    out += "],\"nodes\":[";
    for (std::size_t n = 0; n < event.nodes.size(); ++n) {
        if (n > 0) out += ',';
        PutNode(out, event.nodes[n]);
    }
    out += "]}";
    return out;
}
