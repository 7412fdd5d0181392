#pragma once
// A scroll view that keeps a content view smaller than itself in its middle.
#include "platform/ui/ScrollView.h"

#include <QPointer>

class CenteredUIScrollView : public ui::ScrollView {
    Q_OBJECT
public:
    explicit CenteredUIScrollView(const ui::Rect& frame = ui::Rect(), QWidget* parent = nullptr);

    // The subview kept centred; not owned.
    ui::View* tileContainerView() const { return m_tileContainerView; }
    void setTileContainerView(ui::View* view) { m_tileContainerView = view; }

    // Places the tile container: centred along each axis where it is narrower than the bounds.
    void centreTileContainer();

protected:
    void layoutSubviews() override;

private:
    QPointer<ui::View> m_tileContainerView;
};
