#pragma once
// The 4shared service as the remote browsers drive it. Addresses are paths of names ("/",
// "/Work/2011/", "/Work/a.txt"); the service wants numbers, so the backend keeps the record of
// every entry it has listed under its path. The first listing signs in ("login"), finds the
// top folder ("getRoot") and reads it ("getItems"); a folder entered is read by its number, the
// folder above the one shown is asked for again ("getDirInfo") before it is read. A refused
// sign-in is tried again with the next listing. A folder picker's backend shares the records
// and the sign-in of its browser's (shareFoldersWith), so it walks on from where the browser
// stands.
//
// Failures arrive worded whole, as the browser shows them: "Listing Failed. %@" with the
// system's reason when the service could not be reached, "Soap response parsing error" for a
// reply that does not read, "Error of requesting account files" for a folder the service did
// not describe, "Login error: %@" with the service's refusal.
#include "fourshared/ForSharedClient.h"
#include "remote/RemoteBackend.h"

#include <memory>
#include <optional>

class Accounts;

namespace forshared {
// One entry of a listing as a row: a folder's name ends in "/", its size text is its size, a
// shared folder's icon is "folder_user"; the date is kept in UTC. None for a name a row cannot
// stand for (empty, ".", "..", or holding "/").
std::optional<remote::Entry> entryFor(const fourshared::File& file);
} // namespace forshared

class ForSharedBackend : public remote::Backend {
public:
    explicit ForSharedBackend(fourshared::ForSharedClient client);
    ~ForSharedBackend() override;

    // Walks the same records as `browser`, signed in when it is, from the folder it shows.
    void shareFoldersWith(const ForSharedBackend& browser);

    QString entryAddress(const QString& folderAddress, const QString& href) const override;
    // None at the top folder "/" and for a folder whose record says it has no parent.
    std::optional<QString> parentAddress(const QString& folderAddress) const override;
    QString folderAddress(const QString& address) const override;
    remote::EntryComparison folderComparison(remote::SortKey key) const override;
    remote::EntryComparison fileComparison(remote::SortKey key) const override;
    QString dateText(const remote::Entry& entry) const override;
    QString nameText(const remote::Entry& entry) const override;

    [[nodiscard]] std::unique_ptr<remote::Request> list(const QString& folderAddress,
                                                        remote::Done<QList<remote::Entry>> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> makeFolder(const QString& address, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> remove(const QString& address, remote::Done<void> done) override;
    // A new name in the same folder is a rename; another folder is a move under the same name.
    [[nodiscard]] std::unique_ptr<remote::Request> move(const QString& from, const QString& to,
                                                        remote::Done<void> done) override;
    bool movesTogether() const override { return true; }
    [[nodiscard]] std::unique_ptr<remote::Request> moveTogether(const QStringList& from, const QString& folderAddress,
                                                                remote::Done<void> done) override;
    // An upload prepares the file on the service in six steps ("getFreeSpace", "getMaxFileSize",
    // "uploadStartFile", "createUploadSessionKey", "getNewFileDataCenter", "getUploadFormUrl"),
    // posts its bytes to the form address it was given, and outside the top folder moves the
    // new file into the destination's folder ("pasteFilesDirs"). A refusal of a step is worded
    // as the service's screens word it ("Not enough space", "Too big File", "Something goes
    // wrong", "You can't upload to this directory"); a file the service started and did not get
    // whole is removed again, also when the request is dropped.
    [[nodiscard]] std::unique_ptr<remote::Request> uploadFile(const QString& localPath, const QString& destination,
                                                              remote::Progress progress, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> uploadData(const QByteArray& data, const QString& destination,
                                                              remote::Progress progress, remote::Done<void> done) override;
    // "getDirectLink" of the file, then its bytes from that address ("getFileDownloadLinkResult
    // error" for an empty address; "Listing Failed. %@" when the bytes do not come whole).
    [[nodiscard]] std::unique_ptr<remote::Request> download(const QString& source, const QString& localPath,
                                                            remote::Progress progress, remote::Done<void> done) override;
    // The service's record of an entry listed at `address`; none before it was listed.
    const fourshared::File* recordAt(const QString& address) const;

    // The records known and the sign-in, shared by a browser's backend and its pickers'.
    struct Folders;
    // This backend's client and the folder it shows; shared with the answers in flight.
    struct Walk;

private:
    std::shared_ptr<Folders> m_folders;
    std::shared_ptr<Walk> m_walk;
};

// The backend of a 4shared account (its login and password) over the service of the settings.
std::unique_ptr<remote::Backend> makeForSharedBackend(const Accounts& account);
