// A theme chosen in the theme chooser shows on the library list the next time the list appears:
// its background, its bars' style and its sort control's tint; and the rows of the themed
// screens read on every theme.
#include "app/LockPasswordViewController.h"
#include "app/SelectThemeViewController.h"
#include "core/SettingsKeysThemes.h"
#include "hub/OptionsViewController.h"
#include "library/AttachmentsTableViewController.h"
#include "library/EditAttachmentViewController.h"
#include "library/LibraryFixtures.h"
#include "library/ScreenOpeners.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Legibility.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

using ui::indexPathForRow;
constexpr int Local = SelectThemeViewController::LocalSection;
constexpr int Network = SelectThemeViewController::NetworkSection;

class LibraryThemeTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        librarytest::libraryFolder("Music", media::kMusicFolderKey);
        ScreenStackTest::SetUp();
        // The real list in place of the bare root.
        libraryList = new AttachmentsTableViewController([this] { return context; });
        nav->setViewControllers({libraryList}, false);
        testsupport::processEvents();
    }

    // Opens the chooser over the list, lets `choose` work in it, and taps its Done.
    void chooseTheme(const std::function<void(SelectThemeViewController&)>& choose)
    {
        ThemeButtonPressed(*nav);
        testsupport::processEvents();
        auto* chooser = dynamic_cast<SelectThemeViewController*>(nav->topViewController());
        ASSERT_NE(chooser, nullptr);
        choose(*chooser);
        chooser->doneAction();
        testsupport::processEvents();
        ASSERT_EQ(nav->topViewController(), libraryList);
    }

    static void tapCheck(SelectThemeViewController& chooser, int section, int row)
    {
        ui::TableView& table = *chooser.tableView();
        table.scrollToRowAtIndexPath(indexPathForRow(row, section), ui::TableViewScrollPosition::Middle, false);
        testsupport::processEvents(1);
        auto* cell = dynamic_cast<SelectThemeTableViewCell*>(table.cellForRowAtIndexPath(indexPathForRow(row, section)));
        ASSERT_NE(cell, nullptr);
        testsupport::tap(cell->checkButton());
    }

    // A point of the list's background below its few rows.
    QColor background() const
    {
        return window->grab().toImage().pixelColor(160, 400);
    }

    // A point of the first album row, right of its text: the theme shows through the row.
    QColor rowBackground() const
    {
        ui::TableView* table = libraryList->tableView();
        const ui::Rect row = table->rectForRowAtIndexPath(indexPathForRow(0, AttachmentsTableViewController::AlbumsSection));
        const ui::Point p = table->convertPointToView(QPointF(row.right() - 70, row.top() + 6), window.get());
        return window->grab().toImage().pixelColor(p.toPoint());
    }

    QList<ui::BarStyle> barStyles() const
    {
        QList<ui::BarStyle> styles;
        for (ui::Toolbar* bar : libraryList->view()->findChildren<ui::Toolbar*>())
            styles << bar->barStyle();
        return styles;
    }

    AttachmentsTableViewController* libraryList = nullptr;
};

TEST_F(LibraryThemeTest, TheListShowsTheChosenThemeWhenItAppearsAgain)
{
    // The registered defaults: the custom colour theme in white, default bars.
    EXPECT_EQ(background(), QColor(Qt::white));
    ASSERT_EQ(barStyles().size(), 3);
    EXPECT_EQ(barStyles(), QList<ui::BarStyle>(3, ui::BarStyle::Default));

    // A dark picture for the list; the remote screens' light theme is not the list's.
    chooseTheme([](SelectThemeViewController& chooser) {
        tapCheck(chooser, Local, 3);
        tapCheck(chooser, Network, 8);
    });
    const QColor red = background();
    EXPECT_GT(red.red(), red.green() + 40) << "BackgroundRed";
    EXPECT_GT(red.red(), red.blue() + 40) << "BackgroundRed";
    const QColor row = rowBackground();
    EXPECT_GT(row.red(), row.green() + 40) << "the rows show the theme too";
    EXPECT_EQ(barStyles(), QList<ui::BarStyle>(3, ui::BarStyle::Black));
    EXPECT_EQ(libraryList->m_sortSegmentedControl()->tintColor(), QColor(Qt::darkGray));

    // The custom colour theme with a colour picked for it: a green one-point picture.
    chooseTheme([](SelectThemeViewController& chooser) {
        tapCheck(chooser, Local, 5);
        chooser.tableViewDidSelectRowAtIndexPath(*chooser.tableView(), indexPathForRow(5, Local));
        testsupport::processEvents();
        auto* picker = qobject_cast<ColorPickerViewController*>(chooser.navigationController()->modalViewController());
        ASSERT_NE(picker, nullptr);
        picker->mTextBackgroundSegmentedControl()->setSelectedSegmentIndex(ColorPickerView::BackgroundSegment);
        testsupport::tap(picker->pickerView()->colorButton(2));
        picker->doneAction();
        testsupport::processEvents();
    });
    EXPECT_EQ(background(), QColor(0, 255, 0));
    EXPECT_EQ(barStyles(), QList<ui::BarStyle>(3, ui::BarStyle::Black)) << "green adds up to 1, not above 1.5";

    // A light picture: default bars again.
    chooseTheme([](SelectThemeViewController& chooser) { tapCheck(chooser, Local, 6); });
    const QColor light = background();
    EXPECT_GT(light.lightness(), 180);
    EXPECT_GT(light.blue(), light.red());
    EXPECT_EQ(barStyles(), QList<ui::BarStyle>(3, ui::BarStyle::Default));
    EXPECT_FALSE(libraryList->m_sortSegmentedControl()->tintColor().isValid());
}

