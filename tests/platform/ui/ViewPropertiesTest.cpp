// A view is a widget too, and code holding it as a QWidget (Qt itself, a test, a container)
// sets and reads the same state as code holding it as a view: each property has one source.
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "support/Touch.h"

#include <QGraphicsOpacityEffect>
#include <gtest/gtest.h>

using namespace ui;

namespace {

class ViewPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is shown because a child counts as visible in Qt only when its ancestors are,
        // and some checks ask for isVisible.
        root = std::make_unique<View>(RectMake(0, 0, 320, 480));
        root->show();
        testsupport::processEvents();
    }

    std::unique_ptr<View> root;
};

// The two fonts differ in both size and weight, so a value left over from the other setter can't
// pass for the new one.
QFont bigFont() { return boldSystemFontOfSize(31); }
QFont smallFont() { return systemFontOfSize(9); }

template <class T>
T& as(View& view)
{
    // The cast is unchecked: a case may name only the type that its own make function builds.
    return static_cast<T&>(view);
}

TEST_F(ViewPropertiesTest, AViewAndItsWidgetAnswerTheSame)
{
    // Each case goes both ways over one view: set through QWidget and read as a view, then set as
    // a view and read through QWidget. The second setter starts from the state the first one left,
    // so it has to undo or replace it.
    struct Case {
        const char* property;
        std::function<View*()> make;
        // Set through QWidget's own call, asked of the view.
        std::function<void(QWidget&)> setAsWidget;
        std::function<bool(View&)> viewAgrees;
        // Set through the view, asked of the widget.
        std::function<void(View&)> setAsView;
        std::function<bool(const QWidget&)> widgetAgrees;
    };
    const auto plain = [] { return new View(RectMake(10, 10, 100, 100)); };
    // In the frame case the centre follows from the geometry: 5 + 70 / 2 = 40 and 6 + 80 / 2 = 46.
    // Going the other way, the x of 1.4 lands on Qt's whole pixel 1.
    const Case cases[] = {
        {"hidden", plain, [](QWidget& w) { w.hide(); }, [](View& v) { return v.isHidden(); },
         [](View& v) { v.setHidden(false); }, [](const QWidget& w) { return !w.isHidden() && w.isVisible(); }},
        {"user interaction", plain, [](QWidget& w) { w.setAttribute(Qt::WA_TransparentForMouseEvents); },
         [](View& v) { return !v.isUserInteractionEnabled(); }, [](View& v) { v.setUserInteractionEnabled(true); },
         [](const QWidget& w) { return !w.testAttribute(Qt::WA_TransparentForMouseEvents); }},
        {"alpha", plain,
         [](QWidget& w) {
             // The widget takes ownership of the effect. Setting alpha back to 1 must remove it
             // altogether, not leave one at full opacity.
             auto* effect = new QGraphicsOpacityEffect;
             effect->setOpacity(0.25);
             w.setGraphicsEffect(effect);
         },
         [](View& v) { return v.alpha() == 0.25; }, [](View& v) { v.setAlpha(1); },
         [](const QWidget& w) { return w.graphicsEffect() == nullptr; }},
        {"frame", plain, [](QWidget& w) { w.setGeometry(QRect(5, 6, 70, 80)); },
         [](View& v) { return v.frame() == RectMake(5, 6, 70, 80) && v.center() == Point(40, 46); },
         [](View& v) { v.setFrame(RectMake(1.4, 2, 30, 40)); },
         [](const QWidget& w) { return w.geometry() == QRect(1, 2, 30, 40); }},
        {"frame while hidden",
         [&] {
             // Qt holds back move events for a hidden widget until it is shown, so the frame must
             // be right without one having arrived. Centring a 100 by 100 view on (100, 100) puts
             // its corner at (50, 50).
             View* v = plain();
             v->setHidden(true);
             return v;
         },
         [](QWidget& w) { w.move(7, 9); }, [](View& v) { return v.frame() == RectMake(7, 9, 100, 100); },
         [](View& v) { v.setCenter(Point(100, 100)); }, [](const QWidget& w) { return w.pos() == QPoint(50, 50); }},
        {"enabled", [] { return new Button(ButtonType::RoundedRect); }, [](QWidget& w) { w.setEnabled(false); },
         [](View& v) { return !as<Control>(v).isEnabled() && !v.isUserInteractionEnabled(); },
         [](View& v) { as<Control>(v).setEnabled(true); },
         [](const QWidget& w) { return w.isEnabled() && !w.testAttribute(Qt::WA_TransparentForMouseEvents); }},
        {"font of a label", [] { return new Label(RectMake(0, 0, 300, 100)); },
         [](QWidget& w) { w.setFont(bigFont()); },
         [](View& v) {
             // The text gives the label something to measure, so the height shows that layout uses
             // the new font as well as reporting it.
             as<Label>(v).setText("Tall");
             return as<Label>(v).font() == bigFont() && v.sizeThatFits(Size(300, 100)).height() >= 31;
         },
         [](View& v) { as<Label>(v).setFont(smallFont()); }, [](const QWidget& w) { return w.font() == smallFont(); }},
        {"font of a text field", [] { return new TextField(RectMake(0, 0, 200, 31)); },
         [](QWidget& w) { w.setFont(bigFont()); }, [](View& v) { return as<TextField>(v).font() == bigFont(); },
         [](View& v) { as<TextField>(v).setFont(smallFont()); },
         [](const QWidget& w) { return w.font() == smallFont(); }},
        {"font of a text view", [] { return new TextView(RectMake(0, 0, 200, 100)); },
         [](QWidget& w) { w.setFont(bigFont()); }, [](View& v) { return as<TextView>(v).font() == bigFont(); },
         [](View& v) { as<TextView>(v).setFont(smallFont()); },
         [](const QWidget& w) { return w.font() == smallFont(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        View* view = c.make();
        root->addSubview(view);
        // Going through a QWidget reference picks Qt's own non-virtual setters, even where the
        // view class has one of the same name.
        QWidget& widget = *view;
        c.setAsWidget(widget);
        EXPECT_TRUE(c.viewAgrees(*view)) << "set as a widget, asked as a view";
        c.setAsView(*view);
        EXPECT_TRUE(c.widgetAgrees(widget)) << "set as a view, asked as a widget";
    }
}

TEST_F(ViewPropertiesTest, HiddenIsKeptAcrossMovesAndShownViewsShowAgain)
{
    auto* other = new View(RectMake(0, 0, 320, 480));
    root->addSubview(other);
    auto* hidden = new View(RectMake(0, 0, 10, 10));
    auto* shown = new View(RectMake(0, 0, 10, 10));
    root->addSubview(hidden);
    root->addSubview(shown);
    // Hidden through Qt's call, so the view has to remember a state that it was not told about
    // through setHidden.
    static_cast<QWidget*>(hidden)->hide();

    for (View* v : {hidden, shown})
        other->addSubview(v->removeFromSuperview().release());
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_FALSE(shown->isHidden());
    // Qt hides a widget when its parent changes, so a shown view becomes visible again only if
    // adding it shows it.
    EXPECT_TRUE(shown->isVisible());

    // A view made hidden while it had no superview stays so when it gets one.
    std::unique_ptr<View> loose = shown->removeFromSuperview();
    loose->setHidden(true);
    other->addSubview(loose.release());
    // The pointer still names the same view, now owned by its new superview.
    EXPECT_TRUE(shown->isHidden());
}

TEST_F(ViewPropertiesTest, AFrameSetAsAWidgetLaysTheSubviewsOut)
{
    auto* view = new View(RectMake(0, 0, 100, 100));
    auto* strip = new View(RectMake(10, 0, 80, 20));
    // With a flexible width, the strip takes up the whole growth of its superview: 100 to 200 adds
    // 100, so 80 becomes 180 while x stays at 10.
    strip->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    view->addSubview(strip);
    root->addSubview(view);

    // This is QWidget's resize, so the subviews must be laid out without any call to setFrame.
    view->resize(200, 100);
    EXPECT_EQ(view->frame(), RectMake(0, 0, 200, 100));
    EXPECT_EQ(strip->frame(), RectMake(10, 0, 180, 20));
    // The fractions of a frame set as a view stay while Qt's whole pixels agree with it.
    view->setFrame(RectMake(0.25, 0, 200.5, 100));
    // QWidget's geometry holds only integers, so the 0.25 and 200.5 must come from the view's own
    // record of the frame.
    EXPECT_EQ(view->frame(), RectMake(0.25, 0, 200.5, 100));
}

} // namespace
