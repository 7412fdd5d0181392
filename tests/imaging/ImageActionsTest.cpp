// The image editor's action list: which rows each mode, selection and source give and in what
// order, the OCR rows from the accounts with the two alerts that stand for them, what a row
// shows under its name, and who leaves the stack after a tap.
#include "imaging/ImageActionsTableViewController.h"

#include "core/CDeviceSupport.h"
#include "core/Entities.h"
#include "core/ImageResources.h"
#include "platform/store/PersistentStore.h"
#include "platform/system/Reachability.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "support/EventLoop.h"
#include "support/StatementCount.h"
#include "support/StoreFixtures.h"

#include <QObject>
#include <gtest/gtest.h>

using imaging::ImageAction;

namespace {

// Notes each call together with the screen on top of the stack at that moment. This lets a test
// tell a list that calls its delegate first and leaves afterwards from one that leaves first.
// Without a nav the top is noted as null.
struct Heard : ImageActionsDelegate {
    struct Call {
        ImageAction code;
        Accounts* account;
        // What the stack showed when the call came.
        ui::ViewController* top;
    };
    ui::NavigationController* nav = nullptr;
    QList<Call> calls;
    void actionSelected(ImageAction code, Accounts* account) override
    {
        calls.append({code, account, nav ? nav->topViewController() : nullptr});
    }
};

// An editor that may go while its list is shown; what it hears is kept outside it.
struct HeardObject : QObject, ImageActionsDelegate {
    // The log is kept by reference and must outlive this object: the test deletes the editor and
    // then reads the log to see that nothing was added.
    explicit HeardObject(QList<ImageAction>& log)
        : log(log)
    {
    }
    QList<ImageAction>& log;
    void actionSelected(ImageAction code, Accounts*) override { log.append(code); }
};

QStringList names(const QList<ImageActionRow>& rows)
{
    QStringList out;
    for (const ImageActionRow& row : rows)
        out << row.name;
    return out;
}

// Gives the index of the first row with the action, or -1 when there is none, which is how the
// tests check that a row is missing. With two OCR rows for two accounts it finds the upper one.
int rowOf(const QList<ImageActionRow>& rows, ImageAction action)
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].action == action)
            return i;
    return -1;
}

class ImageActionsTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        // The connection is forced to reachable, so that the OCR rows and alerts do not depend on
        // the machine that runs the tests.
        sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);
        // Has to follow the base SetUp: nav belongs to the base class, and only its pointer is
        // copied here.
        heard.nav = nav;
    }
    void TearDown() override
    {
        // Alerts a test left open are closed while the stack is still there, so that they cannot
        // be mistaken for alerts of a later test.
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        // Takes back the forced status, which is held outside this fixture and would otherwise
        // reach other tests.
        sys::setInternetConnectionStatusForTesting(std::nullopt);
        ScreenStackTest::TearDown();
    }

    // A list opened with this saved document counts as showing a library picture; a null
    // attachment stands for a picture from elsewhere.
    Attachment* document()
    {
        LibraryNames libraryNames;
        Attachment* a = librarytest::makeDocument(*context, libraryNames, "scan", "jpg");
        EXPECT_TRUE(context->save());
        return a;
    }
    // The orderedBy value, not the order of these calls, decides an account's place among the OCR
    // rows. The account is saved before a test opens the list that looks for it.
    Accounts* account(const QString& service, const QString& alias, const QString& login, qint64 orderedBy)
    {
        auto* a = context->insertNewObject<Accounts>();
        a->setServiceName(service);
        a->setAlias(alias);
        a->setLogin(login);
        a->setOrderedBy(orderedBy);
        EXPECT_TRUE(context->save());
        return a;
    }
    // The list as the editor opens it, shown on top of the stack.
    ImageActionsTableViewController* open(bool ocr, bool rectangle, Attachment* attachment,
                                          ImageActionsDelegate* delegate = nullptr)
    {
        // Mode, selection and source are set before the push, so that they are in place when the
        // list is first shown. A null delegate argument means heard, so a test that wants a list
        // with no delegate has to clear it after opening.
        auto* actions = new ImageActionsTableViewController;
        actions->setDelegate(delegate ? delegate : &heard);
        actions->setAttachment(attachment);
        actions->setIsOCRActions(ocr);
        actions->setIsRectangle(rectangle);
        nav->pushViewController(actions, false);
        testsupport::processEvents();
        return actions;
    }
    // Calls the table's selection method directly instead of sending a touch, then runs the events
    // so that a list that leaves has gone before the checks. A failed ASSERT returns from this
    // helper only, and the calling test goes on.
    void tap(ImageActionsTableViewController* actions, ImageAction action)
    {
        const int row = rowOf(actions->actionsArray(), action);
        ASSERT_GE(row, 0);
        actions->tableViewDidSelectRowAtIndexPath(*actions->tableView(), {0, row});
        testsupport::processEvents();
    }

    Heard heard;
};

} // namespace

