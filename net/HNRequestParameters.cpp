/*
 * Builds and reads the parameter tree. Each builder moves its input into a new node that is const
 * from then on, which is why copies can share it; without a node the object is just its Value, and
 * kind() and children() choose by that pointer alone.
 */
#include "net/HNRequestParameters.h"

#include <algorithm>

struct HNRequestParameters::Node {
    Kind kind;
    std::vector<Entry> children;
};

namespace {

const std::vector<HNRequestParameters::Entry>& noChildren() {
    // Allocated once and not deleted, so references handed out by children() stay valid even
    // during static destruction.
    static const auto* empty = new std::vector<HNRequestParameters::Entry>();
    return *empty;
}

}  // namespace

HNRequestParameters::HNRequestParameters(Value value) : value_(std::move(value)) {}

HNRequestParameters HNRequestParameters::dictionary(std::vector<Entry> entries) {
    std::vector<Entry> unique;
    unique.reserve(entries.size());
    for (auto& entry : entries) {
        // A repeated key takes the later value but keeps the earlier place: a=1, b=2, a=3 becomes
        // a=3, b=2. The search is linear, so cost grows with the square of the entry count.
        auto same = std::find_if(unique.begin(), unique.end(),
                                 [&](const Entry& e) { return e.first == entry.first; });
        if (same != unique.end())
            same->second = std::move(entry.second);
        else
            unique.push_back(std::move(entry));
    }
    HNRequestParameters p;
    p.node_ = std::make_shared<const Node>(Node{Kind::Dictionary, std::move(unique)});
    return p;
}

HNRequestParameters HNRequestParameters::array(std::vector<HNRequestParameters> elements) {
    std::vector<Entry> children;
    children.reserve(elements.size());
    for (auto& element : elements) children.emplace_back(std::string(), std::move(element));
    HNRequestParameters p;
    p.node_ = std::make_shared<const Node>(Node{Kind::Array, std::move(children)});
    return p;
}

HNRequestParameters HNRequestParameters::set(std::vector<HNRequestParameters> members) {
    std::vector<Entry> children;
    children.reserve(members.size());
    for (auto& member : members) {
        const Value* v = member.value();
        // Only plain Values are compared; a member that is itself a node is kept even if another
        // has the same content. The test must finish before the move below, as v points into
        // member.
        const bool duplicate =
            v && std::any_of(children.begin(), children.end(), [&](const Entry& e) {
                const Value* other = e.second.value();
                return other && *other == *v;
            });
        if (!duplicate) children.emplace_back(std::string(), std::move(member));
    }
    HNRequestParameters p;
    p.node_ = std::make_shared<const Node>(Node{Kind::Set, std::move(children)});
    return p;
}

HNRequestParameters::Kind HNRequestParameters::kind() const {
    return node_ ? node_->kind : Kind::Value;
}

const std::vector<HNRequestParameters::Entry>& HNRequestParameters::children() const {
    // Both branches are const lvalues, so no copy is made; the reference lasts only while some
    // copy of these parameters holds the node.
    return node_ ? node_->children : noChildren();
}
