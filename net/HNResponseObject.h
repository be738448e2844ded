#pragma once

#include <any>
#include <memory>
#include <utility>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

// What a response serializer made of a reply's body: none, a property-list value (a
// decoded JSON or property-list document, or the body bytes as a data value), or an
// object of another kind (an image, a parser) told apart by its type. A plain value;
// copies share an object.
class HNResponseObject {
public:
    // None.
    HNResponseObject() = default;
    HNResponseObject(Value value) : object_(std::move(value)) {}
    HNResponseObject(Data data) : object_(Value(std::move(data))) {}
    template <class T>
    HNResponseObject(std::shared_ptr<T> object) {
        if (object) object_ = std::move(object);
    }

    bool isNone() const { return !object_.has_value(); }
    explicit operator bool() const { return object_.has_value(); }

    // The value, or nullptr when there is none or the object is of another kind.
    const Value* value() const { return std::any_cast<Value>(&object_); }
    // The bytes when the value is data, else nullptr.
    const Data* data() const {
        const Value* v = value();
        return v && v->isData() ? &v->asData() : nullptr;
    }
    // The object when it was made as a shared_ptr<T> (exactly T), else nullptr.
    template <class T>
    std::shared_ptr<T> object() const {
        const auto* p = std::any_cast<std::shared_ptr<T>>(&object_);
        return p ? *p : nullptr;
    }

private:
    std::any object_;
};
