#include "SFTP/SftpHostFingerprints.h"

#include "SFTP/FLXSSHSession.h"
#include "platform/foundation/Paths.h"

namespace {

QString fingerprintsFile() { return foundation::preferencesDirectory() + QStringLiteral("/SSHHostKeys.json"); }

// The instance stays (backends hold it); a new home only gives it that home's keys.
void reloadFromHome() { sftpHostFingerprints().setFilePath(fingerprintsFile()); }

} // namespace

FLXSSHHostFingerprints& sftpHostFingerprints()
{
    static FLXSSHHostFingerprints* const shared = [] {
        foundation::registerSharedStateReset(&reloadFromHome);
        return new FLXSSHHostFingerprints(fingerprintsFile());
    }();
    return *shared;
}
