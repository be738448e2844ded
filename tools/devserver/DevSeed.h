#pragma once

#include <string>
#include <vector>

class DevPictures;
class DevStore;

// The demo content a new database starts with: four users (two own e-mail
// accounts, one Lumechat and one Vozo account), five books, sixteen cards in both
// templates with and without pictures, a commercial tag, likes, comments, follows,
// collections and the notices they caused, the server-driven switches and one
// splash picture. The pictures are drawn here and written as PNG and JPEG files.
class DevSeed {
public:
    struct MailAccount {
        const char* mail;
        const char* password;
        const char* username;
        int uid;
    };
    // An outside-platform identity whose access token the server accepts; a
    // registered one already has a user (uid), the others get one at first login.
    struct PlatformAccount {
        int actype;  // 2 Lumechat, 3 Vozo
        const char* platuid;
        const char* accessToken;
        const char* username;
        int uid;  // 0: not registered yet
    };
    static const std::vector<MailAccount>& mailAccounts();
    static const std::vector<PlatformAccount>& platformAccounts();

    // Writes the seeded pictures missing from the folder; false when one cannot be
    // written.
    static bool writePictures(const DevPictures& pictures);
    // Fills a database that has no users yet; leaves any other alone. False with the
    // reason in error when a statement fails.
    static bool seedIfEmpty(DevStore& store, int passwordIterations, std::string* error);
};
