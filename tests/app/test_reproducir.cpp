// The whole road through the real binary: corvane --reproducir, --consultar and
// --copia.

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>

#include "apoyo/apoyo.h"
#include "apoyo/procesos.h"

using namespace corvane::pruebas;

namespace {

Ejecucion corvane(const QStringList& argumentos, const QByteArray& entrada = {}) {
    return ejecutar(kCorvane, argumentos, entrada);
}

const QString kFlujo = QStringLiteral(CORVANE_DATOS_PRUEBA "/mixto.flujo");

TEST(Reproducir, FlujoMixtoDaLaSalidaYLasFilasEsperadas) {
    QTemporaryDir dir;
    const Ejecucion e = corvane({"--reproducir", kFlujo, "--carpeta", dir.path()});
    EXPECT_EQ(e.estado, 0) << e.errores.toStdString();
    EXPECT_EQ(sin_horas(e.salida), QStringLiteral("Cuenta=1234  Señal=16/16  Origen=1  hh:mm:ss\r\n"
                                                  "Cuenta=1234  Señal=16/16  Origen=1  hh:mm:ss\r\n"
                                                  "Cuenta=0500  Señal=10/16  Origen=0  hh:mm:ss\r\n"
                                                  "Cuenta=7788  Señal=4/16  Origen=a  hh:mm:ss\r\n"
                                                  "Cuenta=5566  Señal=4/16  Origen=a  hh:mm:ss\r\n"
                                                  "Cuenta=1234  Señal=4/16  Origen=a  hh:mm:ss\r\n"));
    EXPECT_EQ(sin_horas(e.errores), QStringLiteral("123456140000100000f113aa1a1212343413aa13   hh:mm:ss\n"
                                                   "K   hh:mm:ss\n"
                                                   "E121f49001   hh:mm:ss\n"
                                                   "Rx=10   Señal=16/16   hh:mm:ss   hh:mm:ss\n"
                                                   "123456ff0000a07b003113aa1a121234035566037788   hh:mm:ss\n"
                                                   "Y   hh:mm:ss\n"));
    const QString base = QDir(dir.path()).filePath(QStringLiteral("baseTolm.mdb"));
    std::vector<Fila> filas = leer_filas(base);
    ASSERT_EQ(filas.size(), 6u);
    for (Fila& f : filas) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"))
                        .match(f.momento).hasMatch()) << f.momento.toStdString();
        f.momento.clear();
    }
    const std::vector<Fila> esperadas = {
        {"1234", "16", "00", "", "1", "00", "E130", "01", "012"},
        {"1234", "16", "00", "", "1", "00", "R130", "01", "013"},
        {"0500", "10", "01", "", "0", "----", "12", "----", "----"},
        {"1234", "4", "00", "", "10", "7b", "E130", "01", "012"},
        {"5566", "4", "00", "", "10", "7b", "G130", "01", "012"},
        {"7788", "4", "00", "", "10", "7b", "G130", "01", "012"},
    };
    EXPECT_EQ(filas, esperadas);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("error.log"))));
    // The customers' data is readable by its owner only.
    const QFileDevice::Permissions ajenos = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files))
        EXPECT_FALSE(f.permissions() & ajenos) << f.fileName().toStdString();

    // A second replay into the same folder adds the same rows again.
    const Ejecucion otra = corvane({"--reproducir", "-", "--carpeta", dir.path()}, leer_archivo(kFlujo));
    EXPECT_EQ(otra.estado, 0);
    EXPECT_EQ(sin_horas(otra.salida), sin_horas(e.salida));
    EXPECT_EQ(leer_filas(base).size(), 12u);
}