TEST_F(ImageActionsTest, ALibraryDocumentWithARectangleListsEveryActionInTheEditorsOrder)
{
    ImageActionsTableViewController* actions = open(false, true, document());
    EXPECT_EQ(names(actions->actionsArray()),
              QStringList({"Save", "Save As", "Crop and Save", "Crop and Save As", "GreyScale", "Enhance(GreyScale)",
                           "Rotate Left", "Rotate Right", "Flip Horizontal", "Flip Vertical", "Add Noise",
                           "Reduce Noise", "Normalize", "Emboss", "Negate", "Sketch", "Equalize", "Motion Blur",
                           "Detect Edges", "Oil Paint", "Spread", "Monochrome", "Adaptive Threshold",
                           "Enhance(Color)", "Auto Gamma", "Auto Level", "Resize"}));
    // The codes stand in row order, not in numeric order: Save As (4) comes before Crop and Save
    // (3), and Enhance(Color) (8) stands between Adaptive Threshold (25) and Auto Gamma (27).
    // Sorting the rows by code would therefore break the list.
    const QList<int> codes{2, 4, 3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 8, 27, 28, 29};
    QList<int> shown;
    for (const ImageActionRow& row : actions->actionsArray()) {
        shown << int(row.action);
        EXPECT_FALSE(row.account.isSet());
    }
    EXPECT_EQ(shown, codes);
    EXPECT_EQ(actions->actionsArray().last().image, "ResizeIcon.png");
    EXPECT_EQ(actions->tableView()->numberOfRowsInSection(0), 27);
    EXPECT_EQ(actions->lbTitle()->text(), "Actions");
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty()) << "only OCR mode tests the network";
}

