#pragma once
// The catalogue tests' own server (CTest fixture catalogue_db): its settings and its general query log.

#include "catalogue/catalogue_session.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace testing {

// Statements the server received since the last mark, from its general query log.
class QueryLog {
public:
    explicit QueryLog(QString path) : m_path(std::move(path)) { mark(); }
    void mark() { m_offset = QFileInfo(m_path).size(); }
    QByteArrayList newQueries() {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(m_offset);
        QByteArrayList queries;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype at = line.indexOf(" Query\t");
            if (at >= 0)
                queries << line.mid(at + 7);
        }
        mark();
        return queries;
    }

private:
    QString m_path;
    qint64 m_offset = 0;
};

inline QByteArray env(const char* name) {
    return qgetenv(name);
}

inline velnor::ConnectionSettings serverSettings() {
    velnor::ConnectionSettings s;
    s.host = "127.0.0.1";
    s.account = env("CATALOGUE_DB_ACCOUNT");
    s.password = env("CATALOGUE_DB_PASSWORD");
    s.port = env("CATALOGUE_DB_PORT").toInt();
    return s;
}

} // namespace testing