// Several consoles start at once on a new central database and all create its
// tables: each one's rows are stored, every one of them once.
TEST(Reproducir, VariasConsolasCreanLaTablaCentralALaVez) {
    CORVANE_REQUIERE_POSTGRESQL();
    const QString url = nueva_base_postgresql();
    ASSERT_FALSE(url.isEmpty());
    constexpr int kConsolas = 6;
    std::array<QTemporaryDir, kConsolas> carpetas;
    std::array<Proceso, kConsolas> consolas;
    for (size_t i = 0; i < kConsolas; ++i)
        consolas[i].iniciar(
            kCorvane, {"--reproducir", kFlujo, "--carpeta", carpetas[i].path(), "--base", url});
    for (Proceso& c : consolas) {
        ASSERT_TRUE(c.esperarFin(60000));
        EXPECT_EQ(c.estado(), 0) << c.errores().toStdString();
    }
    EXPECT_EQ(leer_filas(url).size(), static_cast<size_t>(6 * kConsolas));
}

// Two consoles on one data folder at once: each takes a queue of its own
// (pendientes.db, pendientes-2.db), so each row goes to its own console's store,
// once, whatever the other's target; a queue that still holds rows for one
// target is never taken by a console of another.
struct CasoDosConsolas {
    const char* nombre;
    bool servidores; // each console its own central database; else the folder's file
};

class DosConsolas : public testing::TestWithParam<CasoDosConsolas> {};

TEST_P(DosConsolas, CadaUnaTieneSuColaYSusFilasVanASuBase) {
    const CasoDosConsolas& c = GetParam();
    QTemporaryDir dir;
    std::array<QString, 2> destinos;
    for (QString& d : destinos) {
        if (!c.servidores) {
            d = QDir(dir.path()).filePath(QStringLiteral("baseTolm.mdb"));
            continue;
        }
        CORVANE_REQUIERE_POSTGRESQL();
        d = nueva_base_postgresql();
        ASSERT_FALSE(d.isEmpty());
    }
    // Distinct accounts per console and per round.
    const auto flujo = [](int consola, int ronda) {
        QByteArray f;
        for (int i = 0; i < 200; ++i)
            f += "E12" + QByteArray::number(consola * 0x400 + ronda * 0x100 + i, 16).rightJustified(3, '0') + "9001";
        return f;
    };
    std::array<Proceso, 2> consolas;
    for (int i = 0; i < 2; ++i) {
        QStringList a{"--reproducir", "-", "--carpeta", dir.path()};
        if (c.servidores) a << "--base" << destinos[static_cast<size_t>(i)];
        ASSERT_TRUE(consolas[static_cast<size_t>(i)].iniciar(kCorvane, a));
    }
    for (int ronda = 0; ronda < 3; ++ronda)
        for (int i = 0; i < 2; ++i) consolas[static_cast<size_t>(i)].escribir(flujo(i, ronda));
    for (Proceso& p : consolas) {
        p.cerrarEntrada();
        ASSERT_TRUE(p.esperarFin(60000));
        EXPECT_EQ(p.estado(), 0) << p.errores().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("pendientes-2.bloqueo"))));
    // Each store holds exactly its consoles' rows, once each: a row through the
    // other console's queue would land on the other server.
    for (int i = 0; i < (c.servidores ? 2 : 1); ++i) {
        std::map<QString, int> cuentas;
        for (const Fila& f : leer_filas(destinos[static_cast<size_t>(i)])) ++cuentas[f.abonado];
        EXPECT_EQ(cuentas.size(), c.servidores ? 600u : 1200u);
        for (const auto& [cuenta, veces] : cuentas) EXPECT_EQ(veces, 1) << cuenta.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, DosConsolas,
                         testing::Values(CasoDosConsolas{"MismoArchivo", false},
                                         CasoDosConsolas{"ServidoresDistintos", true}),
                         [](const auto& i) { return std::string(i.param.nombre); });

