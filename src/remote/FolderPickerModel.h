#pragma once
// The rules of the folder picker without its widgets: the folder whose rows are shown, its
// rows (the ".." row where the service's rule gives one, then the folders, in the order the
// server listed them; never files), where a row leads, and the one listing in flight, driven
// through the service's backend.
//
// The folder shown changes only when its listing has arrived: after a failed listing the rows
// and every address made from them still belong to the folder on the screen, so neither a
// further walk nor the chosen destination is built on an address that could not be listed.
#include "remote/RemoteBackend.h"

#include <QObject>

#include <memory>

namespace remote {

class FolderPickerModel : public QObject {
    Q_OBJECT
public:
    explicit FolderPickerModel(std::unique_ptr<Backend> backend, QObject* parent = nullptr);
    const Backend& backend() const { return *m_backend; }
    ~FolderPickerModel() override;

    // The opener's folder and its folder rows (its ".." row among them), shown as they are,
    // without a request. Rows that are no folders are left out.
    void setUrlString(const QString& folderAddress);
    void setDirEntries(const QList<Entry>& rows);

    // The folder whose rows are shown, as a folder address.
    const QString& urlString() const { return m_urlString; }
    const QList<Entry>& dirEntries() const { return m_dirEntries; }
    bool isBusy() const { return m_request != nullptr; }

    // Where a row leads: the ".." row's parent, or the folder inside the one shown; the
    // address the picker reports when the row is chosen.
    QString addressOf(const Entry& row) const;

    // Lists the folder a row leads to. A listing in flight is dropped: its result reaches
    // nobody.
    void open(const Entry& row);
    // Drops the listing in flight, if any.
    void cancel();

signals:
    // A listing arrived: the rows and the folder shown are new.
    void listed();
    // A listing failed; the rows and the folder shown stay as they were.
    void failed(const QString& reason);

private:
    void listingArrived(const QString& folder, const QList<Entry>& entries);

    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<Request> m_request;
    QString m_urlString;
    QList<Entry> m_dirEntries;
    // Bumped per listing, so a callback of a replaced one is recognised and dropped.
    quint64 m_generation = 0;
};

} // namespace remote
