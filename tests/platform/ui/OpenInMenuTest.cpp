/*
 * Presents the "open in" menu of a DocumentInteractionController and checks what it lists, in what
 * order, and what a choice sets off. makeController() supplies a fixed list of applications and a
 * launcher that writes to the recorder, so the delegate's report and the launch land in one list
 * and their order shows. The last test plugs in the desktop's registry instead and starts a real
 * program. The delegate, the program's own identity, the list and the launcher are set before the
 * menu is presented. choose() then taps a button by its title and runs events.
 */
#include "platform/ui/DocumentInteractionController.h"

#include "platform/system/ApplicationRegistry.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"

#include "support/DesktopApplications.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using ui::DocumentInteractionController;
using ui::OpenInApplication;

namespace {

// Before anything in the process asks the desktop's registry, which reads its folders once.
const bool kApplicationsRegistered = (testsupport::desktopApplications(), true);

// The identifier has no ".desktop" ending, while the lists of applications carry one for the same
// program. The menu must see the two as one, or Tessadrive would appear twice.
const OpenInApplication kSelf{QStringLiteral("org.tessadrive.Tessadrive"), QStringLiteral("Tessadrive")};

// Shares its `events` list with the launcher in makeController(), so a test can tell whether the
// report came before the launch.
class Recorder : public ui::DocumentInteractionControllerDelegate {
public:
    QStringList events;
    void documentInteractionControllerWillBeginSendingToApplication(DocumentInteractionController&,
                                                                    const QString& id) override
    {
        events << QStringLiteral("sending to ") + id;
    }
};

// Includes Cancel, which is a button like the others, so expected lists and counts have to allow
// for it.
QStringList menuTitles(ui::ActionSheet* menu)
{
    QStringList titles;
    for (int i = 0; i < menu->numberOfButtons(); ++i)
        titles << menu->buttonTitleAtIndex(i);
    return titles;
}

// Fails the test if no button bears the title, but does not stop it, so the checks after the call
// still run.
void choose(ui::ActionSheet* menu, const QString& title)
{
    // isAlertButton() has to come first, as the static_cast is valid for alert buttons alone. The
    // loop is left right after the tap, since the tap may close the menu whose subviews are being
    // walked.
    for (ui::View* v : menu->subviews())
        if (ui::isAlertButton(v) && static_cast<ui::AlertButton*>(v)->title() == title) {
            testsupport::tap(v);
            testsupport::processEvents();
            return;
        }
    ADD_FAILURE() << "no button " << title.toStdString();
}

class OpenInMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        window.resize(320, 480);
        window.show();
        QApplication::setActiveWindow(&window);
        // The document must really exist: a controller whose file is missing presents no menu.
        document = writeFile(QStringLiteral("notes.txt"));
    }
    void TearDown() override { ui::View::setAnimationsInstant(false); }

    QUrl writeFile(const QString& name) const
    {
        const QString path = QDir(testsupport::currentHome()).filePath(name);
        // The file is closed when this local goes out of scope, so the text is on disk before the
        // caller uses the URL.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain words\n");
        return QUrl::fromLocalFile(path);
    }

    // A controller with fixed choices whose launches are written into `launches`.
    std::unique_ptr<DocumentInteractionController> makeController()
    {
        auto controller = DocumentInteractionController::interactionControllerWithURL(document);
        controller->setDelegate(&recorder);
        controller->setThisApplication(kSelf);
        // Both lambdas keep `this`. The tests hold the controller in a local variable, which is
        // destroyed before the fixture. `asked` notes the URL of each query, so a test can see how
        // often and for what the list was requested.
        controller->setApplicationsForURL([this](const QUrl& url) {
            asked << url;
            // This program stands in the middle on purpose for the order check: it has to be moved
            // to the front, not merely left there.
            return QList<OpenInApplication>{{QStringLiteral("editor.desktop"), QStringLiteral("Editor")},
                                            {QStringLiteral("org.tessadrive.Tessadrive.desktop"), QStringLiteral("Tessadrive")},
                                            {QStringLiteral("viewer.desktop"), QStringLiteral("Viewer")}};
        });
        controller->setLauncher([this](const QString& id, const QUrl& url) {
            recorder.events << QStringLiteral("launch %1 with %2").arg(id, url.fileName());
        });
        return controller;
    }

    QWidget window;
    QUrl document;
    // The controller is given this object's address, so it lives in the fixture and outlasts the
    // controllers made by the tests.
    Recorder recorder;
    QList<QUrl> asked;
};