// Rows that the event file could not take wait in the local queue; moving them
// back is killed (SIGKILL) at random moments, again and again, until a start
// finishes: every row ends up in the file exactly once.
TEST(Reproducir, ColaMovidaConMuertesAlAzarNoPierdeNiRepite) {
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).filePath(QStringLiteral("baseTolm.mdb"));
    constexpr int kFilas = 50000;
    QByteArray flujo;
    for (int i = 0; i < kFilas; ++i) flujo += "E12" + QByteArray::number(i % 4096, 16).rightJustified(3, '0') + "9001";
    ASSERT_TRUE(QDir().mkpath(base)); // unusable: every row goes to the queue
    const Ejecucion primera = corvane({"--reproducir", "-", "--carpeta", dir.path()}, flujo);
    EXPECT_EQ(primera.estado, 3) << primera.errores.toStdString();
    EXPECT_TRUE(primera.errores.contains(QStringLiteral("quedan %1 eventos pendientes").arg(kFilas)))
        << primera.errores.toStdString();
    ASSERT_TRUE(QDir(base).removeRecursively());

    std::srand(7);
    int muertes = 0;
    for (; muertes < 40; ++muertes) {
        Proceso p;
        ASSERT_TRUE(p.iniciar(kCorvane, {"--reproducir", "/dev/null", "--carpeta", dir.path()}));
        if (p.esperarFin(std::rand() % 80)) break;
        p.parar(SIGKILL);
    }
    // One start left alone moves what remains.
    const Ejecucion ultima = corvane({"--reproducir", "/dev/null", "--carpeta", dir.path()});
    EXPECT_EQ(ultima.estado, 0) << ultima.errores.toStdString();
    EXPECT_GT(muertes, 0);
    EXPECT_EQ(leer_filas(base).size(), static_cast<size_t>(kFilas));
}

