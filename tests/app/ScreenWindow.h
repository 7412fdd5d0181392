#pragma once
// A window the size of the screen whose navigation stack starts at a bare screen, its bar
// hidden as the library list leaves it: the screens under test bring their own bars.
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <memory>

namespace screentest {

struct ScreenWindow {
    std::unique_ptr<ui::Window> window;
    ui::ViewController* root = nullptr;
    ui::NavigationController* nav = nullptr;
};

inline ScreenWindow makeScreenWindow()
{
    ScreenWindow s;
    s.window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
    s.root = new ui::ViewController;
    s.nav = new ui::NavigationController(s.root);
    s.nav->setNavigationBarHidden(true);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    return s;
}

} // namespace screentest
