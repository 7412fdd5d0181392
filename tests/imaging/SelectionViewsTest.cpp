#include "imaging/DragView.h"
#include "imaging/SelectRectView.h"
#include "imaging/SelectionModel.h"
#include "support/Touch.h"

#include <QImage>
#include <QString>
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using imaging::Corner;

namespace {

constexpr double kHandle = 40;

// What a handle told its delegate, in order.
struct Event {
    enum { Pressed, Released, Moved } kind;
    QPointF location;
    bool operator==(const Event&) const = default;
};

class Recorder : public DragViewControllerDelegate {
public:
    void changeImage(bool pressed, DragView&) override { events.push_back({pressed ? Event::Pressed : Event::Released, {}}); }
    void dragViewMoved(QPointF location, DragView&) override { events.push_back({Event::Moved, location}); }
    std::vector<Event> events;
};

// Drives the handles as the editor does: each move proposes the handle's centre plus how far
// the pointer is from where it went down on the handle; the model decides, and every handle
// goes where the model puts its corner.
class Editor : public DragViewControllerDelegate {
public:
    Editor(std::array<DragView*, 4> handles, imaging::SelectionModel& model)
        : handles(handles)
        , model(model)
    {
        for (DragView* h : handles)
            h->setDelegate(this);
        place();
    }
    void changeImage(bool pressed, DragView& handle) override
    {
        handle.setImage(graphics::Image());
        pictures.push_back(imaging::handlePictureName(cornerOf(handle), model.isRectangle(), pressed));
    }
    void dragViewMoved(QPointF location, DragView& handle) override
    {
        if (model.drag(cornerOf(handle), location - handle.startLocation()))
            place();
    }
    void place()
    {
        for (int i = 0; i < 4; ++i)
            handles[i]->setCenter(model.corner(Corner(i)));
    }
    Corner cornerOf(const DragView& handle) const
    {
        for (int i = 0; i < 4; ++i)
            if (handles[i] == &handle)
                return Corner(i);
        ADD_FAILURE() << "not a handle";
        return Corner::TopLeft;
    }
    std::array<DragView*, 4> handles;
    imaging::SelectionModel& model;
    std::vector<QString> pictures;
};

class SelectionViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        overlay = std::make_unique<ui::View>(ui::RectMake(0, 0, 320, 460));
        for (auto& h : handles) {
            h = new DragView(ui::RectMake(0, 0, kHandle, kHandle));
            overlay->addSubview(h);
        }
        overlay->show();
    }

    // A move as the window system sends it while the handle holds the pointer: to the pressed
    // handle, wherever the pointer is now.
    void moveTo(DragView* handle, QPointF inOverlay) { testsupport::move(handle, handle->mapFrom(overlay.get(), inOverlay.toPoint())); }

    std::unique_ptr<ui::View> overlay;
    std::array<DragView*, 4> handles{};
};

} // namespace

TEST_F(SelectionViews, AHandleReportsItsPressMovesAndReleaseInItsOwnCoordinates)
{
    Recorder recorder;
    DragView* handle = handles[0];
    handle->setFrame(ui::RectMake(100, 100, kHandle, kHandle));
    handle->setDelegate(&recorder);

    testsupport::press(overlay.get(), QPoint(110, 112));
    EXPECT_EQ(handle->startLocation(), QPointF(10, 12));
    // Pressed, it lies over its siblings.
    EXPECT_EQ(overlay->subviews().last(), handle);
    moveTo(handle, {115, 120});
    moveTo(handle, {300, 90});
    testsupport::release(handle, QPoint(200, -10));

    const std::vector<Event> expected{
        {Event::Pressed, {}}, {Event::Moved, {15, 20}}, {Event::Moved, {200, -10}}, {Event::Released, {}}};
    EXPECT_EQ(recorder.events, expected);
    // The handle never moves itself.
    EXPECT_EQ(handle->frame(), ui::RectMake(100, 100, kHandle, kHandle));
    handle->setDelegate(nullptr);
}