// Until the Actions screen is built, its bar button offers the lock and theme screens.
TEST_F(LibraryThemeTest, TheActionsButtonOpensTheLockAndThemeScreens)
{
    installScreenOpener(&openLibraryScreen);
    const auto openFromActions = [this](const QString& row) {
        ui::Toolbar* bottom = nullptr;
        for (ui::Toolbar* bar : libraryList->view()->findChildren<ui::Toolbar*>())
            if (!bottom || bar->frame().y() > bottom->frame().y())
                bottom = bar;
        ASSERT_NE(bottom, nullptr);
        const ui::BarButtonItemRef actions = bottom->items().at(2);
        testsupport::tap(bottom->viewForItem(actions.get()));
        testsupport::processEvents();
        auto* screen = dynamic_cast<OptionsViewController*>(nav->topViewController());
        ASSERT_NE(screen, nullptr);
        int index = -1;
        for (int i = 0; i < screen->actionsArray().size(); ++i)
            if (screen->actionsArray().at(i).name == row)
                index = i;
        ASSERT_GE(index, 0) << row.toStdString();
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, index});
        testsupport::processEvents();
    };

    openFromActions(QStringLiteral("App Lock Password"));
    EXPECT_NE(dynamic_cast<LockPasswordViewController*>(nav->topViewController()), nullptr);
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    openFromActions(QStringLiteral("Select App Theme"));
    EXPECT_NE(dynamic_cast<SelectThemeViewController*>(nav->topViewController()), nullptr);
}

// What a reader meets in each label as drawn: the pixel that stands out most from the mean of
// what lies under the label (the label hidden), and its contrast with that mean.
struct Reading {
    QString text;
    double contrast;
};

QList<Reading> readLabels(ui::Window& window, const QList<ui::Label*>& candidates)
{
    QList<ui::Label*> labels;
    for (ui::Label* label : candidates)
        // Whole on the screen; rows scrolled out of sight or under a bar are not read.
        if (label->isVisible() && !label->text().trimmed().isEmpty() && label->visibleRegion() == QRegion(label->rect()))
            labels.append(label);
    const auto shot = [&] { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    for (ui::Label* label : labels)
        label->setHidden(true);
    testsupport::processEvents();
    const QImage under = shot();
    for (ui::Label* label : labels)
        label->setHidden(false);
    testsupport::processEvents();
    const QImage drawn = shot();

    QList<Reading> readings;
    for (ui::Label* label : labels) {
        const QRect area = QRect(label->mapTo(&window, QPoint(0, 0)), label->size()).intersected(drawn.rect());
        double r = 0, g = 0, b = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = under.pixelColor(x, y);
                r += c.redF(), g += c.greenF(), b += c.blueF();
            }
        const double n = double(area.width()) * area.height();
        const QColor background = QColor::fromRgbF(float(r / n), float(g / n), float(b / n));
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, ui::contrastRatio(drawn.pixelColor(x, y), background));
        readings.append({label->text(), best});
    }
    return readings;
}

QList<ui::Label*> tableLabels(ui::TableView* table)
{
    return table ? table->findChildren<ui::Label*>() : QList<ui::Label*>();
}

