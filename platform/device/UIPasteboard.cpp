#include "platform/device/UIPasteboard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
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
//  (3) A write that replaces every item needs only the file's header (name, persistence,
//      owner, change count). The header of each file last read whole or written here is
//      kept with the file's identity (inode, size, change times); while the file on disk
//      still has that identity, such a write takes the header from here instead of reading
//      and decoding the items it is about to drop. Files are only ever replaced by a
//      rename, so the same identity means the same contents.

namespace {

std::mutex& pasteboardLock() {
    static std::mutex m;
    return m;
}

std::string pasteboardFolder() { return DeviceFolder::path() + "/pasteboards"; }

std::string mainApplication() { return NSBundle::mainBundle()->bundleIdentifier(); }

// Which file is on disk at a path; nullopt when there is none. (3)
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0, changed = 0;  // nanoseconds
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                        int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// The headers of files known by identity (3), by path, under their own lock: readers take
// no pasteboard lock.
struct KnownHeader {
    FileIdentity identity;
    PasteboardFile header;  // without items
};

std::mutex& knownHeadersLock() {
    static std::mutex m;
    return m;
}

std::map<std::string, KnownHeader>& knownHeaders() {
    static auto* headers = new std::map<std::string, KnownHeader>();
    return *headers;
}

void rememberHeader(const std::string& path, const FileIdentity& identity,
                    const PasteboardFile& file) {
    KnownHeader known{identity, {}};
    known.header.name = file.name;
    known.header.persistent = file.persistent;
    known.header.owner = file.owner;
    known.header.changeCount = file.changeCount;
    std::lock_guard guard(knownHeadersLock());
    knownHeaders()[path] = std::move(known);
}

// The header of the file at the path when it is still the file last known there. (3)
std::optional<PasteboardFile> knownHeader(const std::string& path, const std::string& name) {
    const auto identity = identityOf(path);
    if (!identity) return std::nullopt;
    std::lock_guard guard(knownHeadersLock());
    const auto it = knownHeaders().find(path);
    if (it == knownHeaders().end() || it->second.identity != *identity ||
        it->second.header.name != name)
        return std::nullopt;
    return it->second.header;
}

// The file of a pasteboard as it is now: nullopt when there is none. (2)
std::optional<PasteboardFile> load(const std::string& path, const std::string& name) {
    bool missing = false;
    const auto before = identityOf(path);
    const auto bytes = DeviceFiles::read(path, UIPasteboard::kMaxFileBytes, &missing);
    if (missing) return std::nullopt;
    std::optional<PasteboardFile> file = bytes ? PasteboardFile::decode(*bytes) : std::nullopt;
    if (file && file->name == name && before && identityOf(path) == before)
        rememberHeader(path, *before, *file);  // what was read is that file (3)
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
// step answers true (1). A step that replaces every item may get the file without its
// items (keepsItems false). (3)
bool modify(const std::string& path, const std::string& name,
            const std::function<bool(PasteboardFile& file)>& step, bool keepsItems = true) {
    std::lock_guard guard(pasteboardLock());
    if (!DeviceFiles::makeFolder(pasteboardFolder())) {
        NSLog("UIPasteboard: cannot make %s", pasteboardFolder().c_str());
        return false;
    }
    FileLock lock(pasteboardFolder() + "/.lock");
    if (!lock.held()) return false;
    std::optional<PasteboardFile> file = keepsItems ? std::nullopt : knownHeader(path, name);
    if (!file) file = load(path, name);
    if (!file) {
        file.emplace();
        file->name = name;
        file->persistent = name == UIPasteboardNameGeneral;
        file->owner = mainApplication();
    }
    if (!step(*file)) return true;
    const auto pieces = file->encodePieces();  // the items' large data is not copied
    if (!pieces) {
        NSLog("UIPasteboard: refusing contents of \"%s\" that no property list holds",
              name.c_str());
        return false;
    }
    NSError error;
    if (!writeToFile(*pieces, path, true, 0644, &error)) {
        NSLog("UIPasteboard: cannot write \"%s\": %s", name.c_str(),
              error.localizedDescription().c_str());
        return false;
    }
    if (const auto identity = identityOf(path)) rememberHeader(path, *identity, *file);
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
    return modify(
        path_, name_,
        [&](PasteboardFile& file) {
            if (append)
                file.items.insert(file.items.end(), items.begin(), items.end());
            else
                file.items = std::move(items);
            ++file.changeCount;
            return true;
        },
        append);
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

bool UIPasteboard::setData(Data data, std::string_view pasteboardType) {
    return setValue(Value(std::move(data)), pasteboardType);
}

bool UIPasteboard::setValue(const Value& value, std::string_view pasteboardType) {
    Value item = Value::emptyDictionary();
    item.set(std::string(pasteboardType), value);
    std::vector<Value> items;
    items.push_back(std::move(item));
    return writeItems(std::move(items), false);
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