TEST_F(SelectionViews, TheFirstAcceptedMovePutsTheHandleUnderThePointerAfterRefusedOnes)
{
    imaging::SelectionModel model;
    model.setBounds(overlay->bounds());
    model.setCorners({50, 50}, {250, 50}, {50, 350}, {250, 350});
    Editor editor(handles, model);
    DragView* topLeft = handles[0];

    testsupport::press(overlay.get(), QPoint(50, 50));
    moveTo(topLeft, {300, 60});  // into the band: refused
    moveTo(topLeft, {-20, 400}); // outside: refused
    EXPECT_EQ(topLeft->center(), QPointF(50, 50));
    moveTo(topLeft, {100, 80});
    EXPECT_EQ(topLeft->center(), QPointF(100, 80));
    moveTo(topLeft, {110, 95});
    EXPECT_EQ(topLeft->center(), QPointF(110, 95));
    EXPECT_EQ(handles[2]->center(), QPointF(110, 350)); // bottom-left follows across
    EXPECT_EQ(handles[1]->center(), QPointF(250, 95));  // top-right follows down
    testsupport::release(topLeft, QPoint(20, 20));

    // Pressed while touched, though no move of this press was taken.
    testsupport::press(overlay.get(), QPoint(250, 350));
    moveTo(handles[3], {120, 110});
    testsupport::release(handles[3], QPoint(0, 0));
    const std::vector<QString> pictures{"cropLeftPressed", "cropLeft", "cropRightPressed", "cropRight"};
    EXPECT_EQ(editor.pictures, pictures);
    EXPECT_EQ(handles[3]->center(), QPointF(250, 350));
    for (DragView* h : handles)
        h->setDelegate(nullptr);
}

TEST(SelectionPictures, EachCornerHasItsPictureInRectangleModeAndOneTargetInTrapezoidMode)
{
    struct Case {
        Corner corner;
        const char* rectangle;
    };
    const Case cases[] = {{Corner::TopLeft, "cropLeft"},
                          {Corner::TopRight, "cropUpRight"},
                          {Corner::BottomLeft, "cropDownLeft"},
                          {Corner::BottomRight, "cropRight"}};
    for (const auto& c : cases) {
        EXPECT_EQ(imaging::handlePictureName(c.corner, true, false), QString(c.rectangle));
        EXPECT_EQ(imaging::handlePictureName(c.corner, true, true), QString(c.rectangle) + "Pressed");
        EXPECT_EQ(imaging::handlePictureName(c.corner, false, false), "CropTarget");
        EXPECT_EQ(imaging::handlePictureName(c.corner, false, true), "CropTargetPressed");
    }
    EXPECT_EQ(imaging::togglePictureName(true), "selTrapecia");
    EXPECT_EQ(imaging::togglePictureName(false), "selRectangle");
}

TEST_F(SelectionViews, TheOutlineDrawsRedAndWhiteThroughTheCornersAndLetsPressesThrough)
{
    Recorder recorder;
    DragView* handle = handles[3]; // the topmost of the four, all at the origin
    handle->setDelegate(&recorder);
    auto* outline = new SelectRectView(overlay->bounds());
    overlay->addSubview(outline);
    outline->setLoc00({20, 20});
    outline->setLoc10({120, 20});
    outline->setLoc01({20, 120});
    outline->setLoc11({120, 120});
    outline->setNeedsDisplay();

    const QImage image = outline->renderedImage();
    ASSERT_FALSE(image.isNull());
    const QColor red = QColor::fromRgbF(0.75f, 0.25f, 0.25f);
    const auto isRed = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - red.red()) <= 2 && std::abs(c.green() - red.green()) <= 2 && c.alpha() == 255;
    };
    const auto whiteNear = [&](int x, int y) {
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (image.pixelColor(x + dx, y + dy) == QColor(Qt::white))
                    return true;
        return false;
    };
    // The white path runs from one side of each red edge to the other, so the red shows on
    // the half of each edge where the white lies outside it; white lies along all of it.
    for (QPoint p : {QPoint(110, 20), QPoint(120, 110), QPoint(110, 120), QPoint(20, 110), QPoint(20, 20)})
        EXPECT_TRUE(isRed(p.x(), p.y())) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(30, 20), QPoint(110, 20), QPoint(120, 30), QPoint(120, 110), QPoint(30, 120),
                     QPoint(110, 120), QPoint(20, 30), QPoint(20, 110)})
        EXPECT_TRUE(whiteNear(p.x(), p.y())) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(70, 70), QPoint(5, 5), QPoint(300, 400), QPoint(70, 140)})
        EXPECT_EQ(image.pixelColor(p).alpha(), 0) << p.x() << "," << p.y();

    // Over the handle, a press reaches the handle, not the outline.
    testsupport::press(overlay.get(), QPoint(20, 20));
    testsupport::release(handle, QPoint(20, 20));
    EXPECT_EQ(recorder.events.size(), 2u);
    handle->setDelegate(nullptr);
}
