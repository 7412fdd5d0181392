#pragma once
// An item of a navigation bar or a toolbar: a title, an image, a system item or a view of
// its own, with the action a tap runs. Items are shared: a screen may hand one item to
// several bars, so they travel as shared pointers.
#include "platform/graphics/Image.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace ui {

class View;

enum class BarButtonSystemItem {
    Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Organize,
    Bookmarks, Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind, FastForward, Undo, Redo,
};

// A bar's picture from a square drawing of two pixels a point, shrunk once to the screen's
// pixels so that the bar draws it at 22 points without resampling.
graphics::Image barItemImage(const QImage& drawn);

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

class BarButtonItem : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    // `owner` is the platform's target: the action is not run once it is gone.
    static std::shared_ptr<BarButtonItem> withTitle(const QString& title, BarButtonItemStyle style, QObject* owner,
                                                    Action action);
    static std::shared_ptr<BarButtonItem> withImage(const graphics::Image& image, BarButtonItemStyle style,
                                                    QObject* owner, Action action);
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, QObject* owner, Action action);
    // The item shows `view` (taking it over) and runs no action of its own.
    static std::shared_ptr<BarButtonItem> withCustomView(View* view);

    ~BarButtonItem() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    graphics::Image image() const { return m_image; }
    void setImage(const graphics::Image& image);
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style);
    std::optional<BarButtonSystemItem> systemItem() const { return m_systemItem; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    double width() const { return m_width; }  // fixed spaces; 0 lets the item size itself
    void setWidth(double width);
    View* customView() const;
    void setAction(QObject* owner, Action action);

    bool isFlexibleSpace() const { return m_systemItem == BarButtonSystemItem::FlexibleSpace; }
    bool isFixedSpace() const { return m_systemItem == BarButtonSystemItem::FixedSpace; }
    // The text a system item shows ("Done", "Edit" ...), or its symbol for the pictured ones.
    QString displayTitle() const;

    // What a tap on the item does.
    void trigger();

signals:
    void changed();

private:
    BarButtonItem() = default;
    QString m_title;
    graphics::Image m_image;
    BarButtonItemStyle m_style = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> m_systemItem;
    bool m_enabled = true;
    int m_tag = 0;
    double m_width = 0;
    QPointer<View> m_customView;
    QPointer<QObject> m_owner;
    bool m_hasOwner = false;
    Action m_action;
};

using BarButtonItemRef = std::shared_ptr<BarButtonItem>;

} // namespace ui
