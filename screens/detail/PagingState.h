#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

namespace detail {

// What a paged list (the home feed, the messages, the card lists, the comments, the follower
// lists, the collect history) has met of its server's pages since its last refresh, and the
// judgement every further page gets. A list asks for its next page from a cursor, the id or
// time of its last item. A server that serves earlier pages again when asked past its end
// (starting again from the top, or answering two pages in turn) would otherwise be asked for
// ever: each page would bring a cursor other than the one just sent. So the list remembers
// every cursor it has sent or met since its last refresh, and a further page
//   - that adds nothing the list does not show already (none, or only repeats), or whose
//     last item gives a cursor already met (an earlier page again), is dropped and ends the
//     paging (Repeat);
//   - whose last item gives no cursor is shown and ends the paging: there is nothing to ask
//     the page after it from (Last);
//   - else is shown, and the list may ask for the page after it (Next).
// Thread: main thread only, as the lists.
class PagingState {
public:
    enum class Page { Next, Last, Repeat };

    // A refresh: forgets every cursor met before; cursor is the refreshed list's last
    // item's ("" when it has none).
    void restart(std::string_view cursor);

    // Judges a further page asked from sent, of which added items are not shown by the list
    // yet (countNew), and whose last item gives next ("" when it has none or the page is
    // empty). Remembers sent and next.
    Page judge(std::string_view sent, size_t added, std::string_view next);

    // Whether cursor was sent or met since the last refresh.
    bool hasMet(std::string_view cursor) const { return met_.count(cursor) > 0; }

    // How many items of page the list does not show yet, by key (a string of the item: its
    // id). An item without a key counts as new, as nothing shows it is a repeat.
    template <class Shown, class Items, class Key>
    static size_t countNew(const Shown& shown, const Items& page, Key key) {
        std::unordered_set<std::string> keys;
        for (const auto& item : shown) keys.insert(std::string(key(*item)));
        size_t added = 0;
        for (const auto& item : page) {
            const std::string k(key(*item));
            if (k.empty() || !keys.count(k)) ++added;
        }
        return added;
    }

private:
    void meet(std::string_view cursor);

    std::set<std::string, std::less<>> met_;
};

}  // namespace detail
