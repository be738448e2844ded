/*
 * Carries a transfer object over a pasteboard and rebuilds it on the other side. Writing goes from
 * storeToDictionary through a keyed archive to a list of one-key items, placed on a pasteboard
 * whose name is derived from the transfer type and the id. Reading derives the same name again,
 * walks the items, creates the class named in the transfer dictionary and lets it load its own
 * fields. The id therefore ties everything together: it must be the same when the object is
 * written, announced by URL, read and removed.
 */
#include "sdk/vozo/VZDataTransferObject.h"

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUUID.h"
#include "sdk/vozo/VZSDKUtil.h"
#include "sdk/vozo/VZTransferClass.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"

// How an object is read back from its pasteboard.
//  (1) Items are walked in order; a later item of a kind replaces an earlier one. Only
//      "transferObject", "app" and "sdkVersion" are read here; "userInfo" is read when
//      the caller asks for it (userInfo()).
//  (2) An archive that does not decode, or not to a dictionary, is an absent item; so is
//      a value that is no data. A decoded transfer dictionary naming no kind of the
//      reading direction gives an empty object of the reading class, marked unsupported,
//      carrying the id asked for.
//  (3) The object is answered only when its id is the id asked for, so another object
//      left on the pasteboard (the general one, from system 7) is never taken for it.

namespace {

constexpr const char* kTransferObjectItem = "transferObject";
constexpr const char* kUserInfoItem = "userInfo";
constexpr const char* kAppItem = "app";
constexpr const char* kSdkVersionItem = "sdkVersion";

// The base class has a null transferType, and building a std::string from a null pointer is
// undefined, so null becomes a visible text: the base's pasteboard name starts "vozovava_(null)_".
std::string transferTypeText(const char* transferType) {
    return transferType ? transferType : "(null)";
}

// The dictionary an archived item holds; nullopt for anything else. (2)
std::optional<Value> unarchivedItemDictionary(const Value& item) {
    if (!item.isData()) return std::nullopt;
    auto value = NSKeyedUnarchiver::unarchiveObjectWithData(item.asData());
    if (!value || !value->isDictionary()) return std::nullopt;
    return value;
}

// The version travels outside the keyed archives, so it is read directly: a string as it is, or
// bytes if they are valid UTF-8. Other values give nullopt, which leaves a version from an earlier
// item in place.
std::optional<std::string> itemSdkVersionText(const Value& item) {
    if (item.isString()) return item.asString();
    if (item.isData() && NSString::isValidUTF8(item.asData().view()))
        return item.asData().toString();
    return std::nullopt;
}

// Keep to one key per item. The readers test the keys in an else-if chain, so a second key in the
// same item would be passed over.
Value oneKeyPasteboardItem(const char* key, Value value) {
    Value item = Value::emptyDictionary();
    item.set(key, std::move(value));
    return item;
}

// The caller decides what a failed archive means: transferObjectsForPasteboard gives up without
// the transfer dictionary but merely omits userInfo or app.
std::optional<Value> archivedPasteboardItem(const char* key, const Value& value) {
    auto archive = NSKeyedArchiver::archivedDataWithRootObject(value);
    if (!archive) return std::nullopt;
    return oneKeyPasteboardItem(key, std::move(*archive));
}

}  // namespace

// A new object counts as sent by this library. For an object read from items, objectFromItems
// overwrites this with the sender's version.
VZDataTransferObject::VZDataTransferObject() : sdkVersion(VozovAVA::getSDKVersion()) {}

std::string VZDataTransferObject::UUID() { return NSUUID().UUIDString(); }

std::optional<Value> VZDataTransferObject::userInfo() {
    // A value set by the caller or loaded earlier wins, and the pasteboard is not read again.
    if (userInfo_) return userInfo_;
    const auto board = VozovAVA::pasteboardWithName(pasteboardName(), false);
    if (!board) return std::nullopt;
    std::optional<Value> found;
    bool carriesThisObject = false;
    for (const Value& item : board->items()) {
        if (const Value* archive = item.find(kTransferObjectItem)) {
            const auto dictionary = unarchivedItemDictionary(*archive);
            const auto object =
                dictionary ? mappedObjectWithDictionary(transferType(), *dictionary) : nullptr;
            // Assigned anew at each "transferObject" item, so the last one decides. One that
            // cannot be decoded or mapped sets it back to false.
            carriesThisObject = object && object->objectID() == objectID();
        } else if (const Value* userInfoArchive = item.find(kUserInfoItem)) {
            if (auto dictionary = unarchivedItemDictionary(*userInfoArchive))
                found = std::move(dictionary);
        }
    }
    // Checked after the whole walk, so the order of the two items does not matter. On failure
    // nothing is kept, and the next call reads the pasteboard again.
    if (carriesThisObject && found) userInfo_ = std::move(found);
    return userInfo_;
}

