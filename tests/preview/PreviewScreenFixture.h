#pragma once
// The screens of the previewer's folder on a shown window whose navigation stack starts at a
// bare screen, over the application's store in the test home with the library folder made.
// Animations end at once; alerts a test leaves on screen go with it.
#include "app/LaunchFixture.h"
#include "app/ScreenWindow.h"
#include "support/EventLoop.h"

#include <memory>

namespace previewtest {

using launchtest::alertsOnScreen;

class StackOverStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        app = std::make_unique<TessadriveAppDelegate>();
        context = app->managedObjectContext();
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(QDir().mkpath(foundation::documentsDirectory()));
        screentest::ScreenWindow stack = screentest::makeScreenWindow();
        window = std::move(stack.window);
        root = stack.root;
        nav = stack.nav;
    }
    void TearDown() override
    {
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        window.reset();
        testsupport::processEvents();
        app.reset();
        ui::View::setAnimationsInstant(false);
    }

    std::unique_ptr<TessadriveAppDelegate> app;
    store::ManagedObjectContext* context = nullptr;
    std::unique_ptr<ui::Window> window;
    ui::ViewController* root = nullptr;
    ui::NavigationController* nav = nullptr;
};

} // namespace previewtest
