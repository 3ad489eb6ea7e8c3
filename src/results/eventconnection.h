#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>

class QSqlQuery;
class QTemporaryDir;

namespace results {

// One connection to one event file for the lifetime of the object; Qt
// keeps connections by name, so the name is removed again at the end.
// Opened read-write, every change is on the disk when its commit returns.
class Connection {
  public:
    Connection(const QString& path, bool readOnly);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool IsOpen() const { return open_; }
    const QString& Error() const { return error_; }
    QSqlDatabase Db() const { return QSqlDatabase::database(name_, false); }

    // Runs one statement with its values bound; false with the reason.
    // Each statement is prepared once per connection: a whole event written
    // at once runs the same few statements thousands of times.
    bool Exec(const QString& sql, const QVariantList& values = {});

  private:
    QString name_;
    QHash<QString, std::shared_ptr<QSqlQuery>> prepared_;
    QString error_;
    bool open_ = false;
};

// A connection for reading a file that a killed write may have left with
// its rollback journal ("<file>-journal"): SQLite rolls such a journal back
// when it opens the file read-write, and a read-only connection cannot read
// the file at all. So the file is opened read-write when it and its folder
// may be written; otherwise the file and its journal are copied into a
// private folder and recovered there, and the file itself stays untouched.
class ReadingConnection {
  public:
    explicit ReadingConnection(const QString& path);
    // mayWrite: whether path may be opened read-write (the test of the copy
    // cannot take that right away from a test run as root).
    ReadingConnection(const QString& path, bool mayWrite);
    ~ReadingConnection();
    ReadingConnection(const ReadingConnection&) = delete;
    ReadingConnection& operator=(const ReadingConnection&) = delete;

    Connection& operator*() { return *connection_; }
    Connection* operator->() { return connection_.get(); }

  private:
    std::unique_ptr<QTemporaryDir> copy_;
    std::unique_ptr<Connection> connection_;
};

// SQLite's rollback journal beside an event file.
QString RollbackJournalOf(const QString& path);

}  // namespace results
