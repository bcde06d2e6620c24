#include "page/page_events.h"

namespace {

const char* KindName(EventKind kind) {
    switch (kind) {
        case EventKind::kIntro: return "intro";
        case EventKind::kPrompt: return "prompt";
        case EventKind::kEcho: return "echo";
        case EventKind::kWrongInput: return "wrong input";
        case EventKind::kComparison: return "comparison";
        case EventKind::kPathLink: return "path link";
        case EventKind::kNewLeaf: return "new leaf";
        case EventKind::kRedraw: return "redraw";
        case EventKind::kPreView: return "pre-view";
        case EventKind::kGlideFrame: return "glide frame";
        case EventKind::kSettled: return "settled";
        case EventKind::kEnd: return "end";
        case EventKind::kPicture: break;
    }
    return "picture";
}

// The names are our own ASCII words; quotes and backslashes are escaped all
// the same.
void PutString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    out += '"';
}

void PutField(std::string& out, const char* name, int value) {
    out += ",\"";
    out += name;
    out += "\":";
    out += std::to_string(value);
}

void PutFlag(std::string& out, const char* name, bool value) {
    out += ",\"";
    out += name;
    out += value ? "\":true" : "\":false";
}

}  // namespace

std::string PageEventJson(const ProgramEvent& event, int pictureIndex) {
    std::string out = "{\"i\":" + std::to_string(pictureIndex) + ",\"kind\":";
    PutString(out, KindName(event.kind));
    out += ",\"name\":";
    PutString(out, EventName(event));
    PutField(out, "number", event.number);
    PutField(out, "key", event.key);
    out += ",\"way\":";
    PutString(out, event.kind != EventKind::kComparison           ? ""
                   : event.direction == Direction::kLeft          ? "<"
                   : event.direction == Direction::kRight         ? ">"
                                                                  : "=");
    PutFlag(out, "leftChild", event.leftChild);
    PutFlag(out, "root", event.root);
    PutField(out, "frame", event.frame);
    PutField(out, "frames", event.frames);
    PutFlag(out, "rotationComing", event.rotationComing);
    out += ",\"rotations\":[";
    for (std::size_t r = 0; r < event.rotations.size(); ++r) {
        const RotationMade& rot = event.rotations[r];
        if (r > 0) out += ',';
        out += "{\"kind\":";
        PutString(out, RotationName(rot.kind));
        PutField(out, "unbalanced", rot.unbalanced);
        PutField(out, "balance", rot.balance);
        PutField(out, "risen", rot.risen);
        out += '}';
    }
    out += "],\"nodes\":[";
    for (std::size_t n = 0; n < event.nodes.size(); ++n) {
        const NodeState& node = event.nodes[n];
        if (n > 0) out += ',';
        out += '[';
        for (const int v : {node.key, node.parent, node.drawX, node.drawY, node.height, node.balance}) {
            if (out.back() != '[') out += ',';
            out += std::to_string(v);
        }
        out += ']';
    }
    out += "]}";
    return out;
}
