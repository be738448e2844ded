#pragma once

#include <string>
#include <string_view>

// The app's folders, and files in its hidden folder ".vesk" inside Documents (the switch file
// "CMD.plist", the splash pictures' folder). Class operations only; safe from any thread.
class QVFileSystem {
public:
    // The app's home folder.
    static std::string HomePath();
    // The temporary folder, standardized (no trailing "/").
    static std::string TempPath();
    // The Documents folder: beside the bundle when the bundle lies in a phone's app
    // container ("/var/mobile/Applications/<id>/<name>.app"), else the platform's first
    // user-domain Documents folder. LibPath likewise for Library.
    static std::string DocPath();
    static std::string LibPath();
    // The application bundle's folder.
    static std::string AppPath();
    // DocPath + "/.vesk/" + name. The first call in a run of the app creates the hidden
    // folder (with any missing folders above it) when it does not exist; a folder removed
    // later in the same run is not made again. A failure to create it is ignored: writes to
    // the path then fail where they happen.
    static std::string filePathInDoc(std::string_view name);

    // The hidden folder's name inside Documents.
    static constexpr const char* kHiddenFolder = ".vesk";
};
