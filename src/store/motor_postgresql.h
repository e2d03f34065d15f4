#pragma once
// The central engine: a PostgreSQL server through Qt's QPSQL driver.

#include <QSqlDatabase>

#include "store/motor.h"

namespace corvane {

// `url`: postgresql://usuario[:clave]@servidor[:puerto]/base, or several hosts
// and libpq's parameters (store/direccion_postgresql.h); the password may also
// come from the usual PG* environment. A connection lost later is opened again by
// a later statement, to whichever host the URL's parameters choose then. The
// table and its index are created when missing, after looking them up: on a shared
// server a CREATE, even one that does nothing, waits for other consoles' open
// batches.
Fallo abrir_postgresql(const QString& url, std::unique_ptr<BaseDatos>& base);

// Sets server, port, user, password, database, the connection timeout and the
// URL's other parameters of `db` (a QPSQL connection, not open) from `url`, one
// host or several.
Fallo preparar_postgresql(const QString& url, QSqlDatabase& db);
// On the open connection `db`: esquema::asegurar_postgresql without the queues'
// control table.
Fallo asegurar_tablas_postgresql(QSqlDatabase& db);

} // namespace corvane