TEST_F(ImageActionsTest, TheRowsFollowModeSelectionAndSource)
{
    // The counts follow from the first case of each mode. Without a rectangle the two crop rows go
    // and Distort comes: 27 - 2 + 1 = 26. Without a library document Save and Crop and Save go:
    // 25. Without both, three rows go and Distort comes: 25 again. In OCR mode the same steps lead
    // from 11 to 10, 9 and 9.
    const struct {
        bool ocr, rectangle, library;
        int count;
        const char* first;
    } cases[] = {
        {false, true, true, 27, "Save"},       {false, false, true, 26, "Save"},
        {false, true, false, 25, "Save As"},   {false, false, false, 25, "Save As"},
        {true, true, true, 11, "Save"},        {true, false, true, 10, "Save"},
        {true, true, false, 9, "Save As"},     {true, false, false, 9, "Save As"},
    };
    Attachment* attachment = document();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ocr " << c.ocr << " rectangle " << c.rectangle << " library " << c.library);
        const QList<ImageActionRow> rows = open(c.ocr, c.rectangle, c.library ? attachment : nullptr)->actionsArray();
        EXPECT_EQ(rows.size(), c.count);
        EXPECT_EQ(rows.value(0).name, c.first);
        EXPECT_EQ(rows.last().action, ImageAction::Resize);
        EXPECT_EQ(rowOf(rows, ImageAction::Save) >= 0, c.library);
        EXPECT_EQ(rowOf(rows, ImageAction::CropAndSave) >= 0, c.library && c.rectangle);
        EXPECT_EQ(rowOf(rows, ImageAction::CropAndSaveAs) >= 0, c.rectangle);
        EXPECT_EQ(rowOf(rows, ImageAction::AddNoise) >= 0, !c.ocr);
        // Distort is offered only when the selection is not a rectangle, and then stands directly
        // below Flip Vertical in both modes.
        if (c.rectangle)
            EXPECT_EQ(rowOf(rows, ImageAction::Distort), -1);
        else
            EXPECT_EQ(rowOf(rows, ImageAction::Distort), rowOf(rows, ImageAction::FlipVertical) + 1);
        // No account is stored in this test, so the OCR cases raise an alert. It is closed and the
        // list popped before the next case, which would otherwise open on top of both.
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(ImageActionsTest, OCRRowsComeFirstOnePerGoogleDocsAccountByTheUsersOrder)
{
    // The accounts are created out of order on purpose. Sorted by orderedBy they are Picasa (0),
    // solo (1), the lower-case service name (2) and Work (3). Picasa and the lower-case name are
    // left out, as the service name has to match exactly, which leaves solo and then Work.
    Accounts* later = account("Google Docs", "Work", "me", 3);
    account("Picasa", "", "pics", 0);
    account("google docs", "", "case", 2);
    Accounts* first = account("Google Docs", "", "solo", 1);

    ImageActionsTableViewController* actions = open(true, true, document());
    const QList<ImageActionRow>& rows = actions->actionsArray();
    // The 11 rows of OCR mode with a rectangle and a library document, plus one for each of the
    // two matching accounts.
    ASSERT_EQ(rows.size(), 13);
    EXPECT_EQ(names(rows).mid(0, 7), QStringList({"Crop and OCR", "Crop and OCR", "Save", "Save As", "Crop and Save",
                                                  "Crop and Save As", "GreyScale"}));
    EXPECT_EQ(rows[0].account.get(), first);
    EXPECT_EQ(rows[1].account.get(), later);
    EXPECT_EQ(rows[0].image, "uploadOCR");
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());

    // Under its name an OCR row shows its account; every other row nothing, reused cell or not.
    const QStringList details{"solo", "Work:me", "", ""};
    // An account without an alias shows its login alone, as "solo" does; with one it shows alias
    // and login joined by a colon, as in "Work:me".
    for (int row = 0; row < details.size(); ++row) {
        ui::TableViewCell* cell = actions->tableViewCellForRowAtIndexPath(*actions->tableView(), {0, row});
        EXPECT_EQ(cell->detailTextLabel()->text(), details[row]) << row;
        EXPECT_EQ(cell->textLabel()->text(), rows[row].name);
    }
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    // Two account rows on top of the 9 that remain without a rectangle and without a library
    // document. The OCR rows now say Distort instead of Crop.
    const QList<ImageActionRow> trapezoid = open(true, false, nullptr)->actionsArray();
    EXPECT_EQ(trapezoid.size(), 11);
    EXPECT_EQ(names(trapezoid).mid(0, 3), QStringList({"Distort and OCR", "Distort and OCR", "Save As"}));
}

TEST_F(ImageActionsTest, WithoutNetworkOrGoogleAccountAnAlertSaysSoAndTheOtherRowsStay)
{
    // A matching account exists during the first half, so only the missing network can explain why
    // no OCR row appears.
    Accounts* google = account("Google Docs", "", "me", 0);
    Attachment* attachment = document();
    sqlite3* connection = context->persistentStore().connection();
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::NotReachable);
    ImageActionsTableViewController* actions = nullptr;
    // Counts the SQL statements run while the list opens. The account and the document are saved
    // before this, so that their own statements are not counted; zero means the network is tested
    // before the store is queried.
    EXPECT_EQ(testsupport::countStatements(connection, [&] { actions = open(true, true, attachment); }), 0)
        << "the accounts are not asked for";
    EXPECT_EQ(actions->actionsArray().size(), 11);
    EXPECT_EQ(rowOf(actions->actionsArray(), ImageAction::CropAndOCR), -1);
    const QList<ui::AlertView*> shown = librarytest::alertsOnScreen();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->title(), "Network Connection Error");
    EXPECT_EQ(shown[0]->message(), "You require an internet connection and configure Google Account to use OCR feature.");
    shown[0]->dismissWithClickedButtonIndex(0, false);
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    // Online, but the only accounts are of other services.
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);
    // The deletion has to be saved before the list opens again, so that the Picasa account is the
    // only one left to find.
    context->deleteObject(google);
    ASSERT_TRUE(context->save());
    account("Picasa", "", "pics", 0);
    // More than zero statements shows that the accounts were looked up this time, so the alert
    // below comes from the search and not from the network test.
    EXPECT_GT(testsupport::countStatements(connection, [&] { actions = open(true, false, nullptr); }), 0);
    EXPECT_EQ(actions->actionsArray().size(), 9);
    EXPECT_EQ(rowOf(actions->actionsArray(), ImageAction::CropAndOCR), -1);
    EXPECT_EQ(librarytest::alertTitles(), QStringList{"Google Account Not Configured"});
    EXPECT_EQ(librarytest::alertsOnScreen().value(0)->message(),
              "You require an internet connection and configure Google Account to use OCR feature.");
}

