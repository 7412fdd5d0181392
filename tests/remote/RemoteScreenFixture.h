#pragma once
// A navigation stack in a window, under the remote-service theme's settings, for the family's
// screens; they are pushed over a bare root screen and left through their own buttons.
#include "app/ScreenWindow.h"
#include "core/RegisteredSettings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "remote/WebDavActionsViewController.h"
#include "support/EventLoop.h"
#include "support/Touch.h"

#include <QApplication>
#include <QLineEdit>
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

    // A tap on the row, where a person's click lands: left of any accessory.
    static void tapRow(ui::TableView* table, int row, int x = 160)
    {
        const ui::Rect r = table->rectForRowAtIndexPath({0, row});
        testsupport::tap(table, QPoint(x, int(r.center().y() - table->contentOffset().y())));
        testsupport::processEvents();
    }
    static void tapTableRow(ui::TableView* table, int row) { tapRow(table, row); }

    static QLineEdit* editorOf(ui::TextField* field) { return field->findChild<QLineEdit*>(); }
    // Replaces the text of the field being edited as a person does: everything selected, then
    // typed over.
    static void retype(ui::TextField* field, const QString& text)
    {
        QLineEdit* edit = editorOf(field);
        edit->selectAll();
        if (text.isEmpty())
            testsupport::pressKey(edit, Qt::Key_Backspace);
        else
            testsupport::typeText(edit, text);
    }

    static QList<ui::AlertView*> shownAlerts()
    {
        QList<ui::AlertView*> shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            for (ui::AlertView* alert : window->findChildren<ui::AlertView*>())
                if (alert->isVisible())
                    shown.append(alert);
        return shown;
    }
    static int alertsOnScreen() { return int(shownAlerts().size()); }

    // Taps the button of that title on the one alert shown.
    static void answerAlert(const QString& button)
    {
        const QList<ui::AlertView*> shown = shownAlerts();
        ASSERT_EQ(shown.size(), 1);
        for (ui::View* view : shown.first()->subviews()) {
            if (ui::isAlertButton(view) && static_cast<ui::AlertButton*>(view)->title() == button) {
                testsupport::tap(view);
                testsupport::processEvents();
                return;
            }
        }
        FAIL() << "no button " << button.toStdString();
    }

    screentest::ScreenWindow stack;
};

} // namespace remotetest
