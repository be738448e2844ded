/*
 * Turns a layout string such as "|-[a]-[b]|" into layout constraints. The parser moves one cursor
 * through the text while parseVisualFormat collects the row as elements with the connection before
 * each, checks where the superview edges stand, and only then makes constraints. Splitting the
 * work this way lets a constraint refer to both neighbours and to the superview, which is known
 * once the views have been read. The first failure stops the work, and its message goes to the
 * caller with an empty list.
 */
#include "platform/uikit/detail/VisualFormat.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "platform/uikit/NSLayoutConstraint.h"

namespace detail {

namespace {

constexpr double kStandardSpacing = 8;       // between two views
constexpr double kStandardEdgeSpacing = 20;  // between a view and its superview's edge

// The defaults describe a bare number: equal to it, at required priority. Parsing overwrites just
// the parts that the text spells out.
struct Predicate {
    NSLayoutRelation relation = NSLayoutRelationEqual;
    std::optional<double> constant;  // a number or metric
    UIView* view = nullptr;          // or another view's same dimension
    float priority = UILayoutPriorityRequired;
};

// A cursor over the text with one small method per grammar piece. It keeps a view of the text and
// references to both maps, so all three must outlive it and the text must not change meanwhile.
class Parser {
public:
    Parser(std::string_view text, const std::map<std::string, CGFloat>& metrics,
           const std::map<std::string, UIView*>& views)
        : s_(text), metrics_(metrics), views_(views) {}

    std::string error;

