/*
 * Dresses an already built themed screen as the current Google theme, setting bar style,
 * background image, given title and localized Back caption; each part must exist, since none is
 * checked.
 */
#include "browser/WebBookmarkTheme.h"

#include "app/UIImageOperations.h"
#include "core/MyStringsExpThemes.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"

void applyGoogleTheme(const ThemedScreen& screen, const QString& title)
{
    screen.toolbar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle()));
    screen.theme->setImage(Operations::getCurrentGoogleTheme());
    screen.title->setText(title);
    screen.back->setTitle(foundation::localizedString("Back"));
}
