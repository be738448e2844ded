#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "sdk/vozo/VZTransferClass.h"

class VozovAVA3rdApp;

// An object exchanged with the Vozo app (a request or a response), or handed back to
// the application by one of the library's own screens; the common base of
// VZBaseRequest and VZBaseResponse.
//
// On the wire an object is a list of pasteboard items, each a one-key dictionary:
//   {"transferObject": keyed archive of the transfer dictionary}   always, first
//   {"userInfo": keyed archive of userInfo}                         when set
//   {"app": keyed archive of the sender's description}              when set
//   {"sdkVersion": the library version as UTF-8 bytes}              always, last
// on the pasteboard named for the object's id (vozovava_<transfer type>_<MD5 of the id
// in upper-case hex>; from system 7 the general pasteboard), announced by opening a URL
// that carries the id. The transfer dictionary names the object's class under
// "__class"; the other side rebuilds the object by that name, so class names are wire
// data.
//
// Outside input: the items come from pasteboards any app can write. Archives decode to
// property-list values only; "__class" is looked up in the fixed table of this
// library's classes (VZTransferClass), among the kinds of the reading direction only;
// an item that does not decode, or not to a dictionary, counts as absent; typed keys of
// another kind count as absent.
//
// Objects are shared as shared_ptr; a request belongs to its caller until it is written.
// Main thread.
class VZDataTransferObject {
public:
    static constexpr const char* kClassName = "VZDataTransferObject";
    // Archives of userInfo longer than this are refused.
    static constexpr size_t kMaxUserInfoBytes = 10 * 1024 * 1024;

    VZDataTransferObject();
    virtual ~VZDataTransferObject() = default;
    VZDataTransferObject(const VZDataTransferObject&) = delete;
    VZDataTransferObject& operator=(const VZDataTransferObject&) = delete;

    // The name written as "__class" and shown in refusals.
    virtual const char* className() const { return kClassName; }
    // "request" for requests, "response" for responses; nullptr for this base.
    virtual const char* transferType() const { return nullptr; }

    // The object's identity: none for this base, which ignores a new one; requests and
    // responses map it onto their own id.
    virtual std::optional<std::string> objectID() const { return std::nullopt; }
    virtual void setObjectID(std::optional<std::string> /*objectID*/) {}

    // A fresh random UUID, 36 upper-case characters.
    static std::string UUID();

    // Free data of the caller that travels with the object and comes back with the
    // answer (a dictionary). When unset, reading it loads it from the object's own
    // pasteboard (the last "userInfo" item there) and keeps it, provided that pasteboard
    // carries this object: from system 7 the shared general pasteboard may hold another
    // object's data.
    std::optional<Value> userInfo();
    void setUserInfo(std::optional<Value> userInfo) { userInfo_ = std::move(userInfo); }

    std::shared_ptr<VozovAVA3rdApp> app;    // the sending app
    std::optional<std::string> sdkVersion;  // library version of the sender
    // Whether the facade offers to install the Vozo app when it cannot deliver this.
    bool shouldOpenVozoAppInstallPageIfNotInstalled = true;

    // Pasteboard name and announcing URLs for this object's id (the class operations of
    // VZBaseRequest and VZBaseResponse with objectID()).
    std::string pasteboardName() const;
    std::string openVozoAppScheme() const;
    std::string open3rdAppSchemeWithAppKey(std::string_view appKey) const;

    // The pasteboard items that carry the object (see above). An item whose value cannot
    // be archived (text that is not UTF-8) is left out; without its transfer dictionary
    // the object has no items at all.
    std::vector<Value> transferObjectsForPasteboard() const;
    // Writes the items on the object's pasteboard (made when missing, kept across app
    // switches and restarts), replacing what it held; false, with the pasteboard left as
    // it was, when the object has no items or the pasteboard cannot be written.
    bool writeToPasteboard() const;
    // Removes the object's pasteboard (empties the general one from system 7).
    virtual void removeFromPasteboard();

    // The transfer dictionary: each class adds its keys after its base class's
    // ("__class" here) and reads them back in the same order. Reading never fails: a
    // missing key, or one of the wrong kind, leaves the property unset.
    virtual void storeToDictionary(Value::Dictionary& dictionary) const;
    virtual void loadFromDictionary(const Value::Dictionary& /*dictionary*/) {}

    // Checks; each answers an error text (shown to developers, fixed), or none when the
    // object passes.
    // The kind's own fields.
    virtual std::optional<std::string> validate() const { return std::nullopt; }
    // userInfo must archive, to at most kMaxUserInfoBytes.
    std::optional<std::string> validateUserInfo();
    // This side may send the kind, then validateUserInfo, then validate.
    virtual std::optional<std::string> validateBeforeSend();
    // This side may receive the kind, then validateUserInfo, then validate.
    virtual std::optional<std::string> validateAfterReceive();
    // Directions of travel from this side of the exchange; this base goes neither way.
    virtual bool canBeSent() const { return false; }
    virtual bool canBeReceived() const { return false; }