std::string VZDataTransferObject::pasteboardName() const {
    return pasteboardNameWithID(transferType(), objectID().value_or(""));
}

std::string VZDataTransferObject::openVozoAppScheme() const {
    return openVozoAppSchemeWithID(transferType(), objectID().value_or(""));
}

std::string VZDataTransferObject::open3rdAppSchemeWithAppKey(std::string_view appKey) const {
    return open3rdAppSchemeWithID(transferType(), objectID().value_or(""), appKey);
}

std::vector<Value> VZDataTransferObject::transferObjectsForPasteboard() const {
    Value transfer = Value::emptyDictionary();
    storeToDictionary(transfer.mutableDictionary());
    // The transfer dictionary is what lets a reader identify the object, so without it the list
    // stays empty and writeToPasteboard refuses.
    auto first = archivedPasteboardItem(kTransferObjectItem, transfer);
    if (!first) return {};
    std::vector<Value> items{std::move(*first)};
    // Uses the field and not userInfo(), so building the items never reads a pasteboard: userInfo
    // that was neither set nor loaded is not sent.
    if (userInfo_) {
        if (auto item = archivedPasteboardItem(kUserInfoItem, *userInfo_))
            items.push_back(std::move(*item));
    }
    if (app) {
        if (auto item = archivedPasteboardItem(kAppItem, VozovAVA3rdApp::dictionaryWithApp(*app)))
            items.push_back(std::move(*item));
    }
    // Stored as plain bytes without a keyed archive, the form that itemSdkVersionText takes.
    items.push_back(
        oneKeyPasteboardItem(kSdkVersionItem, Data::fromString(VozovAVA::getSDKVersion())));
    return items;
}

bool VZDataTransferObject::writeToPasteboard() const {
    const std::vector<Value> items = transferObjectsForPasteboard();
    if (items.empty()) return false;  // nothing that can travel: leave the pasteboard alone
    const auto board = VozovAVA::pasteboardWithName(pasteboardName(), true);
    // The steps stop at the first failure: if the pasteboard cannot be made persistent, the items
    // are not written.
    return board && board->setPersistent(true) && board->setItems(items);
}

void VZDataTransferObject::removeFromPasteboard() {
    removeFromPasteboardWithID(transferType(), objectID().value_or(""));
}

void VZDataTransferObject::storeToDictionary(Value::Dictionary& dictionary) const {
    // className() is virtual, so a derived object writes its own name here.
    // mappedObjectWithDictionary looks up exactly this text when reading.
    dictionary.set("__class", Value(className()));
}

std::optional<std::string> VZDataTransferObject::validateUserInfo() {
    // Goes through userInfo(), so this check may load the data from the pasteboard and keep it. An
    // object without userInfo passes.
    const auto info = userInfo();
    if (!info) return std::nullopt;
    const auto archive = NSKeyedArchiver::archivedDataWithRootObject(*info);
    if (!archive) return std::string("userInfo中的数据必须是可序列化的");
    // The limit is inclusive: an archive of 10485760 bytes passes, one of 10485761 is refused.
    if (archive->length() > kMaxUserInfoBytes)
        return std::string("userInfo中的数据序列化后必须小于10M");
    return std::nullopt;
}

std::optional<std::string> VZDataTransferObject::validateDirection(bool allowed,
                                                                   const char* refusal) {
    // The cheap direction test comes first and spares the archiving below. The base class, which
    // cannot be sent, gives "不允许发送此种类型的数据 VZDataTransferObject".
    if (!allowed) return std::string(refusal) + className();
    if (auto error = validateUserInfo()) return error;
    return validate();
}

std::optional<std::string> VZDataTransferObject::validateBeforeSend() {
    return validateDirection(canBeSent(), "不允许发送此种类型的数据 ");
}

std::optional<std::string> VZDataTransferObject::validateAfterReceive() {
    return validateDirection(canBeReceived(), "不允许接收此种类型的数据 ");
}

std::string VZDataTransferObject::pasteboardNameWithID(const char* transferType,
                                                       std::string_view id) {
    // Writer, reader and remover share this derivation. A change to the prefix, the hash or its
    // letter case would keep them from finding each other's pasteboards.
    return "vozovava_" + transferTypeText(transferType) + "_" +
           NSString::uppercaseString(VZSDKUtil::md5(id));
}

