#pragma once

#include "services/db/connection.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace torvel {

// The database server: PostgreSQL through Qt's QPSQL driver.
//   postgresql://user[:password]@host[:port]/dbname[?search_path=a,b&key=value]
// search_path is set on the session after it opens; any other key is handed
// to libpq as a connection option (connect_timeout, sslmode, ...).
// Transactions keep the server's READ COMMITTED: a save's first statement (the
// header UPDATE, or an Add's insert of a unique number) takes the lock that
// matters, so a second client saving the same BOM waits and then replaces the
// lines whole, and a second Add of one number waits and then fails. A
// stricter level would only turn the waiting save into a failed one.
std::unique_ptr<Dialect> createPostgresDialect();

// What the dialect needs to know of a table: the column whose key the
// database generates (empty for none) and the columns of its clustered index
// (empty for none), the order SQL Server hands its rows back in.
struct PgTableInfo
{
    QString keyColumn;
    QStringList clusteredOrder;
};

// The SQL Server text as PostgreSQL runs it: "INSERT name(" gains INTO, a
// number glued to the next word gets a blank, "len(x)" becomes
// "length(rtrim(x, ' '))", an INSERT into a table with a
// generated key returns that key ("... RETURNING fbomid"), and a plain SELECT
// from a table with a clustered index gets that index's order, as SQL Server
// returns it ("... ORDER BY COM_BOM_Child.fbomid, COM_BOM_Child.fbomentryid").
// tableInfo answers for a table name as written in the statement. Exposed for
// tests.
QString postgresTranslate(const QString &text, const std::function<PgTableInfo(const QString &table)> &tableInfo);

// The table an INSERT statement writes, as written ("COM_Bom", "dbo.x"); empty
// for any other statement.
QString insertTarget(const QString &text);

} // namespace torvel