TEST(Reproducir, ArchivoIlegibleDaMensajeYEstado2SinTocarNada) {
    QTemporaryDir dir;
    for (const QString& archivo : {QStringLiteral("/no/existe.flujo"), dir.path()}) {
        SCOPED_TRACE(archivo.toStdString());
        const Ejecucion e = corvane({"--reproducir", archivo, "--carpeta", dir.path()});
        EXPECT_EQ(e.estado, 2);
        EXPECT_TRUE(e.salida.isEmpty());
        EXPECT_TRUE(e.errores.contains(QStringLiteral("no se puede leer el archivo"))) << e.errores.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
}

TEST(LineaDeComandos, MalaDaEstado2YNoCreaNada) {
    QTemporaryDir dir;
    for (const QStringList& args : {QStringList{"--volar", "--carpeta", dir.path()},
                                    QStringList{"--consultar", "12a", "--carpeta", dir.path()},
                                    QStringList{"--reproducir", "--carpeta", dir.path()},
                                    QStringList{"--consultar", "02bf\n", "--carpeta", dir.path()},
                                    QStringList{"--copia", dir.filePath("c.mdb"), "--base",
                                                "postgresql://u@127.0.0.1:1/x", "--carpeta", dir.path()}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Ejecucion e = corvane(args);
        EXPECT_EQ(e.estado, 2);
        EXPECT_TRUE(e.errores.startsWith(QStringLiteral("corvane: ")));
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
}

TEST(Consultar, ListaDelDiaEnTextoYEnCsv) {
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).filePath(QStringLiteral("baseTolm.mdb"));
    ASSERT_EQ(corvane({"--reproducir", kFlujo, "--carpeta", dir.path()}).estado, 0);
    ejecutar_directo(base, {QStringLiteral("UPDATE TABLA_GENERAL SET gral_hora_fecha='2026-12-06 08:00:0' || gral_id")});
    Ejecucion e = corvane({"--consultar", "1234", "--fecha", "2026-12-06", "--carpeta", dir.path()});
    EXPECT_EQ(e.estado, 0);
    EXPECT_EQ(e.salida, QStringLiteral("Cuenta=1234  Señal=16  Origen=Rep 1   Hora=06/12/2026 08:00:01\r\n"
                                       "Cuenta=1234  Señal=16  Origen=Rep 1   Hora=06/12/2026 08:00:02\r\n"
                                       "Cuenta=1234  Señal=4  Origen=Rep 10   Hora=06/12/2026 08:00:04\r\n"));
    e = corvane({"--consultar", "1234", "--fecha", "2026-12-06", "--origen", "10", "--csv", "--carpeta", dir.path()});
    EXPECT_EQ(e.salida, QStringLiteral("gral_numero_abonado,gral_nivel_señal,gral_indicador_paquete,gral_hora_fecha,"
                                       "gral_origen,gral_origen_todos,gral_evento,gral_particion,gral_zona,"
                                       "descripcion,clase,nombre_abonado,descripcion_zona\r\n"
                                       "1234,4,00,2026-12-06T08:00:04,10,7b,E130,01,012,Robo,Robo,,\r\n"));
    // Every account of a range, in the detailed lines.
    e = corvane({"--todas", "--desde", "2026-12-05", "--hasta", "2026-12-06", "--detalle", "--carpeta", dir.path()});
    EXPECT_EQ(e.estado, 0) << e.errores.toStdString();
    EXPECT_EQ(e.salida.count(QStringLiteral("\r\n")), 12);
    EXPECT_TRUE(e.salida.contains(QStringLiteral("Cuenta=0500  Señal=10  Origen=Dir     Hora=06/12/2026 08:00:03\r\n"
                                                 "  Ev=12   Part=---- Zona=---- Otro            Código 12\r\n")))
        << e.salida.toStdString();
    e = corvane({"--consultar", "0500", "--fecha", "2026-12-07", "--carpeta", dir.path()});
    EXPECT_EQ(e.estado, 0);
    EXPECT_EQ(e.salida, QStringLiteral("No hay registros para ese abonado"));
}

// Every file of a folder with its bytes: what a command must leave as it was.
std::map<QString, QByteArray> contenido(const QString& carpeta) {
    std::map<QString, QByteArray> archivos;
    for (const QFileInfo& f : QDir(carpeta).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        archivos[f.fileName()] = f.isFile() ? leer_archivo(f.filePath()) : QByteArray("<carpeta>");
    return archivos;
}

const QString kUrlSinServidor = QStringLiteral("postgresql://u:ClaveSecreta99@127.0.0.1:1/x");

struct CasoIlegible {
    const char* nombre;
    QByteArray base;    // what baseTolm.mdb holds; null: no such file
    bool carpeta;       // baseTolm.mdb is a folder
    bool servidor;      // --base kUrlSinServidor: nothing listens there
    const char* motivo; // part of the reason given
    // An event table made by this statement instead of the usual one: in
    // baseTolm.mdb (in rollback-journal mode, as a file from elsewhere comes), or,
    // with `central`, on a new database of the test server.
    const char* tabla = nullptr;
    bool central = false;
};

class ConsultaIlegible : public testing::TestWithParam<CasoIlegible> {};

// A query never creates the store it reads, nor anything else in the data folder,
// and a store it cannot read is not an empty listing, in any form.
TEST_P(ConsultaIlegible, DaEstado3ElMotivoYNoTocaNada) {
    const CasoIlegible& c = GetParam();
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).filePath(QStringLiteral("baseTolm.mdb"));
    QString url = c.servidor ? kUrlSinServidor : QString();
    if (c.central) {
        CORVANE_REQUIERE_POSTGRESQL();
        url = nueva_base_postgresql();
        ejecutar_directo(url,
                         {QStringLiteral("DROP TABLE TABLA_GENERAL"), QString::fromUtf8(c.tabla)});
    } else if (c.tabla != nullptr) {
        ejecutar_directo(base,
                         {QStringLiteral("DROP TABLE TABLA_GENERAL"), QString::fromUtf8(c.tabla),
                          QStringLiteral("PRAGMA journal_mode=DELETE")});
    }
    if (c.carpeta) {
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("baseTolm.mdb")));
    }
    if (!c.base.isNull()) {
        QFile f(base);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.base);
    }
    const auto antes = contenido(dir.path());
    QStringList comun = {"--carpeta", dir.path()};
    if (!url.isEmpty()) comun << "--base" << url;
    const QStringList dia = {"--consultar", "1234", "--fecha", "2026-12-06"};
    const QStringList intervalo = {"--consultar", "1234",    "--desde",
                                   "2026-12-06",  "--hasta", "2026-12-07"};
    for (const QStringList& forma :
         {dia, dia + QStringList{"--csv"}, intervalo, intervalo + QStringList{"--detalle"},
          QStringList{"--todas", "--desde", "2026-12-06", "--csv"}}) {
        SCOPED_TRACE(forma.join(' ').toStdString());
        const Ejecucion e = corvane(forma + comun);
        EXPECT_EQ(e.estado, 3) << e.errores.toStdString();
        EXPECT_TRUE(e.salida.isEmpty()) << e.salida.toStdString();
        const QString ruta = c.servidor
                                 ? QStringLiteral("postgresql://u:xxxxxxxxxxxxxx@127.0.0.1:1/x")
                             : c.central ? url
                                         : base;
        EXPECT_TRUE(e.errores.startsWith(QStringLiteral("corvane: no se puede leer la base de datos «%1»: ").arg(ruta)))
            << e.errores.toStdString();
        EXPECT_TRUE(e.errores.contains(QString::fromUtf8(c.motivo))) << e.errores.toStdString();
        EXPECT_FALSE(e.errores.contains(QStringLiteral("ClaveSecreta99")));
        EXPECT_EQ(contenido(dir.path()), antes);
    }
}

