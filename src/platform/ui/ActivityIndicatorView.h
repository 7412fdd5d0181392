#pragma once
// The spinning wheel that says work is going on.
#include "platform/ui/View.h"

#include <memory>

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
    Q_OBJECT
public:
    // Sized for the style: 37 points square when large, else 20.
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White,
                                   QWidget* parent = nullptr);
    explicit ActivityIndicatorView(const Rect& frame, QWidget* parent = nullptr);
    ~ActivityIndicatorView() override;

    // A large indicator in the middle of `root`, staying there as it resizes, hidden until started.
    static ActivityIndicatorView* centredIn(View* root, ActivityIndicatorViewStyle style);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const;
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    // On by default: a stopped indicator is hidden, a started one shown.
    bool hidesWhenStopped() const;
    void setHidesWhenStopped(bool hides);

    Size sizeThatFits(const Size& size) const override;

protected:
    void drawRect(QPainter& painter, const Rect& rect) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
