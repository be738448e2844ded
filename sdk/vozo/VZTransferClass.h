#pragma once

#include <memory>
#include <string_view>

class VZDataTransferObject;

// A class of transfer object as the exchange knows it: its wire name ("__class"), its
// transfer type, how to make a new initialised instance, and whether an object is of it
// or of a class derived from it. Objects rebuilt from a pasteboard are made only through
// the fixed table of this library's request and response kinds (named()), so no name
// read from outside makes an object of any other type.
struct VZTransferClass {
    const char* name;
    const char* transferType;  // "request" or "response"
    std::shared_ptr<VZDataTransferObject> (*make)();
    bool (*isKindOf)(const VZDataTransferObject& object);

    // The class of T (a request or response kind).
    template <class T>
    static const VZTransferClass& of() {
        static const VZTransferClass kClass{
            T::kClassName, T::kTransferType,
            []() -> std::shared_ptr<VZDataTransferObject> { return std::make_shared<T>(); },
            [](const VZDataTransferObject& object) {
                return dynamic_cast<const T*>(&object) != nullptr;
            }};
        return kClass;
    }

    // The library's kind of that name and transfer type; nullptr for any other name
    // (a response's name asked for as a request is none).
    static const VZTransferClass* named(std::string_view name, std::string_view transferType);
};
