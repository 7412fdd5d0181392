/*
 * Carries archive files from the space check to the library. checkDeclaredSize() weighs the
 * declared totals against the free space, and sizeRefusal() and askToExtractLarge() put its
 * unfavourable verdicts to the user. makeFreshWorkFolder() prepares the folder to extract into,
 * filesBelow() lists what it holds, and importFiles() moves such a list into the library. The rest
 * is what the screens show meanwhile: the busy alert, the entry rows and the question before
 * extracting.
 */
#include "readers/ArchiveWork.h"

#include "app/UIImageOperations.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <algorithm>
#include <limits>

namespace archivework {

namespace {
// The tag by which BusyAlert::dismiss() finds the spinner that show() added.
constexpr int kSpinnerTag = 6;
}

QString workFolderPath() { return QDir(foundation::temporaryDirectory()).filePath(QStringLiteral("TempUnZip")); }

std::expected<QString, QString> makeFreshWorkFolder()
{
    const QString path = workFolderPath();
    QDir(path).removeRecursively();
    // mkpath() also succeeds on a folder that still exists, so it is the emptiness test that
    // notices when files of an earlier job could not be removed.
    if (!QDir().mkpath(path) || !QDir(path).isEmpty())
        return std::unexpected(foundation::localizedString("The work folder for the archive cannot be made."));
    return path;
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden and system files are asked for by name, as the iterator would otherwise pass over
    // them. Links to folders are not descended into.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

DocumentName documentNameForFile(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0). "Report.PDF" gives "Report" and "pdf",
    // "a.tar.gz" gives "a.tar" and "gz".
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot + 1).toLower()};
}

ImportOutcome importFiles(store::ManagedObjectContext& context, const QStringList& files, Folder* folder)
{
    QList<FileToAdd> adds;
    for (const QString& path : files) {
        // Only the last part of the path counts, so the archive's subfolders leave no trace in the
        // document's name, and two files may arrive under the same one.
        const DocumentName named = documentNameForFile(QFileInfo(path).fileName());
        adds.append({path, named.name, named.ext});
    }
    FilesAdded added = moveFilesIntoLibrary(context, adds, folder, QDateTime::currentDateTimeUtc());
    ImportOutcome outcome;
    outcome.made = added.made;
    for (const auto& [path, error] : added.failed)
        outcome.failures << QFileInfo(path).fileName() + QStringLiteral(": ") + error.message;
    return outcome;
}

void DeclaredSize::add(quint64 unpackedBytes, quint64 packedBytes)
{
    constexpr quint64 kMost = std::numeric_limits<quint64>::max();
    // The room left is compared before adding, as the sum itself could wrap. With 10 left below
    // the maximum, adding 20 gives the maximum.
    unpacked = unpackedBytes > kMost - unpacked ? kMost : unpacked + unpackedBytes;
    packed = packedBytes > kMost - packed ? kMost : packed + packedBytes;
}

SizeVerdict judgeDeclaredSize(const DeclaredSize& declared, qint64 available)
{
    constexpr quint64 kLarge = quint64(1) << 30;
    constexpr quint64 kRatioFloor = quint64(16) << 20;
    constexpr quint64 kRatio = 200;
    // A negative `available` means the free space is unknown: this test is then skipped and the
    // rules below decide alone. The sign is tested before the cast, which would turn -1 into an
    // enormous space.
    if (available >= 0 && declared.unpacked > quint64(available))
        return SizeVerdict::DoesNotFit;
    // Divides rather than multiplying `packed` by 200, which could overflow. 300 MiB out of 1 MiB
    // gives 1.5 MiB, more than 1 MiB, so the user is asked; 200 MiB out of 1 MiB gives exactly 1
    // MiB and is not far enough.
    const bool expandsFar = declared.unpacked >= kRatioFloor && declared.unpacked / kRatio > declared.packed;
    return declared.unpacked > kLarge || expandsFar ? SizeVerdict::Ask : SizeVerdict::Fits;
}

