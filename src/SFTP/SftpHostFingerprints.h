#pragma once
// The host keys every SFTP connection of the program checks and remembers, kept in the
// application's home beside the settings, so a key seen once is known at the next start.
class FLXSSHHostFingerprints;

FLXSSHHostFingerprints& sftpHostFingerprints();
