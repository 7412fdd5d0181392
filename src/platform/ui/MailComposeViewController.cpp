/*
 * Collects a mail from what the caller sets and the user types, then writes it to a draft file or
 * sends it in the background. Until loadView has made the widgets, the setters only fill the
 * private message; viewDidLoad replays those values into the fields, and from then on message()
 * reads addresses and subject back from them. Saving and sending each copy that mail, lock the
 * buttons with setBusy and give the copy to a worker, whose result unlocks them again. Success and
 * cancelling end in finish, which reports once; a failure leaves the composer open with the reason
 * in the notice.
 */
#include "platform/ui/MailComposeViewController.h"

#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTreeWidget>

using foundation::localizedString;

namespace ui {
namespace {

constexpr double kBarHeight = 44;
constexpr double kRowHeight = 34;
constexpr double kMargin = 8;
constexpr double kLabelWidth = 64;
constexpr double kNoticeHeight = 40;
constexpr double kAttachmentRowHeight = 20;
// Limits the height of the list, not what it holds: six attachments make a list four rows high
// that scrolls to the other two.
constexpr int kVisibleAttachmentRows = 4;

// The host name of the outgoing server, under the key the application's settings keep it.
const auto kServerSettingKey = QStringLiteral("SmtpServerKey");

// Cuts at commas and semicolons and trims each piece, so "ann; bob, ," gives ann and bob.
// SkipEmptyParts drops pieces with nothing in them, the trimmed test those made of blanks alone.
QStringList splitRecipients(const QString& text)
{
    QStringList out;
    for (const QString& r : text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts))
        if (!r.trimmed().isEmpty())
            out << r.trimmed();
    return out;
}

// The C locale keeps the decimal point the same in every user language. The traditional format
// counts 1024 bytes to the kB, so 1536 bytes reads as 1.5 kB.
QString sizeText(qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); }

// A name for the draft no earlier draft has: the moment it was kept, numbered on a clash.
QString newDraftPath()
{
    const QString folder = MailComposeViewController::draftsDirectory();
    // Dots separate hours, minutes and seconds because some systems do not allow a colon in a file
    // name.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    QString path = folder + QStringLiteral("/Draft %1.eml").arg(stamp);
    // The stamp is only as fine as a second. A second draft kept within the same second gets " 2"
    // before the extension and a third " 3", so an existing draft is not chosen as the target.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + QStringLiteral("/Draft %1 %2.eml").arg(stamp).arg(n);
    return path;
}

// Puts a label and a field side by side at `y` and returns the field. In a root 320 wide the field
// starts at 72 and is 240 wide, which leaves kMargin free on the right; only the field is told to
// grow with the root. It sits 2 lower than the row and is 4 shorter, so stacked fields keep a gap
// of 4.
TextField* addRow(View& root, const QString& title, double y)
{
    auto* label = new Label(RectMake(kMargin, y, kLabelWidth, kRowHeight));
    label->setText(title);
    label->setTextColor(QColor(0x6d, 0x6d, 0x72));
    label->setFont(systemFontOfSize(15));
    root.addSubview(label);
    auto* field = new TextField(RectMake(kMargin + kLabelWidth, y + 2, root.frame().width() - kLabelWidth - 2 * kMargin, kRowHeight - 4));
    field->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setAutocapitalizationType(TextAutocapitalizationType::None);
    root.addSubview(field);
    return field;
}

} // namespace

// `message` is the full record until the view loads. After that the text of the fields counts for
// to, cc, bcc and subject, while the body and the attachments are still taken from here and not
// from their widgets.
struct MailComposeViewController::Private {
    clients::SmtpServer server;
    clients::MailMessage message;
    MailComposeViewControllerDelegate* delegate = nullptr;
    // Set only after a draft was written; a failed save leaves the earlier path in place.
    QString lastDraft;
    // The reason the last send failed. A successful send empties it, a failed save does not touch
    // it, and cancel() reads it to choose between the failed and the cancelled result.
    QString lastFailure;
    // True from the start of a save or send until its result arrives; cancel, saveDraft and send
    // return at once meanwhile.
    bool busy = false;
    // Never set back, so one controller reports one outcome in its life.
    bool finished = false;

