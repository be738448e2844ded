#pragma once

#include <string>
#include <string_view>
#include <vector>

// The app sandbox's folders and the platform's path operations on strings.
//
// The app's home is DeviceFolder::appContainerPath(<main bundle identifier>) (see
// DeviceFolder.h for the layout). The first call that asks for the home in a
// generation of the device folder creates it with Documents, Library,
// Library/Caches, Library/Preferences and tmp, as the platform's containers always
// have them. Thread: any thread.

// The app's home folder, without a trailing "/".
std::string NSHomeDirectory();
// The app's temporary folder: <home>/tmp/ (with the trailing "/", as the platform).
std::string NSTemporaryDirectory();

enum NSSearchPathDirectory : unsigned {
    NSApplicationDirectory = 1,
    NSLibraryDirectory = 5,
    NSUserDirectory = 7,
    NSDocumentationDirectory = 8,
    NSDocumentDirectory = 9,
    NSCachesDirectory = 13,
    NSApplicationSupportDirectory = 14,
};
enum NSSearchPathDomainMask : unsigned {
    NSUserDomainMask = 1,
    NSLocalDomainMask = 2,
    NSNetworkDomainMask = 4,
    NSSystemDomainMask = 8,
    NSAllDomainsMask = 0x0ffff,
};

// The folders of that kind in the app's domains. Only the user domain is inside the
// sandbox, so only it gives paths: Documents, Library, Library/Caches,
// Library/Application Support, Applications, Library/Documentation, or for
// NSUserDirectory the folder above the home. Without expandTilde the home is
// written "~". Folders other than those the home is made with are not created.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask,
                                                             bool expandTilde);

// Path operations of the platform's NSString, taking the path first.
// "a/b" + "c" = "a/b/c"; one "/" between, none doubled; an empty component adds nothing.
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
// "a/b.txt" -> "b.txt"; "a/b/" -> "b"; "/" -> "/".
std::string lastPathComponent(std::string_view path);
// "a/b.txt" -> "a"; "a" -> ""; "/a" -> "/".
std::string stringByDeletingLastPathComponent(std::string_view path);
// Extension of the last component without the dot: "b.tar.gz" -> "gz"; ".hidden" -> "".
std::string pathExtension(std::string_view path);
std::string stringByDeletingPathExtension(std::string_view path);
std::string stringByAppendingPathExtension(std::string_view path, std::string_view extension);
// "~" expanded to the home, "//" and "/./" collapsed, "a/../" removed, trailing "/"
// dropped.
std::string stringByStandardizingPath(std::string_view path);
std::vector<std::string> pathComponents(std::string_view path);