TEST_F(OpenInMenuTest, ThisProgramComesFirstAndOnlyOnce)
{
    auto controller = makeController();
    ASSERT_TRUE(controller->presentOpenInMenuFromBarButtonItem(nullptr, true));
    ui::ActionSheet* menu = controller->openInMenu();
    ASSERT_NE(menu, nullptr);
    // From Editor, Tessadrive, Viewer the menu makes Tessadrive, Editor, Viewer, then adds Cancel
    // at the end.
    EXPECT_EQ(menuTitles(menu), (QStringList{"Tessadrive", "Editor", "Viewer", "Cancel"}));
    EXPECT_EQ(asked, QList<QUrl>{document});

    choose(menu, QStringLiteral("Cancel"));
    // Cancel is no choice of an application, so neither a report nor a launch may follow.
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST_F(OpenInMenuTest, ChoosingAnotherApplicationReportsItThenStartsIt)
{
    auto controller = makeController();
    ASSERT_TRUE(controller->presentOpenInMenuFromBarButtonItem(nullptr, true));
    choose(controller->openInMenu(), QStringLiteral("Viewer"));
    // The delegate hears of the choice first, with the identifier exactly as listed, ending
    // included.
    EXPECT_EQ(recorder.events, (QStringList{"sending to viewer.desktop", "launch viewer.desktop with notes.txt"}));
}

TEST_F(OpenInMenuTest, ChoosingThisProgramReportsItsIdentifierAndStartsNothing)
{
    auto controller = makeController();
    ASSERT_TRUE(controller->presentOpenInMenuFromBarButtonItem(nullptr, true));
    choose(controller->openInMenu(), QStringLiteral("Tessadrive"));
    // The identifier is the one from setThisApplication(), not the listed one with ".desktop", and
    // no launch entry follows because the program is already running.
    EXPECT_EQ(recorder.events, QStringList{"sending to org.tessadrive.Tessadrive"});
}

TEST_F(OpenInMenuTest, AReusedControllerOffersAndSendsItsNewDocument)
{
    auto controller = makeController();
    ASSERT_TRUE(controller->presentOpenInMenuFromBarButtonItem(nullptr, true));
    // The first menu is closed before the controller is used again.
    choose(controller->openInMenu(), QStringLiteral("Cancel"));

    const QUrl other = writeFile(QStringLiteral("other.txt"));
    controller->setURL(other);
    ASSERT_TRUE(controller->presentOpenInMenuFromBarButtonItem(nullptr, true));
    // The list is asked for anew for the second document; one kept from the first menu would leave
    // a single entry here.
    EXPECT_EQ(asked, (QList<QUrl>{document, other}));
    choose(controller->openInMenu(), QStringLiteral("Editor"));
    EXPECT_EQ(recorder.events, (QStringList{"sending to editor.desktop", "launch editor.desktop with other.txt"}));
}

TEST_F(OpenInMenuTest, NoMenuForADocumentThatIsNotThere)
{
    auto controller = makeController();
    // Three ways to have no document: a path with no file, a folder, and a URL that is not a local
    // file. Each must return false and leave no menu behind.
    for (const QUrl& url : {QUrl::fromLocalFile(QDir(testsupport::currentHome()).filePath(QStringLiteral("gone.txt"))),
                            QUrl::fromLocalFile(testsupport::currentHome()), QUrl(QStringLiteral("http://example.com/a.txt"))}) {
        SCOPED_TRACE(url.toString().toStdString());
        controller->setURL(url);
        EXPECT_FALSE(controller->presentOpenInMenuFromBarButtonItem(nullptr, true));
        EXPECT_EQ(controller->openInMenu(), nullptr);
    }
}

// The program's own wiring: the desktop's registry lists the choices and starts the one picked.
TEST_F(OpenInMenuTest, TheDesktopsApplicationsForTheTypeFollowThisProgram)
{
    const testsupport::DesktopApplications& apps = testsupport::desktopApplications();
    // A record left by an earlier run would satisfy the wait below before the program had been
    // started.
    QFile::remove(apps.openedRecord);
    auto controller = DocumentInteractionController::interactionControllerWithURL(document);
    controller->setDelegate(&recorder);
    controller->setThisApplication(kSelf);
    controller->setApplicationsForURL([](const QUrl& url) {
        QList<OpenInApplication> out;
        // The registry's identifiers go into the menu unchanged, because the launcher below hands
        // the chosen one back to the registry.
        for (const sys::ApplicationInfo& app : sys::ApplicationRegistry::applicationsForFile(url.toLocalFile()))
            out << OpenInApplication{app.id, app.name};
        return out;
    });
    controller->setLauncher([](const QString& id, const QUrl& url) {
        EXPECT_TRUE(sys::ApplicationRegistry::launch(id, url.toLocalFile()).has_value());
    });

    ASSERT_TRUE(controller->presentOpenInMenuFromBarButtonItem(nullptr, true));
    const QStringList titles = menuTitles(controller->openInMenu());
    // The least that can be there is this program, one other application and Cancel.
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.first(), QStringLiteral("Tessadrive"));
    EXPECT_EQ(titles.count(QStringLiteral("Tessadrive")), 1);
    EXPECT_TRUE(titles.contains(QStringLiteral("Test Opener")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Test Hidden")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Test Viewer")));

    choose(controller->openInMenu(), QStringLiteral("Test Opener"));
    EXPECT_EQ(recorder.events, QStringList{"sending to tessadrive-test-opener.desktop"});
    QFile opened(apps.openedRecord);
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened.exists(); }));
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(opened.readAll()), document.toLocalFile());
}

} // namespace
