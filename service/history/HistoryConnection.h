#pragma once

#include "service/history/HistoryTypes.h"

#include <QSqlDatabase>
#include <QString>

#include <QSqlQuery>

#include <map>
#include <memory>
#include <optional>
#include <string>

// One connection to the history's database: SQLite for a file path,
// PostgreSQL for "postgresql://user[:password]@host:port/database". Made,
// used and closed on one thread (the store's own); the SQL the two share is
// the same but for the few words each spells its own way (Sql()).
namespace fx {

class HistoryConnection {
public:
    struct Target {
        bool postgres = false;
        std::string path; // SQLite: the file
        std::string host, user, password, database;
        int port = 5432;
    };
    // Nothing when url is neither a file path nor a PostgreSQL URL.
    static std::optional<Target> ParseUrl(const std::string& url, std::string* why);

    HistoryConnection(Target target, const HistoryOptions& options);
    ~HistoryConnection();
    HistoryConnection(const HistoryConnection&) = delete;
    HistoryConnection& operator=(const HistoryConnection&) = delete;

    // Opens the connection; SQLite in write-ahead mode. With check, SQLite's
    // integrity check must pass too.
    HistoryResult Open(bool check);
    void Close();
    bool IsOpen() const { return m_open; }
    bool IsPostgres() const { return m_target.postgres; }
    const Target& target() const { return m_target; }

    QSqlDatabase& Database() { return m_db; }
    // sql with BLOB spelt as this database spells a byte string.
    QString Sql(const char* sql) const;
    // Runs one statement without results; the error text in why.
    bool Exec(const QString& sql, std::string* why);
    // A query prepared on this connection; each text is prepared once per
    // connection (a PostgreSQL statement costs round trips to make and free).
    bool Prepare(QSqlQuery*& query, const char* sql, std::string* why);
    // Lets go of every prepared statement's results, so none holds a read
    // of the database open between calls.
    void FinishAll();

    // "history database: " and the driver's text.
    static std::string ErrorText(const QSqlQuery& query);
    std::string ErrorText() const;

private:
    HistoryResult OpenSqlite(bool check);

    Target m_target;
    HistoryOptions m_options;
    QString m_name;
    QSqlDatabase m_db;
    std::map<std::string, std::unique_ptr<QSqlQuery>> m_prepared;
    bool m_open = false;
};

} // namespace fx
