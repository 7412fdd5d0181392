#pragma once
// The choice of the translation's languages: a "From" and a "To" wheel, each with the recently
// used languages above all the languages of the table. Done stores the pair in SourceLang and
// TargetLang and keeps the language that dropped out of use in RecentLang; then it closes, or
// goes on to the translated upload of a document (with an attachment), or hands over to the
// delegate (the Google Docs entry's details). Back stores nothing.
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>

class Accounts;
class Attachment;
class Folder;
namespace ui {
class ImageView;
class Label;
class Toolbar;
class View;
} // namespace ui

class SelectLangControllerDelegate {
public:
    virtual ~SelectLangControllerDelegate() = default;
    // Done has stored the languages: download the entry and translate it.
    virtual void downloadAndTranslateDocument() {}
};

// What a row of the wheels shows; each row's view is made from one.
struct SelectLangRow {
    QString title;      // the localized name
    QString abbrString; // the code
    graphics::Image image;
    graphics::Image imageSound; // the speech icon, or none
};

// The three language settings.
struct LanguageSettings {
    QString source;
    QString target;
    QString recent;
    bool operator==(const LanguageSettings&) const = default;
};

// The settings after choosing `source` and `target` over `old`: RecentLang keeps the language
// that dropped out of the pair, the old source first; when both old languages drop out, the
// old target is lost.
LanguageSettings languagesAfterChoice(const LanguageSettings& old, const QString& source, const QString& target);

// The pieces both language wheels share. A wheel shows a header, the recent rows, a second
// header and all rows; the headers stand for the row beneath them.
SelectLangRow languageRowForRecord(const QVariantMap& record, bool withSound);
// The table's records in the order of their names.
QList<QVariant> sortedLanguageRecords();
bool isLanguageWheelHeader(int recentCount, int row);
// A new view for the wheel's row, owned by the caller.
ui::View* languageWheelView(const QList<SelectLangRow>& recent, const QList<SelectLangRow>& all, int row);
// The code the row stands for; nothing when the wheel has no language rows at all.
std::optional<QString> languageWheelChoice(const QList<SelectLangRow>& recent, const QList<SelectLangRow>& all, int row);

// A language picker that a screen keeps in a popover on the tablet: made once, shown again from
// its button at every tap. It closes by itself when the screen is covered, leaves or turns,
// since the button it stands by is then gone or has moved.
class LanguagesPopover : public QObject {
    Q_OBJECT
public:
    // Takes the picker over; the caller tells the picker its popover.
    LanguagesPopover(ui::ViewController& screen, ui::ViewController* picker, const ui::Size& size);
    ~LanguagesPopover() override;

    ui::PopoverController* popover() const { return m_popover.get(); }
    ui::ViewController* picker() const;
    bool isPopoverVisible() const;
    // From the screen's middle when the button is not on a bar.
    void presentFromBarButtonItem(const ui::BarButtonItem* sender);
    void presentFromView(ui::View& anchor);
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchScreen();
    std::unique_ptr<ui::PopoverController> m_popover;
    QPointer<ui::ViewController> m_screen;
    QPointer<ui::View> m_watched;
};

class SelectLangController;
// The reading screens' choice of the translation's languages on the tablet (the previewer, the
// browser, the help and book readers): a plain choice, with no document, folder or delegate,
// in 320 x 460 points.
std::unique_ptr<LanguagesPopover> makeSelectLangPopover(ui::ViewController& screen);

class SelectLangController : public ui::ViewController, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
    Q_OBJECT
public:
    SelectLangController();
    ~SelectLangController() override;

    // Set by the opener before the screen shows; none of them is owned. With an attachment,
    // Done goes on to the translated upload of that document to the account, into the folder.
    Attachment* attachment() const { return m_attachment; }
    void setAttachment(Attachment* attachment) { m_attachment = attachment; }
    Folder* folder() const { return m_folder; }
    void setFolder(Folder* folder) { m_folder = folder; }
    Accounts* account() const { return m_account; }
    void setAccount(Accounts* account) { m_account = account; }
    // Must outlive the screen (it is the screen beneath it), or be cleared first.
    SelectLangControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SelectLangControllerDelegate* delegate) { m_delegate = delegate; }
    // On a tablet, the popover the opener holds the screen in; Done and Back dismiss it.
    ui::PopoverController* selectLanguagesPopover() const { return m_popover; }
    void setSelectLanguagesPopover(ui::PopoverController* popover);

    // Outlets; null until the view is loaded.
    ui::PickerView* fromPickerView() const;
    ui::PickerView* toPickerView() const;
    ui::View* topView() const;
    ui::View* bottomView() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::Label* lbFrom() const;
    ui::Label* lbTo() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;

    const QList<SelectLangRow>& fromPickerArray() const { return m_fromPickerArray; }
    const QList<SelectLangRow>& toPickerArray() const { return m_toPickerArray; }
    const QList<SelectLangRow>& recentFromPickerArray() const { return m_recentFromPickerArray; }
    const QList<SelectLangRow>& recentToPickerArray() const { return m_recentToPickerArray; }

    void cancelAction();
    void doneAction();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int component) override;
    ui::View* pickerViewViewForRow(ui::PickerView& picker, int row, int component, ui::View* reusingView) override;
    void pickerViewDidSelectRow(ui::PickerView& picker, int row, int component) override;
    std::optional<double> pickerViewWidthForComponent(ui::PickerView&, int) override;
    std::optional<double> pickerViewRowHeightForComponent(ui::PickerView&, int) override;

private:
    void createCustomPicker();
    void createRecentFromCustomPicker();
    void createRecentToCustomPicker();
    void layoutForOrientation(ui::InterfaceOrientation orientation);
    const QList<SelectLangRow>& recentRows(const ui::PickerView& picker) const;
    const QList<SelectLangRow>& allRows(const ui::PickerView& picker) const;
    std::optional<QString> chosenCode(const ui::PickerView& picker) const;
    void close();

    struct Private;
    std::unique_ptr<Private> d;
    Attachment* m_attachment = nullptr;
    Folder* m_folder = nullptr;
    Accounts* m_account = nullptr;
    SelectLangControllerDelegate* m_delegate = nullptr;
    QPointer<ui::PopoverController> m_popover;
    QList<SelectLangRow> m_fromPickerArray;
    QList<SelectLangRow> m_toPickerArray;
    QList<SelectLangRow> m_recentFromPickerArray;
    QList<SelectLangRow> m_recentToPickerArray;
};
