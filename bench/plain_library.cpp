// The yardstick of bench/launch_bench.sh: a plain Qt Widgets program that shows the library's
// root documents as the list fetches them (every column but the thumbnail, newest first), read
// through SQLite's C API into a vector, with name, size and date in a QTableView.
//   plain_library <home> [--share-gl] [--web-engine]
// --share-gl sets the attribute our program sets before its application starts. Built as
// plain_library_web it also takes --web-engine (which needs that attribute too) and creates one
// web view with a page, as a program that shows web pages pays for one; without it, the program
// does not even load the web engine's libraries.
#include "app/BenchProbe.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>
#ifdef PLAIN_LIBRARY_WEB_ENGINE
#include <QWebEngineView>
#endif
#include <array>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

struct Document {
    qint64 key = 0;
    QString name;
    QString ext;
    qint64 createdMs = 0;
    qint64 orderedBy = 0;
    bool checked = false;
    // The list's records hold every other attribute too (position, zoom, size...).
    std::array<double, 12> others{};
};

// The columns the list reads, in the order the program below copies them: every one but the
// thumbnail, which the list reads only for rows it shows.
QByteArray listColumns(sqlite3* db)
{
    QByteArray columns = "_pk, name, ext, created, orderedBy, checked";
    sqlite3_stmt* statement = nullptr;
    const char* sql = "SELECT name FROM pragma_table_info('Attachment') WHERE name NOT LIKE '%thumbnail%' AND name "
                      "NOT IN ('_pk', 'name', 'ext', 'created', 'orderedBy', 'checked')";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "plain_library: %s\n", sqlite3_errmsg(db));
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        columns += ", " + QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return columns;
}

std::vector<Document> readDocuments(const QString& storeFile)
{
    std::vector<Document> documents;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(storeFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "plain_library: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return documents;
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = "SELECT " + listColumns(db) + " FROM Attachment WHERE folder IS NULL ORDER BY created DESC";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "plain_library: %s\n", sqlite3_errmsg(db));
    const int columns = statement ? sqlite3_column_count(statement) : 0;
    const auto text = [&](int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    };
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        Document& document = documents.emplace_back(Document{sqlite3_column_int64(statement, 0), text(1), text(2),
                                                              sqlite3_column_int64(statement, 3),
                                                              sqlite3_column_int64(statement, 4),
                                                              sqlite3_column_int(statement, 5) != 0});
        for (int c = 6; c < columns && size_t(c - 6) < document.others.size(); ++c)
            document.others[size_t(c - 6)] = sqlite3_column_double(statement, c);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return documents;
}

// Size and date are worked out for the rows the view asks for, as a list that scrolls does.
class DocumentsModel : public QAbstractTableModel {
public:
    DocumentsModel(std::vector<Document> documents, QString folder)
        : documents(std::move(documents))
        , folder(std::move(folder))
    {
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(documents.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const Document& document = documents[size_t(index.row())];
        switch (index.column()) {
        case 0:
            return document.name;
        case 1: {
            const QFileInfo file(QStringLiteral("%1/%2.%3").arg(folder).arg(document.createdMs / 1000).arg(document.ext));
            return locale.formattedDataSize(file.size());
        }
        default:
            return QDateTime::fromMSecsSinceEpoch(document.createdMs).toString(Qt::ISODate);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        const char* titles[] = {"Name", "Size", "Date"};
        return QString::fromLatin1(titles[section]);
    }

private:
    std::vector<Document> documents;
    QString folder;
    QLocale locale;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: plain_library <home> [--share-gl] [--web-engine]\n", stderr);
        return 2;
    }
    const QString home = QString::fromLocal8Bit(argv[1]);
    bool webEngine = false;
    for (int i = 2; i < argc; ++i) {
        const QByteArray option(argv[i]);
        if (option == "--share-gl")
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        else if (option == "--web-engine")
            webEngine = true;
        else {
            std::fprintf(stderr, "plain_library: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // The web engine refuses to start without shared contexts.
    if (webEngine)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    bench_probe::installIfAsked();

    DocumentsModel model(readDocuments(home + QStringLiteral("/Library/Application Support/Tessadrive.sqlite")),
                         home + QStringLiteral("/Documents"));
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->hide();
    view.horizontalHeader()->setStretchLastSection(true);
    view.resize(480, 720);
    view.show();
#ifdef PLAIN_LIBRARY_WEB_ENGINE
    std::unique_ptr<QWebEngineView> web;
    if (webEngine) {
        web = std::make_unique<QWebEngineView>();
        web->setHtml(QStringLiteral("<p>web</p>"));
    }
#else
    if (webEngine) {
        std::fputs("plain_library: built without the web engine; plain_library_web has it\n", stderr);
        return 2;
    }
#endif
    return app.exec();
}