// The table of another program under the event table's name: the statement names
// a column the table lacks, and a day without rows shows it as well.
const char* const kTablaAjena = "CREATE TABLE TABLA_GENERAL (x INTEGER)";
const char* const kTablaIncompleta =
    "CREATE TABLE TABLA_GENERAL (gral_id BIGSERIAL PRIMARY KEY, "
    "gral_numero_abonado VARCHAR(8), gral_hora_fecha TIMESTAMP(0))";

INSTANTIATE_TEST_SUITE_P(
    Casos, ConsultaIlegible,
    testing::Values(CasoIlegible{"SinArchivo", {}, false, false, "el archivo no existe"},
                    CasoIlegible{"EsUnaCarpeta", {}, true, false, "no es un archivo"},
                    CasoIlegible{"NoEsUnaBase", "Cuenta=1234 no es SQLite\n", false, false,
                                 "no es una base de datos reconocible"},
                    CasoIlegible{"BaseVaciaSinTabla", "", false, false,
                                 "no tiene la tabla de eventos TABLA_GENERAL"},
                    CasoIlegible{
                        "ServidorQueNoResponde", {}, false, true, "conexión con el servidor"},
                    CasoIlegible{"TablaConOtrasColumnas", {}, false, false,
                                 "rechazó la sentencia (no such column", kTablaAjena},
                    CasoIlegible{"TablaSinTodasLasColumnas", {}, false, false,
                                 "rechazó la sentencia (no such column", kTablaIncompleta},
                    CasoIlegible{"TablaCentralConOtrasColumnas", {}, false, false, "rechazó la sentencia",
                                 kTablaAjena, true},
                    CasoIlegible{"TablaCentralSinTodasLasColumnas", {}, false, false, "rechazó la sentencia",
                                 kTablaIncompleta, true}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

enum class Lugar { Escribible, ArchivoSoloLectura, CarpetaSoloLectura };

struct CasoLectura {
    const char* nombre;
    Lugar lugar;
    bool wal;      // the file stays in WAL mode, as a console leaves it
    bool escritor; // a console holds it open, its last rows still in the "-wal" file
};

class ConsultaSoloLectura : public testing::TestWithParam<CasoLectura> {};

// A query reads the file as it is and writes nothing: no journal mode set, no
// index created (the file's bytes stay the same), no file beside it; it works on
// a read-only file and in a read-only folder, where SQLite can make no "-wal"
// or "-shm" file, and still lists the rows that a console's "-wal" file holds.
TEST_P(ConsultaSoloLectura, ListaSinEscribirNada) {
    const CasoLectura& c = GetParam();
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).filePath(QStringLiteral("baseTolm.mdb"));
    ASSERT_EQ(corvane({"--reproducir", kFlujo, "--carpeta", dir.path()}).estado, 0);
    QStringList preparar = {
        QStringLiteral("UPDATE TABLA_GENERAL SET gral_hora_fecha='2026-12-06 08:00:0' || gral_id")};
    if (!c.wal)
        preparar << QStringLiteral("DROP INDEX indice_abonado_fecha")
                 << QStringLiteral("DROP INDEX indice_momento")
                 << QStringLiteral("PRAGMA journal_mode=DELETE");
    ejecutar_directo(base, preparar);
    std::unique_ptr<corvane::BaseDatos> escritor;
    if (c.escritor) {
        ASSERT_FALSE(corvane::abrir_motor(base, escritor));
        ASSERT_FALSE(escritor->ejecutar(
            QStringLiteral("INSERT INTO TABLA_GENERAL (%1) SELECT %1 FROM TABLA_GENERAL")
                .arg(corvane::esquema::lista_columnas())));
        ASSERT_TRUE(QFileInfo(base + QStringLiteral("-wal")).size() > 0);
    }
    const int copias = c.escritor ? 2 : 1;
    if (c.lugar == Lugar::ArchivoSoloLectura) {
        ASSERT_TRUE(QFile::setPermissions(base, QFile::ReadOwner));
    }
    std::unique_ptr<CarpetaSoloLectura> soloLectura;
    if (c.lugar == Lugar::CarpetaSoloLectura) {
        soloLectura = std::make_unique<CarpetaSoloLectura>(dir.path());
        if (!soloLectura->lista())
            GTEST_SKIP() << "no se pudo montar la carpeta de solo lectura (root sin CAP_SYS_ADMIN)";
    }
    // A console's "-shm" file is the shared memory of every connection to the
    // file, where a reader keeps its place among the writer's: not stored data.
    const auto guardado = [&] {
        auto archivos = contenido(dir.path());
        if (c.escritor) archivos.erase(QStringLiteral("baseTolm.mdb-shm"));
        return archivos;
    };
    const auto antes = guardado();
    struct Forma {
        QStringList argumentos;
        int lineas; // with CR LF, for each copy of the stored rows (a CSV's header once)
        int cabecera;
    };
    const QStringList dia = {"--consultar", "1234", "--fecha", "2026-12-06"};
    const std::vector<Forma> formas = {
        {dia, 3, 0},
        {dia + QStringList{"--csv"}, 3, 1},
        {{"--consultar", "1234", "--desde", "2026-12-06", "--hasta", "2026-12-07"}, 3, 0},
        {{"--consultar", "1234", "--desde", "2026-12-06", "--detalle"}, 6, 0},
        {{"--todas", "--desde", "2026-12-06", "--csv"}, 6, 1},
    };
    for (const Forma& f : formas) {
        SCOPED_TRACE(f.argumentos.join(' ').toStdString());
        const Ejecucion e = corvane(f.argumentos + QStringList{"--carpeta", dir.path()});
        EXPECT_EQ(e.estado, 0) << e.errores.toStdString();
        EXPECT_TRUE(e.errores.isEmpty()) << e.errores.toStdString();
        EXPECT_EQ(e.salida.count(QStringLiteral("\r\n")), f.lineas * copias + f.cabecera)
            << e.salida.toStdString();
        EXPECT_EQ(guardado(), antes);
    }
    EXPECT_TRUE(corvane(dia + QStringList{"--carpeta", dir.path()})
                    .salida.startsWith(QStringLiteral(
                        "Cuenta=1234  Señal=16  Origen=Rep 1   Hora=06/12/2026 08:00:01\r\n")));
    if (c.lugar == Lugar::ArchivoSoloLectura)
        QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner);
}

