/*
 * Puts store failures into words and ends the process after telling the user. A failed save goes
 * from saveOrExit() to exitForStoreError(), which joins the failure kind's explanation, the
 * store's own text and the file's path, hands the message to tellBeforeExit() and exits. The
 * window notice appears only if installStoreFailureNotice() was called beforehand.
 * storeOpenNotices() stands apart: it only words what an opening did and ends nothing.
 */
#include "core/StoreFailure.h"

#include "core/Entities.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/store/PersistentStore.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Atomic because a store may fail on a thread other than the one that installs the notice. While
// it is null, only the console line is written.
std::atomic<StoreFailureNotice> g_notice = nullptr;

QString explanation(store::FailureKind kind)
{
    using foundation::localizedString;
    using store::FailureKind;
    switch (kind) {
    case FailureKind::ReadOnly:
        return localizedString("The store file is read-only: check the permissions of the file and of its folder.");
    case FailureKind::DiskFull: return localizedString("The disk that holds the store file is full.");
    case FailureKind::Damaged: return localizedString("The store file is damaged.");
    case FailureKind::ReadWrite: return localizedString("The store file could not be read or written.");
    case FailureKind::CannotOpen:
        return localizedString("The store file cannot be opened: check that it is a file and that it and its folder "
                               "may be written.");
    case FailureKind::Locked: return localizedString("The store file is held locked by another program.");
    // These kinds have no advice of their own: they fall to the general sentence below, and the
    // store's own text has to tell the rest.
    case FailureKind::Refused:
    case FailureKind::Other: break;
    }
    return localizedString("The document store failed.");
}

QString storeFilePath()
{
    return foundation::applicationSupportDirectory() + QLatin1Char('/') + QLatin1String(kStoreFileName);
}

// A line on stderr for whoever started the program from a terminal; the installed notice for
// the user of a desktop, who would otherwise only see the window vanish. The notice's own loop
// may run work that fails on the same store: that ends the process at once, without a second
// notice over the first.
void tellBeforeExit(const QString& message)
{
    static bool telling = false;
    std::fprintf(stderr, "tessadrive: %s\n", qPrintable(message));
    const StoreFailureNotice notice = g_notice.load();
    const QCoreApplication* application = QCoreApplication::instance();
    // A failure on a worker thread, or without an application object, gets no window: it leaves
    // here and goes straight on to the exit.
    if (telling || !notice || !application || QThread::currentThread() != application->thread())
        return;
    // Set before the call and never cleared, so a second failure raised inside the notice's loop
    // finds it true.
    telling = true;
    notice(message);
}

} // namespace

QString storeFailureMessage(const store::Error& error, const QString& storePath)
{
    // For a full disk: the disk sentence, the store's text on the next line, a blank line, then
    // "The store file:" and the path.
    return explanation(error.kind()) + QLatin1Char('\n') + error.message + QStringLiteral("\n\n")
         + foundation::localizedString("The store file:") + QLatin1Char(' ') + storePath;
}

QStringList storeOpenNotices(const store::OpenResult& result, const QString& storePath)
{
    using foundation::localizedString;
    QStringList notices;
    // Tested before the plain movedAside case, which would match an emptied store too and call it
    // damaged.
    if (result.movedAside && result.emptied)
        notices << localizedString("The document store was found empty and has been set aside; a new one was started. "
                                   "The files of the library come back with the next import.")
                       + QLatin1Char('\n') + result.movedTo;
    else if (result.movedAside)
        notices << localizedString("The document store was damaged and has been set aside; a new one was started.")
                       + QLatin1Char('\n') + result.movedTo;
    // arg() fills the lowest marker left, so the count must come before the path. The credential
    // error is appended afterwards, so a percent sign in it is not taken for a marker.
    if (result.secretsLeftInClear > 0)
        notices << localizedString("%1 account passwords or tokens could not be moved into the credential store and "
                                   "stay in the clear in the store file %2:")
                           .arg(result.secretsLeftInClear)
                           .arg(storePath)
                       + QLatin1Char('\n') + result.credentialError;
    return notices;
}

void installStoreFailureNotice(StoreFailureNotice notice) { g_notice.store(notice); }

void exitForStoreError(const store::Error& error)
{
    tellBeforeExit(foundation::localizedString("Tessadrive cannot go on without its document store and will close.")
                   + QStringLiteral("\n\n") + storeFailureMessage(error, storeFilePath()));
    // Runs exit handlers and static destructors but does not unwind the stack: the callers' local
    // objects are not destroyed.
    std::exit(-1);
}

void saveOrExit(store::ManagedObjectContext& context)
{
    // A normal return means the save succeeded, since exitForStoreError() does not come back.
    if (auto saved = context.save(); !saved)
        exitForStoreError(saved.error());
}
