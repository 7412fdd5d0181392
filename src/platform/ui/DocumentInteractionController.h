#pragma once
// "Open In": a menu of the applications that can open a document, this program first, and the
// hand-over to the one the user picks. This layer knows no application registry: whoever makes
// the controller gives it this program's entry, where the other choices come from and how to
// start one.
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace ui {

class ActionSheet;
class BarButtonItem;
class DocumentInteractionController;

struct OpenInApplication {
    QString identifier;
    QString name;
};

// Not owned: whoever sets it clears it with setDelegate(nullptr) before the delegate goes.
class DocumentInteractionControllerDelegate {
public:
    virtual ~DocumentInteractionControllerDelegate() = default;
    // The user picked the application `bundleIdentifier`; the hand-over follows.
    virtual void documentInteractionControllerWillBeginSendingToApplication(DocumentInteractionController&,
                                                                            const QString& /*bundleIdentifier*/)
    {
    }
    virtual void documentInteractionControllerDidDismissOpenInMenu(DocumentInteractionController&) {}
};

class DocumentInteractionController : public QObject {
    Q_OBJECT
public:
    // The applications other than this program that open the document at a URL.
    using ApplicationsForURL = std::function<QList<OpenInApplication>(const QUrl&)>;
    // Starts the application with the document.
    using Launcher = std::function<void(const QString& identifier, const QUrl& url)>;

    static std::unique_ptr<DocumentInteractionController> interactionControllerWithURL(const QUrl& url);
    ~DocumentInteractionController() override;

    QUrl URL() const;
    void setURL(const QUrl& url);
    DocumentInteractionControllerDelegate* delegate() const;
    void setDelegate(DocumentInteractionControllerDelegate* delegate);

    // Listed first. Picking it is reported to the delegate and starts nothing: the program is
    // already running and handles the document itself.
    void setThisApplication(const OpenInApplication& application);
    void setApplicationsForURL(ApplicationsForURL source);
    void setLauncher(Launcher launcher);

    // Shows the menu next to the item's button. Returns whether any application can open the
    // document; false, and no menu, when the URL names no readable local file.
    bool presentOpenInMenuFromBarButtonItem(const BarButtonItem* item, bool animated);
    void dismissMenuAnimated(bool animated);
    // The menu while it is shown, else null.
    ActionSheet* openInMenu() const;

private:
    explicit DocumentInteractionController(const QUrl& url);
    struct Private;
    std::unique_ptr<Private> d;
    void choose(int choice);
};

} // namespace ui