std::string VZDataTransferObject::openVozoAppSchemeWithID(const char* transferType,
                                                          std::string_view id) {
    // The id is inserted unescaped; the hex digits and hyphens of UUID() need no escaping in a
    // query.
    return "vozovava://" + transferTypeText(transferType) + "?id=" + std::string(id) +
           "&sdkversion=" + VozovAVA::getSDKVersion();
}

std::string VZDataTransferObject::open3rdAppSchemeWithID(const char* transferType,
                                                         std::string_view id,
                                                         std::string_view appKey) {
    return "vz" + std::string(appKey) + "://" + transferTypeText(transferType) +
           "?id=" + std::string(id) + "&sdkversion=" + VozovAVA::getSDKVersion();
}

std::shared_ptr<VZDataTransferObject> VZDataTransferObject::objectFromPasteboardWithID(
    const VZTransferClass& readingClass, std::string_view id) {
    const auto board =
        VozovAVA::pasteboardWithName(pasteboardNameWithID(readingClass.transferType, id), false);
    if (!board) return nullptr;
    return objectFromItems(readingClass, board->items(), id);
}

// Later items replace earlier ones, and the attachments are gathered in locals because the object
// may be replaced, or come after them, during the walk.
std::shared_ptr<VZDataTransferObject> VZDataTransferObject::objectFromItems(
    const VZTransferClass& readingClass, const std::vector<Value>& items, std::string_view id) {
    std::shared_ptr<VZDataTransferObject> object;
    std::shared_ptr<VozovAVA3rdApp> app;
    std::optional<std::string> sdkVersion;
    std::optional<Value> userInfo;
    for (const Value& item : items) {  // (1)
        if (const Value* archive = item.find(kTransferObjectItem)) {
            const auto dictionary = unarchivedItemDictionary(*archive);
            // Skipping keeps an object decoded from an earlier item.
            if (!dictionary) continue;  // (2)
            object = mappedObjectWithDictionary(readingClass.transferType, *dictionary);
            if (!object) {
                object = readingClass.make();
                // A placeholder has no id of its own. Without this line it would fail the id
                // comparison after the loop, and the caller would get nullptr instead of an
                // unsupported object.
                object->setObjectID(std::string(id));
                object->unsupported_ = true;
            }
        } else if (const Value* userInfoArchive = item.find(kUserInfoItem)) {
            if (auto dictionary = unarchivedItemDictionary(*userInfoArchive))
                userInfo = std::move(dictionary);
        } else if (const Value* appArchive = item.find(kAppItem)) {
            if (const auto dictionary = unarchivedItemDictionary(*appArchive))
                app = VozovAVA3rdApp::appWithDictionary(*dictionary);
        } else if (const Value* version = item.find(kSdkVersionItem)) {
            if (auto text = itemSdkVersionText(*version)) sdkVersion = std::move(text);
        }
    }
    // An object whose dictionary held no id has an empty optional here, which is unequal to any
    // text, so it is rejected too.
    if (!object || object->objectID() != id) return nullptr;  // (3)
    object->app = std::move(app);
    // Assigned even when no version was found: this clears the library's own version from the
    // constructor, which would otherwise pass for the sender's.
    object->sdkVersion = std::move(sdkVersion);
    // The items carry this object (3), so their userInfo is its own: kept items (a response
    // the library delivers itself) have no pasteboard to read it from later.
    if (userInfo) object->setUserInfo(std::move(userInfo));
    return object;
}

std::shared_ptr<VZDataTransferObject> VZDataTransferObject::mappedObjectWithDictionary(
    const char* transferType, const Value& dictionary) {
    if (!transferType) return nullptr;
    const Value* name = dictionary.find("__class");
    if (!name || !name->isString()) return nullptr;
    // The transfer type narrows the lookup, so a response's class name found while reading a
    // request yields nullptr.
    const VZTransferClass* cls = VZTransferClass::named(name->asString(), transferType);
    if (!cls) return nullptr;
    auto object = cls->make();
    // Loading comes before the object is returned because callers compare its objectID() at once.
    object->loadFromDictionary(dictionary.asDictionary());
    return object;
}

void VZDataTransferObject::removeFromPasteboardWithID(const char* transferType,
                                                      std::string_view id) {
    VozovAVA::removePasteboardWithName(pasteboardNameWithID(transferType, id));
}
