/*
 * Keeps the cursors of a paged list in a set and judges each further page against it.
 */
#include "screens/detail/PagingState.h"

namespace detail {

void PagingState::restart(std::string_view cursor) {
    met_.clear();
    meet(cursor);
}

void PagingState::meet(std::string_view cursor) {
    if (!cursor.empty()) met_.emplace(cursor);
}

PagingState::Page PagingState::judge(std::string_view sent, size_t added, std::string_view next) {
    meet(sent);
    if (added == 0) return Page::Repeat;
    if (next.empty()) return Page::Last;
    // sent is in the set by now, so a page that answers with the very cursor it was asked from
    // also ends here.
    if (hasMet(next)) return Page::Repeat;
    meet(next);
    return Page::Next;
}

}  // namespace detail
