#pragma once

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UITableViewController.h"
#include "platform/uikit/UIViewController.h"

// The base of the application's pushed plain screens (user page, collect, comments, card
// list, settings, card pager, book and template choice). Pushed onto a navigation stack,
// a screen gets a grey back arrow at the left of its bar and the edge-swipe back gesture;
// made the root of a stack it gets neither, and the swipe never begins over it.
// Thread: main thread only.
class QVBaseViewController : public UIViewController, public UIGestureRecognizerDelegate {
public:
    QVBaseViewController() = default;

    // Puts the default back button (the kit's back arrow, which pops animated) into the
    // navigation item.
    void addDefaultBackButton();
    // Makes this screen the delegate of its navigation controller's edge-swipe back
    // recognizer, so the swipe asks this screen whether it may begin.
    void addEdgeBack();

    // True exactly when the navigation stack holds more than one screen.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;

    // Subclasses call these first when they override them.
    void viewDidLoad() override;
    // Claims the edge swipe again each time, so the screen on top is the one asked.
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;
};

// The base of the application's pushed table screens (the follower lists): the back
// arrow and the edge swipe as `QVBaseViewController`, both set up once when the view
// loads on a stack of two or more screens.
// Thread: main thread only.
class QVBaseTableViewController : public UITableViewController, public UIGestureRecognizerDelegate {
public:
    explicit QVBaseTableViewController(UITableViewStyle style = UITableViewStylePlain)
        : UITableViewController(style) {}

    void addDefaultBackButton();
    void addEdgeBack();
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;

    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
};
