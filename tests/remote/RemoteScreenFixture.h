#pragma once
// A navigation stack in a window, under the remote-service theme's settings, for the family's
// screens; they are pushed over a bare root screen and left through their own buttons.
#include "app/ScreenWindow.h"
#include "core/RegisteredSettings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "remote/WebDavActionsViewController.h"
#include "support/EventLoop.h"
#include "support/Touch.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace remotetest {

// Action rows as "title|image", to compare a whole list at once.
inline QStringList rowTexts(const QList<WebDavActionRow>& rows)
{
    QStringList out;
    for (const WebDavActionRow& row : rows)
        out << row.name + "|" + row.image;
    return out;
}

class RemoteScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        stack = screentest::makeScreenWindow();
    }
    void TearDown() override
    {
        stack.window.reset();
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }

    void push(ui::ViewController* screen)
    {
        stack.nav->pushViewController(screen, true);
        testsupport::processEvents();
    }
    ui::ViewController* top() const { return stack.nav->topViewController(); }
    bool backAtTheRoot() const { return top() == stack.root && stack.nav->viewControllers().size() == 1; }

    static void tapItem(ui::Toolbar* bar, const ui::BarButtonItemRef& item)
    {
        ASSERT_NE(bar->viewForItem(item.get()), nullptr);
        testsupport::tap(bar->viewForItem(item.get()));
        testsupport::processEvents();
    }

    static int alertsOnScreen()
    {
        int shown = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            for (ui::AlertView* alert : window->findChildren<ui::AlertView*>())
                shown += alert->isVisible();
        return shown;
    }

    screentest::ScreenWindow stack;
};

} // namespace remotetest
