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
    // An account of an outside login service, as its app on the phone signs in: the
    // name it signs in as, its id there and the profile the service shows. uid: the
    // seeded user it signs in (an own e-mail account may have one too); 0: a new user
    // at its first login.
    struct OutsideAccount {
        int actype;  // 2 Lumechat, 3 Vozo
        const char* account;
        const char* platuid;  // Lumechat's unionid, Vozo's uid
        const char* openid;   // Lumechat's id of the user for the app ("" for Vozo)
        const char* nickname;
        const char* gender;  // "M" or "F"
        int avatar;          // the seeded avatar picture's number
        int uid;
    };
    static const std::vector<MailAccount>& mailAccounts();
    static const std::vector<PlatformAccount>& platformAccounts();
    static const std::vector<OutsideAccount>& outsideAccounts();

    // Writes the seeded pictures missing from the folder; false when one cannot be
    // written.
    static bool writePictures(const DevPictures& pictures);
    // Fills a database that has no users yet; leaves any other alone. False with the
    // reason in error when a statement fails.
    static bool seedIfEmpty(DevStore& store, int passwordIterations, std::string* error);
    // Adds the outside accounts a database does not hold yet (also to one seeded before
    // they existed), each tied to its user when that user exists. False with the reason
    // in error when a statement fails.
    static bool seedOutsideAccounts(DevStore& store, std::string* error);
};
