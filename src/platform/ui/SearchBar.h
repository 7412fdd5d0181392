#pragma once
// The search field on a bar, with an optional prompt above it and an optional Cancel button
// beside it. Return in the field is the Search button.
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    // After each edit of the user's (typing, deleting, the clear button); not after setText.
    virtual void searchBarTextDidChange(SearchBar&, const QString& /*searchText*/) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
    Q_OBJECT
public:
    // 44 points high; 75 while a prompt shows.
    explicit SearchBar(const Rect& frame = Rect(), QWidget* parent = nullptr);
    ~SearchBar() override;

    // Not owned: the owner clears it with setDelegate(nullptr) before it goes.
    SearchBarDelegate* delegate() const;
    void setDelegate(SearchBarDelegate* delegate);

    QString text() const;
    void setText(const QString& text);
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    QString prompt() const;
    void setPrompt(const QString& prompt);
    bool showsCancelButton() const;
    void setShowsCancelButton(bool shows, bool animated = false);
    BarStyle barStyle() const;
    void setBarStyle(BarStyle style);
    QColor tintColor() const;
    void setTintColor(const QColor& colour);

    bool isEditing() const;
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

protected:
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