// Every built-in picture with the registered colours, and the colour choices that went wrong:
// white as the first text colour on the dark blue picture and on a white custom background,
// and the default dark texts on a dark custom background.
TEST_F(LibraryThemeTest, EveryRowReadsOnEveryBuiltInTheme)
{
    LibraryNames names = *LibraryNames::load(*context);
    librarytest::makeDocument(*context, names, QStringLiteral("Report"), QStringLiteral("txt"), nullptr, "some text");
    librarytest::makeFolder(*context, QStringLiteral("Letters"));
    ASSERT_TRUE(context->save());
    const QList<Attachment*> documents = librarytest::allDocuments(*context);
    ASSERT_EQ(documents.size(), 1);

    struct Case {
        int theme;
        QVariantList text1, text2, background;
    };
    const QVariantList black{0.0, 0.0, 0.0}, grey{0.2, 0.2, 0.2}, white{1.0, 1.0, 1.0};
    QList<Case> cases;
    for (int theme = 0; theme <= 10; ++theme)
        cases.append({theme, black, grey, white});
    cases.append({1, white, grey, white});
    cases.append({5, white, grey, white});
    cases.append({5, black, grey, QVariantList{0.05, 0.05, 0.2}});

    auto& settings = foundation::UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        const std::string scope = "theme " + std::to_string(c.theme) + " text1 " + std::to_string(c.text1[0].toDouble())
            + " background " + std::to_string(c.background[2].toDouble());
        SCOPED_TRACE(scope);
        settings.setInteger(c.theme, SettingsKeys::CurrentThemeKey);
        settings.setObject(c.text1, SettingsKeys::CustomText1Color);
        settings.setObject(c.text2, SettingsKeys::CustomText2Color);
        settings.setObject(c.background, SettingsKeys::CustomBackgroundColor);

        const auto expectReadable = [&](const char* screen, const QList<ui::Label*>& labels) {
            const QList<Reading> readings = readLabels(*window, labels);
            EXPECT_FALSE(readings.isEmpty()) << screen;
            for (const Reading& reading : readings)
                EXPECT_GE(reading.contrast, ui::kLegibleContrast) << screen << ": \"" << reading.text.toStdString() << '"';
        };

        auto* actions = new OptionsViewController([this] { return context; });
        nav->pushViewController(actions, false);
        testsupport::processEvents();
        expectReadable("Actions", tableLabels(actions->tableView()));

        auto* document = new EditAttachmentViewController;
        document->setAttachment(documents.first());
        nav->pushViewController(document, false);
        testsupport::processEvents();
        expectReadable("document", tableLabels(document->tableView()) + QList<ui::Label*>{document->m_lbSize(),
                                                                                           document->m_lbCreatedDate()});

        auto* chooser = new SelectThemeViewController;
        nav->pushViewController(chooser, false);
        testsupport::processEvents();
        expectReadable("theme chooser", tableLabels(chooser->tableView()));

        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
        expectReadable("library list", tableLabels(libraryList->tableView()));
    }
}

// The colour a label is drawn in follows what lies under it; what it was given stays.
TEST(LegibleTextColourTest, ColoursThatReadStayAndOthersTurnTheLeastThatReads)
{
    using ui::Backdrop;
    const Backdrop white{Qt::white, Qt::white};
    const Backdrop navy{QColor(6, 11, 23), QColor(34, 51, 90)};
    const Backdrop blue{QColor(14, 44, 87), QColor(63, 124, 196)};
    const struct {
        QColor text;
        Backdrop backdrop;
        bool kept;
    } cases[] = {
        {Qt::black, white, true},
        {QColor(51, 51, 51), white, true},
        {Qt::white, navy, true},
        {Qt::black, navy, false},
        {QColor(51, 51, 51), navy, false},
        {Qt::white, white, false},
        {Qt::red, white, false}, // 4.0: a little darker
        {Qt::black, blue, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.name().toStdString());
        const QColor shown = ui::legibleTextColor(c.text, c.backdrop);
        if (c.kept) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        EXPECT_NE(shown, c.text);
        // On the blue picture even white stays a little short at its lightest end.
        const double needed = c.backdrop.lightest == blue.lightest ? 4.2 : ui::kLegibleContrast;
        EXPECT_GE(std::min(ui::contrastRatio(shown, c.backdrop.darkest), ui::contrastRatio(shown, c.backdrop.lightest)),
                  needed);
    }
    // The fainter of two texts stays the fainter: black and dark grey on navy turn white and light grey.
    const QColor first = ui::legibleTextColor(Qt::black, navy);
    const QColor second = ui::legibleTextColor(QColor(51, 51, 51), navy);
    EXPECT_EQ(first, QColor(Qt::white));
    EXPECT_LT(second.lightnessF(), first.lightnessF());
    EXPECT_GT(second.lightnessF(), 0.5);
    // Red keeps its hue.
    const QColor red = ui::legibleTextColor(Qt::red, white);
    EXPECT_EQ(red.hue(), 0);
    EXPECT_GT(red.red(), 200);
}

} // namespace
