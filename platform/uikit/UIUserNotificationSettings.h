/*
 * Plain records for what an app asks to show: a mask of notification kinds and a list of
 * categories, which hold their buttons per context. The settings object has no setters once built,
 * but it shares its categories and they share their actions through pointers. A later change to a
 * category or an action therefore shows through the settings that hold it.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

// Kinds of user-visible notifications (the same bits for remote notification types).
enum UIUserNotificationType : unsigned {
    UIUserNotificationTypeNone = 0,
    UIUserNotificationTypeBadge = 1u << 0,
    UIUserNotificationTypeSound = 1u << 1,
    UIUserNotificationTypeAlert = 1u << 2,
};
enum UIRemoteNotificationType : unsigned {
    UIRemoteNotificationTypeNone = 0,
    UIRemoteNotificationTypeBadge = 1u << 0,
    UIRemoteNotificationTypeSound = 1u << 1,
    UIRemoteNotificationTypeAlert = 1u << 2,
    // The one kind without a counterpart in UIUserNotificationType, so a remote mask can carry 8
    // on top of the shared 1, 2 and 4.
    UIRemoteNotificationTypeNewsstandContentAvailability = 1u << 3,
};
enum UIUserNotificationActivationMode {
    UIUserNotificationActivationModeForeground,
    UIUserNotificationActivationModeBackground,
};
enum UIUserNotificationActionContext {
    UIUserNotificationActionContextDefault,
    UIUserNotificationActionContextMinimal,
};

// A button a notification offers (the platform's UIUserNotificationAction and its mutable
// form): plain records.
struct UIUserNotificationAction {
    std::string identifier;
    std::string title;
    UIUserNotificationActivationMode activationMode = UIUserNotificationActivationModeBackground;
    bool destructive = false;
    bool authenticationRequired = false;
};
using UIMutableUserNotificationAction = UIUserNotificationAction;

// A named group of actions per context (the platform's UIUserNotificationCategory).
struct UIUserNotificationCategory {
    std::string identifier;
    std::map<UIUserNotificationActionContext,
             std::vector<std::shared_ptr<UIUserNotificationAction>>>
        actions;

    // Answers a copy of the list: adding to it leaves the category alone, while the actions in it
    // are still shared.
    std::vector<std::shared_ptr<UIUserNotificationAction>> actionsForContext(
        UIUserNotificationActionContext context) const {
        auto it = actions.find(context);
        // A context that was never set gives an empty list; Minimal does not fall back to Default.
        return it == actions.end() ? std::vector<std::shared_ptr<UIUserNotificationAction>>{}
                                   : it->second;
    }
    void setActions(std::vector<std::shared_ptr<UIUserNotificationAction>> list,
                    UIUserNotificationActionContext context) {
        // Replaces the context's earlier list instead of adding to it.
        actions[context] = std::move(list);
    }
};
using UIMutableUserNotificationCategory = UIUserNotificationCategory;

// What the app asks to show (the platform's UIUserNotificationSettings).
class UIUserNotificationSettings {
public:
    static std::shared_ptr<UIUserNotificationSettings> settingsForTypes(
        unsigned types, std::vector<std::shared_ptr<UIUserNotificationCategory>> categories) {
        return std::make_shared<UIUserNotificationSettings>(types, std::move(categories));
    }
    unsigned types() const { return types_; }
    const std::vector<std::shared_ptr<UIUserNotificationCategory>>& categories() const {
        return categories_;
    }

    UIUserNotificationSettings(unsigned types,
                               std::vector<std::shared_ptr<UIUserNotificationCategory>> categories)
        : types_(types), categories_(std::move(categories)) {}

private:
    // Kinds joined with bitwise or: badge and alert together are 1 | 4 = 5.
    unsigned types_;
    std::vector<std::shared_ptr<UIUserNotificationCategory>> categories_;
};
