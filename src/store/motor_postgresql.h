#pragma once
// The central engine: a PostgreSQL server through Qt's QPSQL driver.

#include <QSqlDatabase>

#include "store/motor.h"

namespace corvane {

// `url`: postgresql://usuario[:clave]@servidor[:puerto]/base, or several hosts
// and libpq's parameters (store/direccion_postgresql.h), connected as
// store/conexion_postgresql.h builds every connection. A connection lost later
// is opened again by a later statement, to whichever host the URL's parameters
// choose then. The
// table and its index are created when missing, after looking them up: on a shared
// server a CREATE, even one that does nothing, waits for other consoles' open
// batches.
Fallo abrir_postgresql(const QString& url, std::unique_ptr<BaseDatos>& base);

// On the open connection `db`: esquema::asegurar_postgresql without the queues'
// control table.
Fallo asegurar_tablas_postgresql(QSqlDatabase& db);

} // namespace corvane