namespace {

// Capped before the cast: a total saturated by DeclaredSize::add() would otherwise come out as -1.
QString sizeText(quint64 bytes) { return Bytes::prettyBytes(qint64(std::min<quint64>(bytes, INT64_MAX))); }

// The free bytes of the disk `path` is on, or would be on once made; -1 when unknown.
qint64 availableAt(QString path)
{
    // Climbs to the nearest folder that exists, since the work folder may not have been made yet.
    // It stops at the root, whose parent is itself.
    while (!QFileInfo::exists(path) && QFileInfo(path).dir().path() != path)
        path = QFileInfo(path).dir().path();
    const QStorageInfo storage(path);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

// One question and its pending action. It is a child of `owner`, so destroying the owner closes
// the alert and drops the action unrun.
class LargeArchiveQuestion : public QObject, public ui::AlertViewDelegate {
public:
    LargeArchiveQuestion(QObject* owner, std::function<void()> extract)
        : QObject(owner)
        , m_extract(std::move(extract))
    {
    }
    ~LargeArchiveQuestion() override
    {
        if (m_alert) {
            // Detached before it is dismissed, so the alert cannot call back into an object that
            // is being destroyed.
            m_alert->setDelegate(nullptr);
            m_alert->dismissWithClickedButtonIndex(-1, false);
        }
    }
    void ask(const QString& message)
    {
        m_alert = new ui::AlertView(foundation::localizedString("This archive is large."), message, this,
                                    foundation::localizedString("Cancel"), {foundation::localizedString("Extract")});
        m_alert->show();
    }
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override
    {
        alert.setDelegate(nullptr);
        m_alert.clear();
        // Copied out of the object because the action may destroy the owner and this question with
        // it. Cancel leaves the copy empty.
        const std::function<void()> extract = buttonIndex == alert.cancelButtonIndex() ? nullptr : m_extract;
        deleteLater();
        if (extract)
            extract();
    }

private:
    std::function<void()> m_extract;
    QPointer<ui::AlertView> m_alert;
};

} // namespace

SizeCheck checkDeclaredSize(const DeclaredSize& declared)
{
    const qint64 work = availableAt(workFolderPath());
    const qint64 library = availableAt(foundation::documentsDirectory());
    // An unknown side is left out: -1 and 2 GB give 2 GB, and only two unknowns give -1.
    const qint64 available = work < 0 ? library : library < 0 ? work : std::min(work, library);
    return {judgeDeclaredSize(declared, available), declared, available};
}

QString sizeRefusal(const SizeCheck& check)
{
    // Unknown space is shown as zero, since -1 cast to unsigned would read as a huge amount.
    return foundation::localizedString("It expands to %1, but only %2 are free.")
        .arg(sizeText(check.declared.unpacked), sizeText(quint64(std::max<qint64>(0, check.available))));
}

void askToExtractLarge(QObject* owner, const SizeCheck& check, std::function<void()> extract)
{
    // Not leaked: the question belongs to `owner` and deletes itself once answered.
    auto* question = new LargeArchiveQuestion(owner, std::move(extract));
    question->ask(foundation::localizedString("It expands from %1 to %2; %3 are free. Extract it?")
                      .arg(sizeText(check.declared.packed), sizeText(check.declared.unpacked),
                           sizeText(quint64(std::max<qint64>(0, check.available)))));
}

void BusyAlert::show(const QString& title)
{
    // An alert still up is closed first; otherwise m_alert would lose track of it and nothing here
    // could dismiss it.
    dismiss();
    auto* alert = new ui::AlertView(title, foundation::localizedString("Please wait..."), nullptr, QString(), {});
    m_alert = alert;
    alert->show();
    auto* spinner = new ui::ActivityIndicatorView(ui::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame(ui::RectMake(125, 92, 30, 30));
    spinner->setTag(kSpinnerTag);
    alert->addSubview(spinner);
    spinner->startAnimating();
}

void BusyAlert::dismiss()
{
    if (!m_alert)
        return;
    if (auto* spinner = qobject_cast<ui::ActivityIndicatorView*>(m_alert->viewWithTag(kSpinnerTag)))
        spinner->stopAnimating();
    // The alert may have been closed already, in which case only the pointer is left to clear.
    if (m_alert->isVisible())
        m_alert->dismissWithClickedButtonIndex(-1, false);
    // Cleared by hand so that isShowing() is false at once, whenever the alert itself is deleted.
    m_alert.clear();
}

ui::TableViewCell* entryCell(ui::TableView& tableView, const EntryRow& row)
{
    const QString identifier = QStringLiteral("FolderCell");
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Subtitle, identifier);
    // A reused cell still shows its former entry, so everything that depends on the row is set
    // again on each call.
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->textLabel()->setText(row.name);
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    cell->detailTextLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeText1Color());
    cell->detailTextLabel()->setText(entryDetail(row));
    cell->imageView()->setImage(row.isFolder ? Operations::iphoneIpadImageNamed(QStringLiteral("folder"))
                                             : MyStringsExp::getImageForExt(QFileInfo(row.name).suffix().toLower()));
    return cell;
}

QString entryDetail(const EntryRow& row)
{
    // An entry without a valid time gets an empty text, not a made-up date.
    const QString time = row.time.isValid() ? QLocale().toString(row.time.toLocalTime(), QLocale::ShortFormat) : QString();
    if (row.isFolder)
        return time;
    return QStringLiteral("%1/%2  %3").arg(Bytes::prettyBytes(row.size), Bytes::prettyBytes(row.packedSize), time);
}

void askToExtract(ui::AlertViewDelegate* delegate, int row)
{
    auto* alert = new ui::AlertView(foundation::localizedString("Extract file?"), QString(), delegate,
                                    foundation::localizedString("NO"), {foundation::localizedString("YES")});
    // The tag is how the delegate learns which row the answer belongs to.
    alert->setTag(row);
    alert->show();
}

} // namespace archivework