    bool atEnd() const { return i_ >= s_.size(); }
    // The end reads as a NUL, which matches none of the grammar's characters, so callers can test
    // for a character without checking for the end first.
    char peek() const { return atEnd() ? '\0' : s_[i_]; }
    bool accept(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    bool fail(const std::string& what) {
        // The first message wins, because later failures tend to follow from it. The result is
        // false in any case, so callers can return it directly. The position counts in the text
        // without whitespace.
        if (error.empty())
            error = what + " at " + std::to_string(i_) + " in \"" + std::string(s_) + "\"";
        return false;
    }

    std::string identifier() {
        const size_t start = i_;
        // The cast matters: isalnum is undefined for a negative char, which bytes outside ASCII
        // may be. When nothing matches, the name is empty and the callers reject it.
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_'))
            ++i_;
        return std::string(s_.substr(start, i_ - start));
    }

    std::optional<double> number() {
        double v = 0;
        const char* first = s_.data() + i_;
        // from_chars works on a range without a terminator, ignores the locale and stops at the
        // first character that does not fit: "20-[b]" gives 20 and leaves the cursor on the "-".
        auto [end, ec] = std::from_chars(first, s_.data() + s_.size(), v);
        if (ec != std::errc() || end == first) return std::nullopt;
        i_ += static_cast<size_t>(end - first);
        return v;
    }

    // A number or a metric name.
    std::optional<double> constant() {
        if (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '-' || peek() == '.')
            return number();
        const size_t start = i_;
        const std::string name = identifier();
        if (auto it = metrics_.find(name); it != metrics_.end()) return it->second;
        // The cursor goes back to the start of the name, so that predicate can read the same name
        // again as a view. As metrics are looked up first, a metric hides a view of the same name.
        i_ = start;
        return std::nullopt;
    }

    // Reads an optional relation, a value and an optional priority. ">=50@750" gives at least 50
    // at priority 750; "b" alone gives equal to view b, required.
    bool predicate(Predicate* p) {
        if (accept('=')) {
            if (!accept('=')) return fail("expected ==");
            p->relation = NSLayoutRelationEqual;
        } else if (accept('<')) {
            if (!accept('=')) return fail("expected <=");
            p->relation = NSLayoutRelationLessThanOrEqual;
        } else if (accept('>')) {
            if (!accept('=')) return fail("expected >=");
            p->relation = NSLayoutRelationGreaterThanOrEqual;
        }
        if (auto c = constant()) {
            p->constant = c;
        } else {
            const std::string name = identifier();
            auto it = views_.find(name);
            if (name.empty() || it == views_.end())
                return fail("unknown metric or view '" + name + "'");
            p->view = it->second;
        }
        if (accept('@')) {
            auto priority = constant();
            if (!priority) return fail("expected a priority");
            p->priority = static_cast<float>(*priority);
        }
        return true;
    }

    // "(pred, pred)" or a bare constant.
    bool predicateList(std::vector<Predicate>* list) {
        // The parenthesised form may hold several predicates, each becoming a constraint:
        // "(>=20,<=40)" bounds a value on both sides. A bare value takes no relation or priority.
        if (accept('(')) {
            do {
                Predicate p;
                if (!predicate(&p)) return false;
                list->push_back(p);
            } while (accept(','));
            if (!accept(')')) return fail("expected )");
            return true;
        }
        Predicate p;
        auto c = constant();
        if (!c) return fail("expected a number or metric");
        p.constant = c;
        list->push_back(p);
        return true;
    }

    size_t position() const { return i_; }

private:
    std::string_view s_;
    size_t i_ = 0;
    const std::map<std::string, CGFloat>& metrics_;
    const std::map<std::string, UIView*>& views_;
};

// One element of a row: a view with its own predicates, or the superview.
struct Element {
    UIView* view = nullptr;  // nullptr: the superview
    std::vector<Predicate> size;
};
// The space before an element: none (views touch), standard, or predicates.
struct Connection {
    // With present false the other two fields are not used; with standard true the predicates stay
    // empty.
    bool present = false;
    bool standard = false;
    std::vector<Predicate> predicates;
};

}  // namespace

// Traced for "|-[a(50)]-8-[b]": the elements are the superview, a and b, and the constraints come
// out as a.width == 50, a.leading == superview.leading + 20 and b.leading == a.trailing + 8. The
// error pointer must be valid, as a failure writes through it without a test.
std::vector<std::shared_ptr<NSLayoutConstraint>> parseVisualFormat(
    std::string_view format, unsigned options, const std::map<std::string, CGFloat>& metrics,
    const std::map<std::string, UIView*>& views, std::string* error) {
    // Whitespace goes everywhere, also inside names: "[my view]" looks up "myview".
    std::string text;
    for (char c : format) {
        if (!std::isspace(static_cast<unsigned char>(c))) text += c;
    }
    Parser p(text, metrics, views);
    bool vertical = false;
    // Without a prefix the row is horizontal. The prefix is consumed through the parser so that
    // error positions still count from the start of the text.
    if (text.size() >= 2 && (text[0] == 'H' || text[0] == 'V') && text[1] == ':') {
        vertical = text[0] == 'V';
        p.accept(text[0]);
        p.accept(':');
    }
    std::vector<Element> elements;
    std::vector<Connection> connections;  // connections[i] lies before elements[i]
    bool ok = true;
    while (ok && !p.atEnd()) {
        Connection connection;
        // Nothing can lie before the first element, so a row starting with "-" fails below. The
        // empty connection is still stored, to keep both lists at the same index.
        if (!elements.empty()) {
            if (p.accept('-')) {
                connection.present = true;
                if (p.peek() == '[' || p.peek() == '|') {
                    connection.standard = true;
                } else {
                    // The opening "-" is already taken, so a negative space is written with two:
                    // "--8-" reads -8 and then the closing "-".
                    ok = p.predicateList(&connection.predicates);
                    if (ok && !p.accept('-')) ok = p.fail("expected - after a space");
                }
            }
        }
        if (!ok) break;
        Element element;
        if (p.accept('|')) {
            // Catches "||" as well as "|-|", since the connection between the edges is not an
            // element.
            if (!elements.empty() && elements.back().view == nullptr) {
                ok = p.fail("two superview edges");
                break;
            }
        } else if (p.accept('[')) {
            const std::string name = p.identifier();
            auto it = views.find(name);
            if (name.empty() || it == views.end() || !it->second) {
                ok = p.fail("unknown view '" + name + "'");
                break;
            }
            element.view = it->second;
            if (p.peek() == '(') ok = p.predicateList(&element.size);
            if (ok && !p.accept(']')) ok = p.fail("expected ]");
        } else {
            ok = p.fail("expected [ or |");
        }
        if (!ok) break;
        elements.push_back(std::move(element));
        connections.push_back(std::move(connection));
    }
    if (ok && elements.empty()) ok = p.fail("no views");
    if (ok) {
        // Starts at 1 because an edge may open the row. "|[a]|[b]" fails here: its second edge is
        // element 2 of 4, not the last.
        for (size_t k = 1; k < elements.size(); ++k) {
            if (elements[k].view == nullptr && k + 1 != elements.size())
                ok = p.fail("the superview edge may only close a row");
        }
    }
    UIView* superview = nullptr;
    // The first named view supplies the superview for both edges. A row of "|" alone finds none
    // and fails just below.
    for (const Element& e : elements) {
        if (e.view) {
            superview = e.view->superviewPointer();
            break;
        }
    }
    const bool usesSuperview =
        !elements.empty() && (elements.front().view == nullptr || elements.back().view == nullptr);
    if (ok && usesSuperview && !superview) ok = p.fail("a view has no superview for |");
    if (!ok) {
        *error = p.error;
        return {};
    }

    const NSLayoutAttribute lead = vertical ? NSLayoutAttributeTop : NSLayoutAttributeLeading;
    const NSLayoutAttribute trail = vertical ? NSLayoutAttributeBottom : NSLayoutAttributeTrailing;
    const NSLayoutAttribute dimension = vertical ? NSLayoutAttributeHeight : NSLayoutAttributeWidth;
    std::vector<std::shared_ptr<NSLayoutConstraint>> result;
    auto make = [&](UIView* a, NSLayoutAttribute aa, NSLayoutRelation r, UIView* b,
                    NSLayoutAttribute ba, double constant, float priority) {
        auto c = NSLayoutConstraint::constraintWithItem(a, aa, r, b, ba, 1, constant);
        c->setPriority(priority);
        result.push_back(c);
    };

    for (size_t k = 0; k < elements.size(); ++k) {
        const Element& e = elements[k];
        // A size relative to another view compares the same dimension with constant 0, so "[a(b)]"
        // makes the widths equal, or the heights in a vertical row. A number has no second item.
        for (const Predicate& pr : e.size) {
            if (pr.view)
                make(e.view, dimension, pr.relation, pr.view, dimension, 0, pr.priority);
            else
                make(e.view, dimension, pr.relation, nullptr, NSLayoutAttributeNotAnAttribute,
                     *pr.constant, pr.priority);
        }
        if (k == 0) continue;
        const Element& before = elements[k - 1];
        const Connection& c = connections[k];
        const bool edge = before.view == nullptr || e.view == nullptr;
        std::vector<Predicate> spaces = c.predicates;
        // Touching views still get a constraint: "[a][b]" ties b's leading edge to a's trailing
        // edge with space 0.
        if (!c.present) {
            Predicate none;
            none.constant = 0;
            spaces = {none};
        } else if (c.standard) {
            Predicate standard;
            standard.constant = edge ? kStandardEdgeSpacing : kStandardSpacing;
            spaces = {standard};
        }
        for (const Predicate& space : spaces) {
            // later.lead (relation) earlier.trail + space
            UIView* later = e.view ? e.view : superview;
            UIView* earlier = before.view ? before.view : superview;
            // A view meets its neighbour with opposite edges but the superview with the same edge,
            // so a positive space insets at both ends: "[a]-|" gives superview.trailing ==
            // a.trailing + 20.
            const NSLayoutAttribute laterAttr = e.view ? lead : trail;
            const NSLayoutAttribute earlierAttr = before.view ? trail : lead;
            // Spaces and sizes share one predicate grammar, so "[a]-(b)-[b]" parses and is turned
            // down only here. The constraints made so far are dropped with the result.
            if (space.view) {
                *error = "a space cannot name a view";
                return {};
            }
            const double amount = space.constant.value_or(0);
            make(later, laterAttr, space.relation, earlier, earlierAttr, amount, space.priority);
        }
    }

    // Alignment options tie each view of the row to the first one.
    UIView* first = nullptr;
    for (const Element& e : elements) {
        if (!e.view) continue;
        if (!first) {
            first = e.view;
            continue;
        }
        for (int attribute = NSLayoutAttributeLeft; attribute <= NSLayoutAttributeBaseline;
             ++attribute) {
            // Bit n of options stands for the attribute whose value is n, and several may be set.
            // With the top bit, a row of a, b and c gives b.top == a.top and c.top == a.top; a row
            // with one view gets nothing.
            if (options & (1u << attribute)) {
                const auto a = static_cast<NSLayoutAttribute>(attribute);
                make(e.view, a, NSLayoutRelationEqual, first, a, 0, UILayoutPriorityRequired);
            }
        }
    }
    return result;
}

}  // namespace detail