TEST_F(ImageActionsTest, AfterATapTheListLeavesUnlessTheEditorNavigatesFromIt)
{
    Accounts* google = account("Google Docs", "", "me", 0);
    Attachment* attachment = document();

    ImageActionsTableViewController* actions = open(false, true, attachment);
    tap(actions, ImageAction::RotateLeft);
    ASSERT_EQ(heard.calls.size(), 1);
    EXPECT_EQ(heard.calls[0].code, ImageAction::RotateLeft);
    EXPECT_EQ(heard.calls[0].account, nullptr);
    EXPECT_EQ(heard.calls[0].top, actions) << "the editor hears before the list goes";
    EXPECT_EQ(nav->topViewController(), list);

    // These four actions leave the list on the stack, so that the editor can push its next screen
    // from it. RotateLeft above is the opposite case, where the list pops itself.
    for (ImageAction stays : {ImageAction::CropAndOCR, ImageAction::SaveAs, ImageAction::CropAndSaveAs, ImageAction::Resize}) {
        heard.calls.clear();
        // Only the OCR list has a CropAndOCR row, so the mode follows the action being tapped.
        actions = open(stays == ImageAction::CropAndOCR, true, attachment);
        tap(actions, stays);
        ASSERT_EQ(heard.calls.size(), 1);
        EXPECT_EQ(heard.calls[0].code, stays);
        EXPECT_EQ(heard.calls[0].account, stays == ImageAction::CropAndOCR ? google : nullptr);
        EXPECT_EQ(nav->topViewController(), actions) << int(stays);
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }

    // A delegate that has gone is not called; the list still leaves by the same rule.
    QList<ImageAction> log;
    // Deleted by hand between opening and tapping. The list has to notice that its delegate has
    // gone, and must still leave after Flip Vertical.
    auto* editor = new HeardObject(log);
    actions = open(false, true, attachment, editor);
    delete editor;
    tap(actions, ImageAction::FlipVertical);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(nav->topViewController(), list);
    heard.calls.clear();
    actions = open(false, true, attachment);
    // With no delegate at all, Save As still keeps the list on the stack: the rule depends on the
    // action, not on whether anyone heard it.
    actions->setDelegate(nullptr);
    tap(actions, ImageAction::SaveAs);
    EXPECT_EQ(nav->topViewController(), actions);
    EXPECT_TRUE(heard.calls.isEmpty());
}

TEST(ImageEditorPictures, EveryNamedPictureIsFoundInBothLayouts)
{
    QStringList named;
    // The two lists differ in one argument, the selection, so joined they hold the pictures of the
    // crop rows as well as that of Distort.
    for (const ImageActionRow& row : fixedImageActionRows(false, true, true) + fixedImageActionRows(false, false, true))
        named << row.image;
    named << "uploadOCR" << "CropTarget" << "CropTargetPressed" << "selTrapecia" << "selRectangle";
    for (const char* corner : {"cropLeft", "cropUpRight", "cropDownLeft", "cropRight"})
        named << corner << QString(corner) + "Pressed";
    for (UserInterfaceIdiom idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        setUserInterfaceIdiom(idiom);
        for (const QString& name : std::as_const(named))
            EXPECT_FALSE(Operations::iphoneIpadImageNamed(name).isNull()) << name.toStdString() << " " << int(idiom);
    }
    // The idiom is a global setting, so it is put back for the tests that run after this one.
    setUserInterfaceIdiom(UserInterfaceIdiom::Unspecified);
}
