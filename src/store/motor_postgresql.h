#pragma once
// The central engine: a PostgreSQL server through Qt's QPSQL driver.

#include "store/motor.h"

namespace corvane {

// `url`: postgresql://usuario[:clave]@servidor[:puerto]/base (the password may
// also come from the usual PG* environment). The table and its index are created
// when missing, after looking them up: on a shared server a CREATE, even one that
// does nothing, waits for other consoles' open batches.
Fallo abrir_postgresql(const QString& url, std::unique_ptr<BaseDatos>& base);

} // namespace corvane