// Run as root, the read-only file is still writable for the query; the
// read-only folder is a read-only mount then, which stops root as well.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConsultaSoloLectura,
    testing::Values(CasoLectura{"ArchivoEnModoDiarioSinIndices", Lugar::Escribible, false, false},
                    CasoLectura{"ArchivoDeSoloLectura", Lugar::ArchivoSoloLectura, false, false},
                    CasoLectura{"CarpetaDeSoloLecturaArchivoWal", Lugar::CarpetaSoloLectura, true,
                                false},
                    CasoLectura{"CarpetaDeSoloLecturaConsolaEscribiendo", Lugar::CarpetaSoloLectura,
                                true, true}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// The query reads the server directly: the data folder gets no local queue.
TEST(Consultar, EnUnServidorCentralNoCreaNadaEnLaCarpeta) {
    CORVANE_REQUIERE_POSTGRESQL();
    const QString url = nueva_base_postgresql();
    QTemporaryDir dir, dirConsulta;
    ASSERT_EQ(corvane({"--reproducir", kFlujo, "--carpeta", dir.path(), "--base", url}).estado, 0);
    ejecutar_directo(url, {QStringLiteral("UPDATE TABLA_GENERAL SET gral_hora_fecha = "
                                          "TIMESTAMP '2026-12-06 08:00:00' + gral_id * INTERVAL '1 second'")});
    const Ejecucion e =
        corvane({"--consultar", "7788", "--fecha", "2026-12-06", "--carpeta", dirConsulta.path(), "--base", url});
    EXPECT_EQ(e.estado, 0) << e.errores.toStdString();
    EXPECT_TRUE(e.salida.startsWith(QStringLiteral("Cuenta=7788  Señal=4  Origen=Rep 10   Hora=06/12/2026 08:00:")))
        << e.salida.toStdString();
    EXPECT_EQ(e.salida.count(QStringLiteral("\r\n")), 1);
    EXPECT_TRUE(contenido(dirConsulta.path()).empty());
}

// The rows of a console's open connection in WAL mode are in the "-wal" file until
// a checkpoint: the copy has every committed one, and none of an open transaction.
TEST(Copia, TieneLasFilasConfirmadasDelWalYNingunaSinConfirmar) {
    QTemporaryDir dir, destinos;
    const QString base = QDir(dir.path()).filePath(QStringLiteral("baseTolm.mdb"));
    ASSERT_EQ(corvane({"--reproducir", kFlujo, "--carpeta", dir.path()}).estado, 0);
    std::unique_ptr<corvane::BaseDatos> escritor;
    ASSERT_FALSE(corvane::abrir_motor(base, escritor));
    const QString duplicar = QStringLiteral("INSERT INTO TABLA_GENERAL (%1) SELECT %1 FROM TABLA_GENERAL")
                                 .arg(corvane::esquema::lista_columnas());
    ASSERT_FALSE(escritor->ejecutar(duplicar));
    ASSERT_FALSE(escritor->comenzarLote());
    ASSERT_FALSE(escritor->ejecutar(duplicar));
    const std::vector<Fila> confirmadas = leer_filas(base);
    ASSERT_EQ(confirmadas.size(), 12u);
    // The database file alone lacks the rows still in the "-wal" file.
    const QString soloArchivo = QDir(destinos.path()).filePath(QStringLiteral("solo-archivo.mdb"));
    ASSERT_TRUE(QFile::copy(base, soloArchivo));
    EXPECT_EQ(leer_filas(soloArchivo).size(), 6u);

    const QString copia = QDir(destinos.path()).filePath(QStringLiteral("copia.mdb"));
    const Ejecucion e = corvane({"--copia", copia, "--carpeta", dir.path()});
    EXPECT_EQ(e.estado, 0) << e.errores.toStdString();
    EXPECT_TRUE(e.errores.isEmpty()) << e.errores.toStdString();
    EXPECT_FALSE(QFile::exists(copia + QStringLiteral("-wal")));
    EXPECT_EQ(leer_filas(copia), confirmadas);
    escritor->deshacerLote();
    EXPECT_EQ(leer_filas(base), confirmadas);
}

enum class Fuente { Eventos, Ninguna, NoEsBase }; // what baseTolm.mdb is

struct CasoCopiaMala {
    const char* nombre;
    const char* destino; // in the destinations' folder
    Fuente fuente;
    int estado;
    const char* mensaje;
};

class CopiaMala : public testing::TestWithParam<CasoCopiaMala> {};

// Refused or failed, the copy leaves both folders as they were: no source made,
// no destination overwritten or left half written.
TEST_P(CopiaMala, DaElMensajeYElEstadoSinTocarNada) {
    const CasoCopiaMala& c = GetParam();
    QTemporaryDir dir, destinos;
    const QString base = QDir(dir.path()).filePath(QStringLiteral("baseTolm.mdb"));
    if (c.fuente == Fuente::Eventos) {
        ASSERT_EQ(corvane({"--reproducir", kFlujo, "--carpeta", dir.path()}).estado, 0);
    } else if (c.fuente == Fuente::NoEsBase) {
        QFile f(base);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no es SQLite");
    }
    QFile existente(QDir(destinos.path()).filePath(QStringLiteral("existe.mdb")));
    ASSERT_TRUE(existente.open(QIODevice::WriteOnly));
    existente.write("copia anterior");
    existente.close();
    ASSERT_TRUE(QFile::link(QDir(destinos.path()).filePath(QStringLiteral("a-ninguna-parte")),
                            QDir(destinos.path()).filePath(QStringLiteral("enlace.mdb"))));
    const auto antesDatos = contenido(dir.path());
    const auto antesDestinos = contenido(destinos.path());

    const Ejecucion e =
        corvane({"--copia", QDir(destinos.path()).filePath(QString::fromUtf8(c.destino)), "--carpeta", dir.path()});
    EXPECT_EQ(e.estado, c.estado) << e.errores.toStdString();
    EXPECT_TRUE(e.salida.isEmpty());
    EXPECT_TRUE(e.errores.startsWith(QStringLiteral("corvane: ")));
    EXPECT_TRUE(e.errores.contains(QString::fromUtf8(c.mensaje))) << e.errores.toStdString();
    EXPECT_EQ(contenido(dir.path()), antesDatos);
    EXPECT_EQ(contenido(destinos.path()), antesDestinos);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CopiaMala,
    testing::Values(
        CasoCopiaMala{"DestinoExiste", "existe.mdb", Fuente::Eventos, 2, "ya existe"},
        CasoCopiaMala{"DestinoEsEnlaceRoto", "enlace.mdb", Fuente::Eventos, 2, "ya existe"},
        CasoCopiaMala{"DestinoEsLaCarpeta", "", Fuente::Eventos, 2, "ya existe"},
        CasoCopiaMala{"CarpetaDelDestinoNoExiste", "no-hay/copia.mdb", Fuente::Eventos, 2, "no existe"},
        CasoCopiaMala{"SinBase", "copia.mdb", Fuente::Ninguna, 3, "no se puede leer la base de datos"},
        CasoCopiaMala{"NoEsUnaBase", "copia.mdb", Fuente::NoEsBase, 3, "no es una base de datos reconocible"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

} // namespace