    // These are null before loadView and become null again if a widget is destroyed, which is why
    // the setters and refreshAttachments test them before use.
    QPointer<TextField> to, cc, bcc, subject;
    QPointer<QTextBrowser> body;
    QPointer<QTreeWidget> attachments;
    QPointer<Label> notice;
    BarButtonItemRef cancelButton, saveButton, sendButton;
};

MailComposeViewController::MailComposeViewController(clients::SmtpServer server)
    : d(std::make_unique<Private>())
{
    d->server = std::move(server);
}

// Defined here because unique_ptr can delete Private only where the struct is complete, and the
// header merely declares it.
MailComposeViewController::~MailComposeViewController() = default;

// Looks at the stored setting, not at the server of any controller, and a name made of blanks
// counts as none. The false case has already shown the user an alert, so a caller need not explain
// again.
bool MailComposeViewController::canSendMail()
{
    foundation::UserDefaults& settings = foundation::UserDefaults::standardUserDefaults();
    if (!settings.stringForKey(kServerSettingKey).trimmed().isEmpty())
        return true;
    // Both values go in through one arg call, so a percent sign with a digit inside the first
    // value is not mistaken for the place of the second.
    const QString where = localizedString(QStringLiteral("No outgoing mail server is set. Name one under %1 in the "
                                                         "settings file %2, and mail can be sent."))
                              .arg(kServerSettingKey, QDir::toNativeSeparators(settings.filePath()));
    (new AlertView(localizedString(QStringLiteral("Mail Cannot Be Sent")), where, nullptr, localizedString(QStringLiteral("OK"))))
        ->show();
    return false;
}

QString MailComposeViewController::draftsDirectory() { return foundation::libraryDirectory() + QStringLiteral("/Mail/Drafts"); }

void MailComposeViewController::setMailComposeDelegate(MailComposeViewControllerDelegate* delegate) { d->delegate = delegate; }

namespace {
// A text set by the program is read from its start, not scrolled to its end.
void setFieldText(TextField* field, const QString& text)
{
    // Before the view loads there is no field; the caller has stored the value already and
    // viewDidLoad shows it later.
    if (!field)
        return;
    field->setText(text);
    if (auto* edit = field->findChild<QLineEdit*>())
        edit->setCursorPosition(0);
}

// Replaces the stored list rather than adding to it. The field gets the entries joined by a comma
// and a space, the form that splitRecipients takes apart again in message().
void setRecipients(QStringList& kept, TextField* field, const QStringList& recipients)
{
    kept = recipients;
    setFieldText(field, recipients.join(QStringLiteral(", ")));
}
} // namespace

void MailComposeViewController::setToRecipients(const QStringList& recipients) { setRecipients(d->message.to, d->to, recipients); }
void MailComposeViewController::setCcRecipients(const QStringList& recipients) { setRecipients(d->message.cc, d->cc, recipients); }
void MailComposeViewController::setBccRecipients(const QStringList& recipients) { setRecipients(d->message.bcc, d->bcc, recipients); }

void MailComposeViewController::setSubject(const QString& subject)
{
    d->message.subject = subject;
    setFieldText(d->subject, subject);
}

void MailComposeViewController::setMessageBody(const QString& body, bool isHTML)
{
    // The stored body is HTML in either case. Plain text is escaped, so a "<" in it shows as that
    // character instead of opening a tag, and the preformatted block keeps its line breaks and
    // runs of spaces.
    d->message.htmlBody = isHTML ? body : QStringLiteral("<html><body><pre>%1</pre></body></html>").arg(body.toHtmlEscaped());
    if (d->body)
        d->body->setHtml(d->message.htmlBody);
}

