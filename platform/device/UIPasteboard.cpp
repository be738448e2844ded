#include "platform/device/UIPasteboard.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/device/detail/DeviceFiles.h"
#include "platform/device/detail/FileLock.h"
#include "platform/device/detail/PasteboardFile.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/security/CCDigest.h"

// How the files are kept.
//  (1) Every change is read-modify-write of one file under the process mutex and the
//      folder's flock, ending in an atomic rename; readers take no lock, since a rename
//      shows them the old file or the new one whole.
//  (2) A file that does not decode, or that names another pasteboard, reads as empty
//      contents; the next change replaces it.

namespace {

std::mutex& pasteboardLock() {
    static std::mutex m;
    return m;
}

std::string pasteboardFolder() { return DeviceFolder::path() + "/pasteboards"; }

std::string mainApplication() { return NSBundle::mainBundle()->bundleIdentifier(); }

// The file of a pasteboard as it is now: nullopt when there is none. (2)
std::optional<PasteboardFile> load(const std::string& path, const std::string& name) {
    bool missing = false;
    const auto bytes = DeviceFiles::read(path, UIPasteboard::kMaxFileBytes, &missing);
    if (missing) return std::nullopt;
    std::optional<PasteboardFile> file = bytes ? PasteboardFile::decode(*bytes) : std::nullopt;
    if (!file || file->name != name) {
        NSLog("UIPasteboard: the contents of \"%s\" cannot be read; treating them as empty",
              name.c_str());
        PasteboardFile empty;
        empty.name = name;
        return empty;
    }
    return file;
}

// Runs step on the pasteboard's file (a new one when missing) and writes it back when
// step answers true. (1)
bool modify(const std::string& path, const std::string& name,
            const std::function<bool(PasteboardFile& file)>& step) {
    std::lock_guard guard(pasteboardLock());
    if (!DeviceFiles::makeFolder(pasteboardFolder())) {
        NSLog("UIPasteboard: cannot make %s", pasteboardFolder().c_str());
        return false;
    }
    FileLock lock(pasteboardFolder() + "/.lock");
    if (!lock.held()) return false;
    std::optional<PasteboardFile> file = load(path, name);
    if (!file) {
        file.emplace();
        file->name = name;
        file->persistent = name == UIPasteboardNameGeneral;
        file->owner = mainApplication();
    }
    if (!step(*file)) return true;
    const auto bytes = file->encode();
    if (!bytes) {
        NSLog("UIPasteboard: refusing contents of \"%s\" that no property list holds",
              name.c_str());
        return false;
    }
    NSError error;
    if (!writeToFile(*bytes, path, true, &error)) {
        NSLog("UIPasteboard: cannot write \"%s\": %s", name.c_str(),
              error.localizedDescription().c_str());
        return false;
    }
    return true;
}

std::vector<Value> itemsOf(const std::string& path, const std::string& name) {
    auto file = load(path, name);
    return file ? std::move(file->items) : std::vector<Value>();
}

const Value* firstItemValue(const std::vector<Value>& items, std::string_view type) {
    return items.empty() ? nullptr : items.front().find(type);
}

}  // namespace

std::string UIPasteboard::pathForName(std::string_view name) {
    return pasteboardFolder() + "/" + CCDigest::md5(name).hexString() + ".pasteboard";
}

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    return std::shared_ptr<UIPasteboard>(
        new UIPasteboard(UIPasteboardNameGeneral, pathForName(UIPasteboardNameGeneral)));
}

std::shared_ptr<UIPasteboard> UIPasteboard::pasteboardWithName(std::string_view name, bool create) {
    if (name.empty()) return nullptr;
    if (name == UIPasteboardNameGeneral) return generalPasteboard();
    std::shared_ptr<UIPasteboard> board(new UIPasteboard(std::string(name), pathForName(name)));
    if (load(board->path_, board->name_)) return board;
    if (!create) return nullptr;
    const bool made = modify(board->path_, board->name_, [](PasteboardFile&) { return true; });
    return made ? board : nullptr;
}

void UIPasteboard::removePasteboardWithName(std::string_view name) {
    if (name.empty() || name == UIPasteboardNameGeneral) return;
    std::lock_guard guard(pasteboardLock());
    FileLock lock(pasteboardFolder() + "/.lock");
    ::unlink(pathForName(name).c_str());
}

