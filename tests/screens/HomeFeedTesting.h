#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/TextCard.h"
#include "cards/LoadMoreTableViewCell.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "screens/HomeViewController.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/DevServerProxy.h"

// The home feed in a window as large as the main screen (375 x 667 unless the test gave the
// device another), as the first tab's root inside the main tab controller, against the
// devserver behind the recording proxy, signed in as lin (an editor). Nothing is shown until
// showHome().
class HomeFeedTest : public UIKitTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the screen, puts it on screen and lets it appear.
    void showHome();
    // Pulls the row to the right well past the refresh control's drop height and lets go.
    void pullToRefresh();
    // Scrolls the row so that its end (the footer) shows.
    void scrollToEnd();
    // Runs the main run loop until the condition holds (time standing).
    bool waitFor(const std::function<bool()>& condition) { return clock_.runUntil(condition); }
    // A refresh by pull, waited for until its reply reached the row.
    void refreshAndWait();

    // The ids of the feed the screen shows.
    std::vector<std::string> shownIds() const;
    // The ids in the SQLite copy of the feed, newest first.
    std::vector<std::string> storedIds();
    // The footer cell when it is on screen, else null.
    std::shared_ptr<LoadMoreCollectionViewCell> footer() const;
    std::string footerText() const;
    // The text of the toast on screen, or empty.
    std::string toastText() const;

    std::shared_ptr<UIWindow> window_;
    std::unique_ptr<DevServerProxy> server_;
    std::shared_ptr<HomeViewController> home_;
    std::shared_ptr<UINavigationController> nav_;
    std::unique_ptr<TouchDriver> driver_;
};
