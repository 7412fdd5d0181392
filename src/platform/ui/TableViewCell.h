#pragma once
// One row of a table: a content view with the standard labels and image, an accessory at the
// right, and the editing controls the table shows around the content while it edits.
#include "platform/ui/View.h"

#include <QString>
#include <functional>
#include <memory>

namespace ui {

class ImageView;
class Label;
class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };

enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };

enum class TableViewCellSelectionStyle { None, Blue, Gray };

enum class TableViewCellEditingStyle { None, Delete, Insert };

enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };

class TableViewCell : public View {
    Q_OBJECT
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           const QString& reuseIdentifier = QString());
    ~TableViewCell() override;

    TableViewCellStyle style() const;
    QString reuseIdentifier() const;

    // Custom cells add their subviews here; it moves aside for the editing controls.
    View* contentView() const;
    // Made on first use, inside the content view. The Default style has no detail label.
    Label* textLabel();
    Label* detailTextLabel();
    ImageView* imageView();

    TableViewCellAccessoryType accessoryType() const;
    void setAccessoryType(TableViewCellAccessoryType type);
    // Takes the view over; a view it replaces is deleted. Shown instead of the accessory type.
    View* accessoryView() const;
    void setAccessoryView(View* view);
    TableViewCellAccessoryType editingAccessoryType() const;
    void setEditingAccessoryType(TableViewCellAccessoryType type);
    View* editingAccessoryView() const;
    void setEditingAccessoryView(View* view);

    TableViewCellSelectionStyle selectionStyle() const;
    void setSelectionStyle(TableViewCellSelectionStyle style);
    bool isSelected() const;
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const;
    virtual void setHighlighted(bool highlighted, bool animated = false);

    bool isEditing() const;
    virtual void setEditing(bool editing, bool animated = false);
    // The control the table shows at the left while it edits this row.
    TableViewCellEditingStyle editingStyle() const;
    // The reorder control shows while editing, for rows the data source lets move, unless the
    // cell turns it off.
    bool showsReorderControl() const;
    void setShowsReorderControl(bool shows);
    bool shouldIndentWhileEditing() const;
    void setShouldIndentWhileEditing(bool indents);
    bool showingDeleteConfirmation() const;

    int indentationLevel() const;
    void setIndentationLevel(int level);
    double indentationWidth() const;
    void setIndentationWidth(double width);

    // Optional views behind the content; taken over, a replaced one is deleted.
    View* backgroundView() const;
    void setBackgroundView(View* view);
    View* selectedBackgroundView() const;
    void setSelectedBackgroundView(View* view);

    // What the row is filled with where nothing covers it and it is not selected: its
    // background colour, white when it has none; transparent lets what lies under it show.
    // None when a background view draws it.
    QColor drawnBackgroundColor() const;

    // Called when the table hands the cell out again from its reuse queue.
    virtual void prepareForReuse();

protected:
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const Rect& rect) override;

private:
    friend class TableView;
    friend class TableViewPrivate;

    // What the table tells the cell about its row and how the table draws.
    enum class GroupPosition { Plain, Single, Top, Middle, Bottom };
    void setEditingStyle(TableViewCellEditingStyle style, bool indents);
    void setReorderAllowed(bool allowed);
    void setDeleteConfirmation(bool showing, const QString& title);
    void setGroupPosition(GroupPosition position);
    void setSeparator(TableViewCellSeparatorStyle style, const QColor& colour);
    // Where the table looks for taps on the cell's controls, in the cell's coordinates; empty
    // when the control is not shown.
    Rect editControlRect() const;
    Rect reorderControlRect() const;
    Rect accessoryButtonRect() const;
    Rect deleteConfirmationRect() const;
    void applySelectionLook();

    struct Private;
    std::unique_ptr<Private> d;
};

// The cells "loaded from an interface file": a builder per file name makes the cell and wires
// its buttons to the owner that loads it.
class CellNibRegistry {
public:
    using Builder = std::function<TableViewCell*(QObject* owner)>;

    static void registerCellBuilder(const QString& name, Builder builder);
    static bool hasCellBuilder(const QString& name);
    // A new cell for the caller to hand to a table, or nullptr when no builder has the name.
    static TableViewCell* loadCell(const QString& name, QObject* owner = nullptr);
};

} // namespace ui