void UIPasteboard::removeTransientPasteboards(std::string_view ownerBundleIdentifier) {
    std::lock_guard guard(pasteboardLock());
    std::error_code ec;
    if (!std::filesystem::is_directory(pasteboardFolder(), ec)) return;
    FileLock lock(pasteboardFolder() + "/.lock");
    for (const auto& entry : std::filesystem::directory_iterator(pasteboardFolder(), ec)) {
        if (entry.path().extension() != ".pasteboard") continue;
        const auto bytes = DeviceFiles::read(entry.path().string(), kMaxFileBytes);
        const auto file = bytes ? PasteboardFile::decode(*bytes) : std::nullopt;
        if (file && !file->persistent && file->owner == ownerBundleIdentifier &&
            file->name != UIPasteboardNameGeneral)
            ::unlink(entry.path().c_str());
    }
}

bool UIPasteboard::persistent() const {
    if (isGeneral()) return true;
    const auto file = load(path_, name_);
    return file && file->persistent;
}

bool UIPasteboard::setPersistent(bool persistent) {
    if (isGeneral()) return true;
    return modify(path_, name_, [&](PasteboardFile& file) {
        file.persistent = persistent;
        return true;
    });
}

int64_t UIPasteboard::changeCount() const {
    const auto file = load(path_, name_);
    return file ? file->changeCount : 0;
}

std::vector<Value> UIPasteboard::items() const { return itemsOf(path_, name_); }

size_t UIPasteboard::numberOfItems() const { return items().size(); }

bool UIPasteboard::writeItems(std::vector<Value> items, bool append) {
    for (const Value& item : items) {
        if (!item.isDictionary()) {
            NSLog("UIPasteboard: refusing an item that is no dictionary");
            return false;
        }
    }
    return modify(path_, name_, [&](PasteboardFile& file) {
        if (append)
            file.items.insert(file.items.end(), items.begin(), items.end());
        else
            file.items = std::move(items);
        ++file.changeCount;
        return true;
    });
}

bool UIPasteboard::setItems(const std::vector<Value>& items) { return writeItems(items, false); }

bool UIPasteboard::addItems(const std::vector<Value>& items) { return writeItems(items, true); }

std::vector<std::string> UIPasteboard::pasteboardTypes() const {
    const auto items = this->items();
    return items.empty() ? std::vector<std::string>() : items.front().asDictionary().keys();
}

bool UIPasteboard::containsPasteboardTypes(const std::vector<std::string>& types) const {
    const auto own = pasteboardTypes();
    return std::any_of(types.begin(), types.end(), [&](const std::string& type) {
        return std::find(own.begin(), own.end(), type) != own.end();
    });
}

std::optional<Value> UIPasteboard::valueForPasteboardType(std::string_view type) const {
    const auto items = this->items();
    const Value* value = firstItemValue(items, type);
    if (!value) return std::nullopt;
    return *value;
}

std::optional<Data> UIPasteboard::dataForPasteboardType(std::string_view type) const {
    const auto value = valueForPasteboardType(type);
    if (!value) return std::nullopt;
    if (value->isData()) return value->asData();
    if (value->isString()) return Data::fromString(value->asString());
    return NSPropertyListSerialization::dataWithPropertyList(
        *value, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
}

bool UIPasteboard::setData(const Data& data, std::string_view pasteboardType) {
    return setValue(Value(data), pasteboardType);
}

bool UIPasteboard::setValue(const Value& value, std::string_view pasteboardType) {
    Value item = Value::emptyDictionary();
    item.set(std::string(pasteboardType), value);
    return writeItems({item}, false);
}

std::optional<std::string> UIPasteboard::string() const {
    const auto value = valueForPasteboardType(UIPasteboardTypeUTF8PlainText);
    if (!value) return std::nullopt;
    if (value->isString()) return value->asString();
    if (value->isData() && NSString::isValidUTF8(value->asData().view()))
        return value->asData().toString();
    return std::nullopt;
}

bool UIPasteboard::setString(std::string_view text) {
    return setValue(Value(text), UIPasteboardTypeUTF8PlainText);
}