void MailComposeViewController::addAttachmentData(const QByteArray& data, const QString& mimeType, const QString& fileName)
{
    // The path stays empty here, and that is how refreshAttachments knows to take the size from
    // the bytes.
    d->message.attachments << clients::MailAttachment{fileName, mimeType, data, {}};
    refreshAttachments();
}

void MailComposeViewController::addAttachmentFile(const QString& path, const QString& mimeType, const QString& fileName)
{
    // The counterpart of addAttachmentData: no bytes, only the path, so the list asks the file
    // system for the size at each refresh.
    d->message.attachments << clients::MailAttachment{fileName, mimeType, {}, path};
    refreshAttachments();
}

clients::MailMessage MailComposeViewController::message() const
{
    clients::MailMessage m = d->message;
    // One test covers all four fields because loadView makes them together. The result is a copy,
    // so d->message itself keeps the values last given to the setters.
    if (d->to) {
        m.to = splitRecipients(d->to->text());
        m.cc = splitRecipients(d->cc->text());
        m.bcc = splitRecipients(d->bcc->text());
        m.subject = d->subject->text();
    }
    // The server's sender is only a fallback and does not replace a sender the message already
    // has.
    if (m.from.isEmpty())
        m.from = d->server.sender;
    return m;
}

bool MailComposeViewController::hasServer() const { return d->server.isSet(); }
QString MailComposeViewController::lastDraftPath() const { return d->lastDraft; }

TextField* MailComposeViewController::toField() const { return d->to; }
TextField* MailComposeViewController::ccField() const { return d->cc; }
TextField* MailComposeViewController::bccField() const { return d->bcc; }
TextField* MailComposeViewController::subjectField() const { return d->subject; }
QTextBrowser* MailComposeViewController::bodyView() const { return d->body; }
QTreeWidget* MailComposeViewController::attachmentList() const { return d->attachments; }
Label* MailComposeViewController::noticeLabel() const { return d->notice; }
BarButtonItemRef MailComposeViewController::cancelButton() const { return d->cancelButton; }
BarButtonItemRef MailComposeViewController::saveButton() const { return d->saveButton; }
BarButtonItemRef MailComposeViewController::sendButton() const { return d->sendButton; }

// Stacks the screen from the top with a running `y`: the bar ends at 44, the notice at 84, the
// four rows at 220, and the attachments start at 224. The widgets are left without content, which
// viewDidLoad supplies.
void MailComposeViewController::loadView()
{
    const Rect frame = Screen::mainScreen().applicationFrame();
    auto* root = new View(frame);
    root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(Qt::white);

    d->cancelButton = BarButtonItem::withTitle(localizedString(QStringLiteral("Cancel")), BarButtonItemStyle::Bordered, this,
                                               [this](BarButtonItem&) { cancel(); });
    d->saveButton = BarButtonItem::withTitle(localizedString(QStringLiteral("Save Draft")), BarButtonItemStyle::Bordered, this,
                                             [this](BarButtonItem&) { saveDraft(); });
    d->sendButton = BarButtonItem::withTitle(localizedString(QStringLiteral("Send")), BarButtonItemStyle::Done, this,
                                             [this](BarButtonItem&) { send(); });
    auto* toolbar = new Toolbar(RectMake(0, 0, frame.width(), kBarHeight));
    toolbar->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    // The flexible space takes up the spare width, which keeps Cancel at the left and pushes the
    // other two buttons to the right.
    toolbar->setItems({d->cancelButton, BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace, nullptr, {}),
                       d->saveButton, d->sendButton});
    root->addSubview(toolbar);

    double y = kBarHeight;
    d->notice = new Label(RectMake(kMargin, y, frame.width() - 2 * kMargin, kNoticeHeight));
    d->notice->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    d->notice->setNumberOfLines(2);
    d->notice->setFont(systemFontOfSize(13));
    root->addSubview(d->notice);
    y += kNoticeHeight;

    d->to = addRow(*root, localizedString(QStringLiteral("To:")), y);
    // `y` moves on before the row is made, so Cc lies at 118, Bcc at 152 and Subject at 186.
    d->cc = addRow(*root, localizedString(QStringLiteral("Cc:")), y += kRowHeight);
    d->bcc = addRow(*root, localizedString(QStringLiteral("Bcc:")), y += kRowHeight);
    d->subject = addRow(*root, localizedString(QStringLiteral("Subject:")), y += kRowHeight);
    y += kRowHeight + 4;

    d->attachments = new QTreeWidget(root);
    d->attachments->setRootIsDecorated(false);
    d->attachments->setColumnCount(3);
    d->attachments->setHeaderLabels({localizedString(QStringLiteral("Attachment")), localizedString(QStringLiteral("Type")),
                                     localizedString(QStringLiteral("Size"))});
    d->attachments->setFocusPolicy(Qt::NoFocus);
    d->attachments->setSelectionMode(QAbstractItemView::NoSelection);
    // Position and width set here last; the height of 0 is a start value that refreshAttachments
    // replaces, and that method also places the body.
    d->attachments->setGeometry(int(kMargin), int(y), int(frame.width() - 2 * kMargin), 0);

    d->body = new QTextBrowser(root);
    // Shown, never followed or run: links stay text to read, and rich text has no scripts.
    d->body->setOpenLinks(false);
    d->body->setOpenExternalLinks(false);
    d->body->setFrameShape(QFrame::NoFrame);
    setView(root);
}

void MailComposeViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The setters below write into d->message, so their input comes from a copy that cannot change
    // under them.
    const clients::MailMessage m = d->message;
    setToRecipients(m.to);
    setCcRecipients(m.cc);
    setBccRecipients(m.bcc);
    setSubject(m.subject);
    // The stored body is HTML already, even when it came as plain text; passing false would escape
    // it a second time.
    setMessageBody(m.htmlBody, true);
    refreshAttachments();
    if (!hasServer()) {
        d->sendButton->setEnabled(false);
        showNotice(localizedString(QStringLiteral("No mail server is set, so this mail cannot be sent. Save it as a draft.")), true);
    } else {
        showNotice(QString(), false);
    }
}

// Rebuilds the list from the message, fits its height to the rows and moves the body up or down to
// follow. Before the view loads it does nothing, so attachments may be added at any time.
void MailComposeViewController::refreshAttachments()
{
    if (!d->attachments)
        return;
    d->attachments->clear();
    for (const clients::MailAttachment& a : std::as_const(d->message.attachments)) {
        // A file that does not exist counts as 0 bytes here; the row is still listed.
        const qint64 size = a.filePath.isEmpty() ? a.bytes.size() : QFileInfo(a.filePath).size();
        auto* item = new QTreeWidgetItem(d->attachments, {a.fileName, a.mimeType, sizeText(size)});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    const QRect area = d->attachments->geometry();
    const int rows = std::min<int>(d->message.attachments.size(), kVisibleAttachmentRows);
    // Two attachments give the header's height plus 44, six give it plus 84 because the rows stop
    // at four. With none the list takes no room at all.
    const int height = rows == 0 ? 0 : d->attachments->header()->sizeHint().height() + int(rows * kAttachmentRowHeight) + 4;
    d->attachments->setGeometry(area.x(), area.y(), area.width(), height);
    d->attachments->setVisible(rows > 0);
    d->attachments->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    d->attachments->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    d->attachments->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    d->attachments->header()->setStretchLastSection(false);
    // The gap of 6 exists only under a visible list, so without attachments the body starts where
    // the list would have.
    const int bodyTop = area.y() + height + (height ? 6 : 0);
    const QWidget* root = d->attachments->parentWidget();
    // A root shorter than bodyTop would give a negative height, hence the floor of 0.
    d->body->setGeometry(int(kMargin), bodyTop, root->width() - int(2 * kMargin), std::max(0, root->height() - bodyTop));
}

// Needs a loaded view, as the label is used untested; saveDraft and send check isViewLoaded first.
// An empty text clears the notice.
void MailComposeViewController::showNotice(const QString& text, bool problem)
{
    d->notice->setText(text);
    d->notice->setTextColor(problem ? QColor(0xc0, 0x20, 0x20) : QColor(0x30, 0x30, 0x30));
}

void MailComposeViewController::setBusy(bool busy)
{
    d->busy = busy;
    d->cancelButton->setEnabled(!busy);
    d->saveButton->setEnabled(!busy);
    // Send comes back only when there is a server, so a save that fails in a composer without one
    // does not enable it.
    d->sendButton->setEnabled(!busy && hasServer());
}

// With a delegate the outcome is handed over and dismissing is left to it; without one the
// composer has its presenter dismiss it, and result and error go unreported.
void MailComposeViewController::finish(int result, const QString& error)
{
    if (d->finished)
        return;
    // Set before the delegate is called, so a delegate that triggers another finish from inside
    // its callback gets no second report.
    d->finished = true;
    if (d->delegate) {
        d->delegate->mailComposeControllerDidFinishWithResult(*this, result, error);
        return;
    }
    if (ViewController* presenter = parentViewController())
        presenter->dismissModalViewControllerAnimated(true);
}

void MailComposeViewController::cancel()
{
    // The disabled button stops the user, this test stops code that calls cancel() directly while
    // a worker runs.
    if (d->busy)
        return;
    // A mail that failed and is given up on did fail; the owner tells the user so.
    if (!d->lastFailure.isEmpty())
        finish(MailComposeResultFailed, d->lastFailure);
    else
        finish(MailComposeResultCancelled);
}

void MailComposeViewController::saveDraft()
{
    // No server is asked for, since a draft is the way out when there is none.
    if (d->busy || !isViewLoaded())
        return;
    setBusy(true);
    showNotice(localizedString(QStringLiteral("Saving the draft...")), false);
    // The mail and the path are fixed now and captured by value: the worker does not touch the
    // widgets, and what is typed later is not in this draft.
    const clients::MailMessage m = message();
    const QString path = newDraftPath();
    foundation::runInBackground(
        this,
        [m, path]() -> std::expected<void, clients::MailError> {
            // mkpath makes missing parent folders too and succeeds when the folder is already
            // there.
            if (!QDir().mkpath(QFileInfo(path).path()))
                return std::unexpected(clients::MailError{QStringLiteral("%1 could not be made.").arg(QFileInfo(path).path())});
            return clients::saveMessage(m, path);
        },
        [this, path](std::expected<void, clients::MailError> saved) {
            // Unlocked before the result is looked at, so after a failure the user can try again.
            setBusy(false);
            if (!saved) {
                showNotice(saved.error().message, true);
                return;
            }
            d->lastDraft = path;
            finish(MailComposeResultSaved);
        });
}

void MailComposeViewController::send()
{
    if (d->busy || !isViewLoaded() || !hasServer())
        return;
    const clients::MailMessage m = message();
    // One recipient in any of the three fields is enough. Checked before setBusy, so the early
    // return leaves the buttons enabled.
    if (clients::envelopeRecipients(m).isEmpty()) {
        showNotice(localizedString(QStringLiteral("Add a recipient in To, Cc or Bcc.")), true);
        return;
    }
    setBusy(true);
    showNotice(localizedString(QStringLiteral("Sending to %1...")).arg(d->server.host), false);
    foundation::runInBackground(
        this, [server = d->server, m] { return clients::sendMail(server, m); },
        [this](std::expected<void, clients::SmtpError> sent) {
            setBusy(false);
            if (sent) {
                d->lastFailure.clear();
                finish(MailComposeResultSent);
                return;
            }
            // The composer stays, so the user can put it right, try again or keep a draft.
            d->lastFailure = sent.error().message;
            showNotice(localizedString(QStringLiteral("Not sent: %1")).arg(d->lastFailure), true);
        });
}

} // namespace ui
