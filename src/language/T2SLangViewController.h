#pragma once
// The choice of the language the text is spoken in: one wheel with the recent speech languages
// above every language the speech service can speak. Done stores the choice in SpeechLang and
// shifts the earlier ones into SpeechLang1 and SpeechLang2; Back stores nothing. Pushed on the
// phone; on a tablet it lives in a popover and tells its delegate after a choice.
#include "language/SelectLangController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class T2SLangViewDelegate {
public:
    virtual ~T2SLangViewDelegate() = default;
    // A choice was made in the popover: show the new language's flag now.
    virtual void updateLanguageIcon() {}
};

// The three speech language settings: the current one and the two chosen before it.
struct SpeechLanguages {
    QString current;
    QString previous;
    QString beforePrevious;
    bool operator==(const SpeechLanguages&) const = default;
};

// The settings after choosing `code`: a new code becomes current and pushes the older two down
// (the oldest is lost); choosing the current code changes nothing.
SpeechLanguages speechLanguagesAfterChoice(const SpeechLanguages& old, const QString& code);

class T2SLangViewController : public ui::ViewController, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
    Q_OBJECT
public:
    T2SLangViewController();
    ~T2SLangViewController() override;

    // Must outlive the screen, or be cleared first; told only when the screen is in a popover.
    T2SLangViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(T2SLangViewDelegate* delegate) { m_delegate = delegate; }
    // On a tablet, the popover the opener holds the screen in; Done and Back dismiss it.
    ui::PopoverController* selectLanguagesPopover() const { return m_popover; }
    void setSelectLanguagesPopover(ui::PopoverController* popover) { m_popover = popover; }

    // Outlets; null until the view is loaded.
    ui::PickerView* toPickerView() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;

    const QList<SelectLangRow>& toPickerArray() const { return m_toPickerArray; }
    const QList<SelectLangRow>& recentToPickerArray() const { return m_recentToPickerArray; }

    void cancelAction();
    void doneAction();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int component) override;
    ui::View* pickerViewViewForRow(ui::PickerView& picker, int row, int component, ui::View* reusingView) override;
    void pickerViewDidSelectRow(ui::PickerView& picker, int row, int component) override;
    std::optional<double> pickerViewWidthForComponent(ui::PickerView&, int) override;
    std::optional<double> pickerViewRowHeightForComponent(ui::PickerView&, int) override;

private:
    void createCustomPicker();
    void createRecentToCustomPicker();
    std::optional<QString> chosenCode() const;
    void close();

    struct Private;
    std::unique_ptr<Private> d;
    T2SLangViewDelegate* m_delegate = nullptr;
    QPointer<ui::PopoverController> m_popover;
    QList<SelectLangRow> m_toPickerArray;
    QList<SelectLangRow> m_recentToPickerArray;
};

// The speech screen's choice on the tablet: the picker, telling `delegate` of a choice, in a
// popover of 320 x 260 points.
std::unique_ptr<LanguagesPopover> makeT2SLangPopover(ui::ViewController& screen, T2SLangViewDelegate* delegate);
