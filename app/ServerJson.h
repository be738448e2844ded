#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

// Typed reads of the application server's JSON wire forms, shared by the models. Ids and texts
// are strings; counters and flags are strings of decimal integers (a JSON number is read the
// same way); dates are "yyyy-MM-dd HH:mm:ss" texts read by QVDatetimeKit. None of them throws
// or fails: a value of an unexpected kind reads as empty text, 0 or no date.
class ServerJson {
public:
    // The text of a scalar (numbers in their shortest form, booleans "1"/"0"); empty for
    // null, arrays and dictionaries.
    static std::string text(const Value& value);
    // The leading decimal integer of the value's text; 0 when it has none or is empty.
    static int32_t integer(const Value& value);
    // The date the value's text names (anything from the first "." on dropped).
    static std::optional<NSDate> date(const Value& value);

    // One model object per element of a server list ("booklist", "userlist"...), in the
    // list's order: each is made empty, then fill(object, element) fills it (a member such
    // as &User::initWithDictionary, or a callable). Every element gives an object, one of
    // another kind too (its fill reads it as empty); none when the list is absent or no
    // array.
    template <class T, class Fill>
    static std::vector<std::shared_ptr<T>> objectsFromList(const Value* list, Fill&& fill) {
        std::vector<std::shared_ptr<T>> objects;
        if (!list || !list->isArray()) return objects;
        for (const Value& element : list->asArray()) {
            auto object = std::make_shared<T>();
            std::invoke(fill, *object, element);
            objects.push_back(std::move(object));
        }
        return objects;
    }
};
