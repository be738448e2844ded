#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

// One-shot messages between screens within one run: a screen that changed something leaves a
// flag, and the screen that must react takes it (and so removes it) when it is next shown.
// Kept in memory only; a new run of the app (a new device generation) starts with none.
// Every adder stores the number 1; every taker tests for presence.
// Thread: main thread (a lock makes stray calls from elsewhere harmless).
class GlobalToDo {
public:
    // Left by the template chooser after a new card was published; the main tab controller
    // selects the user tab.
    static constexpr const char* kJTUP = "ToDo_JTUP";
    // Left by the login and registration screens after an e-mail login; the launch screen goes
    // to the main controller at once.
    static constexpr const char* kHLAJNow = "ToDo_HLAJNow";
    // Left after a card was published or collected; the own user page reloads its cards.
    static constexpr const char* kDidAddCard = "ToDo_DidAddCard";
    // Left after a card was published; the own user page plays its plus-one animation.
    static constexpr const char* kUPPOA = "ToDo_UPPOA";
    // Left by the collect screen; the card detail screen reloads the visible card.
    static constexpr const char* kDidCollectCard = "ToDo_DidCollectCard";
    // Left after a follow or unfollow; the own user page reloads the follow counts.
    static constexpr const char* kJustReloadFollowCnt = "ToDo_JustReloadFollowCnt";
    // Left after the own information was saved; the own user page retitles and reloads.
    static constexpr const char* kJustReloadUserImageAndUserName =
        "ToDo_JustReloadUserImageAndUserName";
    // Left after a book was created, edited or deleted, or a card deleted (spelt "Todo").
    static constexpr const char* kReLoadUserCenter = "Todo_ReLoadUserCenter";

    // Sets key -> value; a later add replaces an earlier one.
    static void addToDo(std::string_view key, Value value);
    // The value for key, which is removed; nullopt when there is none.
    static std::optional<Value> fetchToDo(std::string_view key);
};
