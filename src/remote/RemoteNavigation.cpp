/*
 * Pops remote screens off the navigation stack that holds them at the time of the call, and does
 * nothing for a screen without one.
 */
#include "remote/RemoteNavigation.h"

#include "platform/ui/NavigationController.h"

#include <algorithm>

namespace remote {

void closeIfOnTop(ui::ViewController& screen)
{
    ui::NavigationController* navigation = screen.navigationController();
    if (navigation && navigation->topViewController() == &screen)
        navigation->popViewControllerAnimated(true);
}

void returnBeneathOpener(ui::ViewController& picker)
{
    ui::NavigationController* navigation = picker.navigationController();
    if (!navigation)
        return;
    const QList<ui::ViewController*> stack = navigation->viewControllers();
    const qsizetype at = stack.indexOf(&picker);
    if (at < 0)
        return;
    // A picker at index 2 returns to index 0; at index 1 the clamp also gives 0, the root.
    navigation->popToViewController(stack.at(std::max<qsizetype>(0, at - 2)), true);
}

} // namespace remote
