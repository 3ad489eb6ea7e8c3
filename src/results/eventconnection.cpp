/*
 * Opens SQLite files through Qt's QSQLITE driver, each Connection under its own name, and turns
 * open and write failures into German messages for the operator. Exec keeps one prepared query per
 * SQL text and binds fresh positional values on each call. ReadingConnection opens for writing
 * when the file and its folder allow it, and read-only otherwise. When a rollback journal sits
 * beside a file it may not write, it opens a writable copy of both in a temporary folder instead.
 * The destructors release the queries before the connection, and the connection before the copy.
 */
#include "results/eventconnection.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace results {

namespace {

QString WriteErrorText(const QSqlQuery& query) {
    const QString native = query.lastError().nativeErrorCode();
    // The native error code is SQLite's result code as text. Only a full disk and a read-only file
    // get messages of their own; any other failure reads as a damaged or foreign file.
    if (native == u"13") {  // SQLITE_FULL
        return QStringLiteral("Der Datenträger ist voll.");
    }
    if (native == u"8") {  // SQLITE_READONLY
        return QStringLiteral("Keine Berechtigung zum Schreiben.");
    }
    return QStringLiteral("Die Datei ist keine Wertungsdatei oder beschädigt.");
}

QString NewConnectionName() {
    // Qt keys connections by name, and adding a name that is already in use replaces that
    // connection. The static atomic counter gives each Connection a distinct name:
    // pistavo-event-0, pistavo-event-1 and so on.
    static QAtomicInt counter;
    return QStringLiteral("pistavo-event-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

Connection::Connection(const QString& path, bool readOnly) : name_(NewConnectionName()) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(path);
    if (readOnly) {
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    open_ = db.isValid() && db.open();
    // A committed change is on the disk before the call returns, so a
    // crash right after an entry keeps it.
    if (open_ && !readOnly) {
        QSqlQuery(QStringLiteral("PRAGMA synchronous = FULL"), db);
    }
    if (!db.isValid()) {
        error_ = QStringLiteral("Der SQLite-Treiber von Qt fehlt (Paket libqt6sql6-sqlite).");
    } else if (!open_) {
        // SQLite's own text is English and technical; the operator gets
        // what it means for the file.
        const QFileInfo file(path);
        // The checks run in order: a missing folder first, then an existing file that cannot be
        // written when writing was asked for, and otherwise a general message.
        error_ = !QFileInfo(file.absolutePath()).isDir()
                     ? QStringLiteral("Der Ordner ist nicht vorhanden.")
                 : file.exists() && !file.isWritable() && !readOnly
                     ? QStringLiteral("Keine Berechtigung zum Schreiben.")
                     : QStringLiteral("Die Datei kann nicht geöffnet werden.");
    }
}

Connection::~Connection() {
    prepared_.clear();  // no query may outlive its connection
    {
        // The handle is scoped so that it is destroyed before removeDatabase, which Qt reports as
        // still in use while a handle lives.
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name_);
}

bool Connection::Exec(const QString& sql, const QVariantList& values) {
    // operator[] inserts an empty slot the first time a SQL text is seen. A failed prepare removes
    // that slot again, so the next call retries the prepare.
    std::shared_ptr<QSqlQuery>& slot = prepared_[sql];
    if (!slot) {
        auto made = std::make_shared<QSqlQuery>(Db());
        if (!made->prepare(sql)) {
            error_ = WriteErrorText(*made);
            prepared_.remove(sql);
            return false;
        }
        slot = std::move(made);
    }
    QSqlQuery& query = *slot;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Binding is by position from 0: values[i] fills the i-th placeholder of the statement.
        query.bindValue(static_cast<int>(i), values[i]);
    }
    if (!query.exec()) {
        error_ = WriteErrorText(query);
        query.finish();
        return false;
    }
    query.finish();  // a statement left open would hold back the commit
    return true;
}

QString RollbackJournalOf(const QString& path) {
    return path + QStringLiteral("-journal");
}

// Writing is chosen only when both the file and its folder are writable, since SQLite creates its
// rollback journal in that folder.
ReadingConnection::ReadingConnection(const QString& path)
    : ReadingConnection(path, QFileInfo(path).isWritable() &&
                                  QFileInfo(QFileInfo(path).absolutePath()).isWritable()) {}

ReadingConnection::ReadingConnection(const QString& path, bool mayWrite) {
    if (mayWrite) {
        connection_ = std::make_unique<Connection>(path, false);
        return;
    }
    const QString journal = RollbackJournalOf(path);
    if (!QFileInfo::exists(journal)) {
        connection_ = std::make_unique<Connection>(path, true);
        return;
    }
    // The file and its journal are copied together, and the copy is opened for writing, so SQLite
    // can apply the journal to the copy while the original is never written.
    copy_ = std::make_unique<QTemporaryDir>(
        QDir(QDir::tempPath()).filePath(QStringLiteral("pistavo-lesen-XXXXXX")));
    const QString copied = copy_->filePath(QStringLiteral("event.wertung"));
    if (!copy_->isValid() || !QFile::copy(path, copied) ||
        !QFile::copy(journal, RollbackJournalOf(copied))) {
        connection_ = std::make_unique<Connection>(path, true);  // fails as it would have
        return;
    }
    // QFile::copy keeps the source's permissions, which may be read-only. Owner read and write
    // lets the copy be opened for writing.
    QFile::setPermissions(copied, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(RollbackJournalOf(copied), QFile::ReadOwner | QFile::WriteOwner);
    connection_ = std::make_unique<Connection>(copied, false);
}

ReadingConnection::~ReadingConnection() {
    connection_.reset();  // closed before its copy goes
}

}  // namespace results
