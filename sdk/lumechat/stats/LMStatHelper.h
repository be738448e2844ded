#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "sdk/lumechat/stats/LMStatEnv.h"
#include "sdk/lumechat/stats/LMStatUser.h"

// Where LMStatHelper keeps its user record between launches: the statistics store, which
// connects itself with setUserStore().
class LMStatUserStore {
public:
    virtual ~LMStatUserStore() = default;
    // The single user row, made (type 0, now, the environment's device id and app
    // version) when there is none; nullopt when the store cannot give one.
    virtual std::optional<LMStatUser> loadUser() = 0;
    // Writes the record back (queued on the store's queue).
    virtual void storeUser(const LMStatUser& user) = 0;
};

// The small services the statistics library shares: the report cipher and the gzip codec,
// the hardware address and Wi-Fi details events carry, JSON writing, the process's
// environment and user records with the user's day and version bookkeeping, the enable
// flag the online kill switch clears, and the mid slot on the company pasteboard.
//
// One shared instance per device folder generation, made once on first use; the
// environment record is filled then from the simulated device and never refreshed.
// Thread: every member may be called from any thread; the user record is kept under a
// lock.
class LMStatHelper {
public:
    static constexpr const char* kSDKVersion = "1.4.1";
    // The pasteboard type of the mid on the company pasteboard.
    static constexpr const char* kMidType = "pxDeviceToken";
    // Inflated output beyond this fails GUnzip.
    static constexpr size_t kMaxGunzipBytes = size_t(16) << 20;

    static std::shared_ptr<LMStatHelper> getInstance();
    LMStatHelper();

    // Enciphers or deciphers the bytes in place with RC4 under the report key
    // (LMStatServiceSettings); empty data stays as it is.
    static void ChiperRC4(Data& data);
    // 0 with the gzip stream in *out; -1 (out untouched) for empty data or no out.
    static int32_t GZip(const Data& data, Data* out);
    // 0 with the inflated bytes in *out; -1 (out untouched, logged under debug) for empty
    // data, no out, a damaged or truncated stream, or output past kMaxGunzipBytes.
    static int32_t GUnzip(const Data& data, Data* out);
    // "02:00:00:00:00:00" of "en0", or the text of the step that failed (logged under debug).
    static std::string getMacAddress();
    static bool isWiFiAvailable();

    const LMStatEnv& getEnv() const { return env_; }
    // The environment as the simulated device and the main bundle describe it now.
    static LMStatEnv makeEnv();

    // The user record brought up to date: type 1 once seen on an earlier local day than
    // today (year and day compared), bit 2 added when the app's version changed; the
    // record is written back only when its type changed. nullopt while no store is
    // connected or it gives no row (the next call tries again).
    std::optional<LMStatUser> getUser();
    void setUserStore(std::shared_ptr<LMStatUserStore> store);

    // {"ss": network name, "bs": access point} as JSON; both "Not Found" off Wi-Fi.
    std::string fetchSSIDInfo() const;
    // Compact JSON text of an array or dictionary; "" (and "error json format" logged
    // whatever the debug switch) for anything else.
    std::string getJson(const Value& object) const;

    bool LMStatEnableFlag() const;
    void setLMStatEnableFlag(bool enabled);
    // The flag; when it is off, logs under debug why.
    bool checkLMStatEnable() const;

    // The mid on the company pasteboard; "0" when there is none.
    std::string getMid() const;
    void saveMid(std::string_view mid) const;

private:
    const LMStatEnv env_;
    mutable std::mutex lock_;  // guards the three below
    bool enableFlag_ = false;
    std::optional<LMStatUser> user_;
    std::shared_ptr<LMStatUserStore> userStore_;
};