    // Whether the object stands for a transfer object that could not be rebuilt (absent
    // or unknown "__class"): an empty object of the reading class carrying the id.
    bool isUnsupported() const { return unsupported_; }

protected:
    // The class operations, for the transfer type of the calling class.
    static std::string pasteboardNameWithID(const char* transferType, std::string_view id);
    static std::string openVozoAppSchemeWithID(const char* transferType, std::string_view id);
    static std::string open3rdAppSchemeWithID(const char* transferType, std::string_view id,
                                              std::string_view appKey);
    // Reads the object with that id from its pasteboard as readingClass (VZBaseRequest or
    // VZBaseResponse) reads it; nullptr when there is none, or the pasteboard carries
    // another object.
    static std::shared_ptr<VZDataTransferObject> objectFromPasteboardWithID(
        const VZTransferClass& readingClass, std::string_view id);
    static std::shared_ptr<VZDataTransferObject> mappedObjectWithDictionary(
        const char* transferType, const Value& dictionary);
    static void removeFromPasteboardWithID(const char* transferType, std::string_view id);

    // The common part of validateBeforeSend and validateAfterReceive.
    std::optional<std::string> validateDirection(bool allowed, const char* refusal);

    // Reads the object with that id from pasteboard items as readingClass reads them, with
    // the app, version and userInfo that the items carry.
    static std::shared_ptr<VZDataTransferObject> objectFromItems(
        const VZTransferClass& readingClass, const std::vector<Value>& items, std::string_view id);

private:
    std::optional<Value> userInfo_;
    bool unsupported_ = false;
};

// The class operations of one transfer type. VZBaseRequest and VZBaseResponse derive from
// VZTransferObjectOfType<themselves>, so that each has the pasteboard names, URLs,
// reading and removal for ids of its own type, answering objects of its own class.
template <class Self>
class VZTransferObjectOfType : public VZDataTransferObject {
public:
    // "vozovava_" + type + "_" + the MD5 of the id's UTF-8 bytes (to its first zero byte)
    // as 32 upper-case hex digits.
    static std::string pasteboardNameWithID(std::string_view id) {
        return VZDataTransferObject::pasteboardNameWithID(Self::kTransferType, id);
    }
    // "vozovava://" + type + "?id=<id>&sdkversion=003133000".
    static std::string openVozoAppSchemeWithID(std::string_view id) {
        return VZDataTransferObject::openVozoAppSchemeWithID(Self::kTransferType, id);
    }
    // "vz<appKey>://" + type + "?id=<id>&sdkversion=003133000".
    static std::string open3rdAppSchemeWithID(std::string_view id, std::string_view appKey) {
        return VZDataTransferObject::open3rdAppSchemeWithID(Self::kTransferType, id, appKey);
    }
    // The object with that id from its pasteboard, with its app and sdkVersion items;
    // nullptr when there is none or the pasteboard carries another object. A transfer
    // dictionary that names no kind of this type gives an empty, unsupported Self with
    // the id. The version is that of the announcing URL; it changes nothing.
    static std::shared_ptr<Self> objectFromPasteboardWithID(std::string_view id,
                                                            std::string_view /*sdkVersion*/ = {}) {
        return std::dynamic_pointer_cast<Self>(
            VZDataTransferObject::objectFromPasteboardWithID(VZTransferClass::of<Self>(), id));
    }
    // A new object of the kind of this type named by "__class", loaded from the
    // dictionary; nullptr when the name is missing or names no such kind.
    static std::shared_ptr<Self> mappedObjectWithDictionary(const Value& dictionary) {
        return std::dynamic_pointer_cast<Self>(
            VZDataTransferObject::mappedObjectWithDictionary(Self::kTransferType, dictionary));
    }
    // The same from items kept elsewhere than on a pasteboard.
    static std::shared_ptr<Self> objectFromItemsWithID(const std::vector<Value>& items,
                                                       std::string_view id) {
        return std::dynamic_pointer_cast<Self>(
            VZDataTransferObject::objectFromItems(VZTransferClass::of<Self>(), items, id));
    }
    static std::shared_ptr<Self> unSupportedObjectFromPasteboard() {
        return std::make_shared<Self>();
    }
    static void removeFromPasteboardWithID(std::string_view id) {
        VZDataTransferObject::removeFromPasteboardWithID(Self::kTransferType, id);
    }
};
