// corvane --sin-ventana end to end: the simulator writes to a pseudo-terminal at
// 19200 bit/s, the service receives until a signal stops it, and what it stored
// and printed is what the replay of the same stream stores and prints.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "apoyo/apoyo.h"
#include "apoyo/procesos.h"
#include "store/motor.h"
#include "tools/generador.h"

using namespace corvane::pruebas;

namespace {

const QString kMensajePuerto =
    QStringLiteral("Error al abrir puerto serie,verifique el numero de com");

QStringList lineas(const QString& t) {
    return t.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::vector<Fila> filas_sin_momento(const QString& carpeta) {
    std::vector<Fila> filas = leer_filas(QDir(carpeta).filePath(QStringLiteral("baseTolm.mdb")));
    for (Fila& f : filas) f.momento.clear();
    return filas;
}

bool carpeta_vacia(const QString& carpeta) {
    return QDir(carpeta).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty();
}

struct Referencia {
    QString salida;
    QString errores;
    std::vector<Fila> filas;
    std::uint64_t filasAnunciadas = 0;
};

// The same seed's stream from standard output, replayed into its own folder;
// `flujo`, when given, receives the stream.
Referencia reproducir(std::uint32_t semilla, int paquetes, const QString& carpeta,
                      QByteArray* flujoEscrito = nullptr) {
    corvane::simulador::Generador g(semilla);
    corvane::simulador::Resumen resumen;
    QByteArray flujo;
    for (int i = 0; i < paquetes; ++i) {
        const auto p = g.siguiente();
        resumen.contar(p);
        flujo.append(p.bytes.data(), static_cast<qsizetype>(p.bytes.size()));
    }
    if (flujoEscrito != nullptr) *flujoEscrito = flujo;
    const QString n = QString::number(paquetes), sem = QString::number(semilla);
    const QStringList simular{"--salida", "-", "--rapido", "--paquetes", n, "--semilla", sem};
    const QByteArray escrito = ejecutar(kSimulador, simular, {}, 30000).bytes;
    EXPECT_EQ(escrito, flujo);
    const Ejecucion e = ejecutar(kCorvane, {"--reproducir", "-", "--carpeta", carpeta}, escrito);
    EXPECT_EQ(e.estado, 0);
    return {e.salida, e.errores, filas_sin_momento(carpeta), resumen.filas};
}

struct CasoParada {
    const char* nombre;
    int senal;
    int paquetes;
    std::uint32_t semilla;
};

class Servicio : public testing::TestWithParam<CasoParada> {};

TEST_P(Servicio, GuardaYMuestraLoMismoQueLaReproduccionYParaLimpio) {
    const CasoParada& c = GetParam();
    QTemporaryDir dirReferencia, dir;
    const Referencia ref = reproducir(c.semilla, c.paquetes, dirReferencia.path());
    ASSERT_EQ(ref.filas.size(), ref.filasAnunciadas);
    ASSERT_FALSE(ref.filas.empty());

    Proceso sim, sv;
    ASSERT_TRUE(
        sim.iniciar(kSimulador, {"--velocidad", "19200", "--paquetes", QString::number(c.paquetes),
                                 "--semilla", QString::number(c.semilla)}));
    const QString pty = sim.primeraLinea(); // the pseudo-terminal it writes to
    ASSERT_TRUE(pty.startsWith(QStringLiteral("/dev/"))) << pty.toStdString();

    ASSERT_TRUE(sv.iniciar(kCorvane, {"--sin-ventana", "--puerto", pty, "--velocidad", "19200",
                                      "--carpeta", dir.path()}));
    ASSERT_TRUE(sim.esperarFin(60000));
    EXPECT_EQ(sim.estado(), 0);

    // Wait until standard output has gone quiet (500 ms) with everything the replay printed.
    const qsizetype esperadas = lineas(ref.salida).size();
    QElapsedTimer limite;
    limite.start();
    while (limite.elapsed() < 60000 && sv.enMarcha()) {
        const qsizetype n = sv.salida().size();
        const bool llego = sv.esperar([&] { return sv.salida().size() != n; }, 500);
        if (!llego && lineas(sv.texto()).size() >= esperadas) break;
    }
    ASSERT_TRUE(sv.enMarcha()) << sv.errores().toStdString();
    EXPECT_EQ(sv.parar(c.senal), 0) << sv.errores().toStdString();
    const QString errores = sv.errores();

    EXPECT_EQ(sin_horas(sv.texto()), sin_horas(ref.salida));
    EXPECT_EQ(filas_sin_momento(dir.path()), ref.filas);
    // The status line is the replay's, then at most the one line of the port's loss
    // once the simulator has closed the pseudo-terminal; its retries say nothing.
    const QStringList propias = lineas(sin_horas(errores));
    const QStringList deReferencia = lineas(sin_horas(ref.errores));
    ASSERT_GE(propias.size(), deReferencia.size()) << errores.toStdString();
    EXPECT_EQ(propias.mid(0, deReferencia.size()), deReferencia);
    EXPECT_LE(propias.size(), deReferencia.size() + 1) << errores.toStdString();
    for (const QString& l : propias.mid(deReferencia.size()))
        EXPECT_EQ(l, QStringLiteral("*** Puerto %1 perdido a las hh:mm:ss ***").arg(pty));
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("error.log"))));
}

INSTANTIATE_TEST_SUITE_P(Senales, Servicio,
                         testing::Values(CasoParada{"SIGTERM", SIGTERM, 300, 21},
                                         CasoParada{"SIGINT", SIGINT, 120, 22}),
                         [](const testing::TestParamInfo<CasoParada>& fila) {
                             return std::string(fila.param.nombre);
                         });

// A stop in the middle of the traffic: every report printed has its row, and the
// database is left closed and readable.
TEST(Servicio, ParaEnPlenaRecepcionConCadaFilaDeLoMostrado) {
    QTemporaryDir dir;
    Proceso sim, sv;
    ASSERT_TRUE(sim.iniciar(kSimulador, {"--velocidad", "4800", "--semilla", "5"})); // without end
    const QString pty = sim.primeraLinea();
    ASSERT_TRUE(sv.iniciar(kCorvane, {"--sin-ventana", "--puerto", pty, "--velocidad", "4800",
                                      "--carpeta", dir.path()}));
    sv.esperar([&] { return lineas(sv.texto()).size() >= 20; }, 20000);
    EXPECT_EQ(sv.parar(), 0) << sv.errores().toStdString(); // SIGTERM ends it cleanly
    const auto filas = leer_filas(QDir(dir.path()).filePath(QStringLiteral("baseTolm.mdb")));
    EXPECT_GE(filas.size(), 20u);
    EXPECT_EQ(static_cast<qsizetype>(filas.size()), lineas(sv.texto()).size());
    EXPECT_NE(sim.parar(SIGTERM, 10000), -1);
}

// The time of a "HH:mm:ss" text, in seconds of the day; -1 when it is not one.
int segundos_de(const QString& hora) {
    const QTime t = QTime::fromString(hora, QStringLiteral("HH:mm:ss"));
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : -1;
}

// A receiver that falls silent: with --vigilancia at its least (10 s) and the
// realistic simulator silent 13 s after 3 s of traffic, standard error tells the
// silence's start and its end once each, with times that agree with the pause;
// error.log holds one record of it; standard output keeps only report lines.
TEST(Servicio, UnReceptorCalladoSeAvisaAlEmpezarYAlTerminar) {
    QTemporaryDir dir;
    Proceso sim, sv;
    ASSERT_TRUE(sim.iniciar(kSimulador, {"--realista", "--pausa", "13@16", "--semilla", "9"}));
    const QString pty = sim.primeraLinea();
    ASSERT_TRUE(sv.iniciar(kCorvane, {"--sin-ventana", "--puerto", pty, "--velocidad", "19200",
                                      "--vigilancia", "10", "--carpeta", dir.path()}));
    const QString vuelve = QStringLiteral("*** Receptor activo de nuevo a las ");
    sv.esperar([&] { return sv.errores().contains(vuelve); }, 40000);
    const int estado = sv.parar(SIGTERM);
    ASSERT_NE(estado, -1);
    EXPECT_NE(sim.parar(SIGTERM, 10000), -1);
    const QString errores = sv.errores();
    EXPECT_EQ(estado, 0);

    const QRegularExpression empieza(QStringLiteral("^\\*\\*\\* Receptor sin actividad desde (\\d\\d:\\d\\d:\\d\\d) \\*\\*\\*$"),
                                     QRegularExpression::MultilineOption);
    const QRegularExpression termina(
        QStringLiteral("^\\*\\*\\* Receptor activo de nuevo a las (\\d\\d:\\d\\d:\\d\\d) \\(sin actividad (\\d+) s\\) \\*\\*\\*$"),
        QRegularExpression::MultilineOption);
    const QStringList inicios = [&] {
        QStringList r;
        for (auto it = empieza.globalMatch(errores); it.hasNext();) r << it.next().captured(1);
        return r;
    }();
    const QRegularExpressionMatch fin = termina.match(errores);
    ASSERT_EQ(inicios.size(), 1) << errores.toStdString();
    ASSERT_TRUE(fin.hasMatch()) << errores.toStdString();
    EXPECT_EQ(errores.count(vuelve), 1);
    EXPECT_LT(errores.indexOf(QStringLiteral("*** Receptor sin actividad")), errores.indexOf(vuelve));
    // Silent from the last character before the pause to the first after it.
    const int sinActividad = fin.captured(2).toInt();
    EXPECT_GE(sinActividad, 12);
    EXPECT_LE(sinActividad, 16);
    const int entre = (segundos_de(fin.captured(1)) - segundos_de(inicios[0]) + 86400) % 86400;
    EXPECT_LE(std::abs(entre - sinActividad), 1) << errores.toStdString();

    const QString log = leer_texto(QDir(dir.path()).filePath(QStringLiteral("error.log")));
    EXPECT_EQ(log.count(QStringLiteral("****** Error *******")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Error: 8090 ")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("vigilancia_receptor\r\n")));
    const QStringList salida = lineas(sv.texto());
    EXPECT_FALSE(salida.isEmpty());
    for (const QString& l : salida) EXPECT_TRUE(l.startsWith(QStringLiteral("Cuenta="))) << l.toStdString();
}

struct CasoPuerto {
    const char* nombre;
    QString puerto;
    const char* causa; // in Spanish, or the system's number
};

class PuertoMalo : public testing::TestWithParam<CasoPuerto> {};

TEST_P(PuertoMalo, DaElMensajeEstado2YNoCreaNada) {
    QTemporaryDir dir;
    QTemporaryDir otra;
    QString puerto = GetParam().puerto;
    if (puerto == QLatin1String("archivo")) {
        puerto = otra.filePath(QStringLiteral("no-es-un-puerto"));
        QFile f(puerto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const Ejecucion e = ejecutar(
        kCorvane,
        {"--sin-ventana", "--puerto", puerto, "--velocidad", "9600", "--carpeta", dir.path()}, {},
        30000);
    EXPECT_EQ(e.estado, 2);
    EXPECT_TRUE(e.bytes.isEmpty());
    const QString& errores = e.errores;
    EXPECT_TRUE(errores.contains(kMensajePuerto)) << errores.toStdString();
    EXPECT_TRUE(errores.contains(puerto + QStringLiteral(": ") + QString::fromUtf8(GetParam().causa)))
        << errores.toStdString();
    EXPECT_TRUE(carpeta_vacia(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PuertoMalo,
    testing::Values(CasoPuerto{"NoExiste", QStringLiteral("/dev/corvane-no-existe"), "no existe el dispositivo"},
                    CasoPuerto{"NoEsUnPuerto", QStringLiteral("archivo"), "error 25"}),
    [](const testing::TestParamInfo<CasoPuerto>& fila) { return std::string(fila.param.nombre); });

// With --esperar-puerto the same missing port does not stop the service: it is
// told lost, retried, and received from once it appears (an adapter plugged in
// later, here a name made to point to a pseudo-terminal); a stop then stores
// every row shown.
TEST(Servicio, ConEsperarPuertoEsperaElPuertoQueNoEsta) {
    QTemporaryDir dir, otra;
    const QString enlace = otra.filePath(QStringLiteral("ttyUSB-tarde"));
    Proceso sv;
    ASSERT_TRUE(sv.iniciar(kCorvane, {"--sin-ventana", "--esperar-puerto", "--puerto", enlace,
                                      "--velocidad", "9600", "--carpeta", dir.path()}));
    const auto esperar_en_errores = [&](const QString& texto) {
        return sv.esperar([&] { return sv.errores().contains(texto); }, 20000);
    };
    ASSERT_TRUE(esperar_en_errores(QStringLiteral("*** Puerto %1 perdido a las ").arg(enlace)))
        << sv.errores().toStdString();
    Pty pty;
    ASSERT_TRUE(QFile::link(pty.ruta(), enlace));
    ASSERT_TRUE(esperar_en_errores(QStringLiteral("*** Puerto %1 recuperado a las ").arg(enlace)))
        << sv.errores().toStdString();
    ASSERT_TRUE(pty.escribir(leer_archivo(QStringLiteral(CORVANE_DATOS_PRUEBA "/mixto.flujo"))));
    sv.esperar([&] { return lineas(sv.texto()).size() >= 6; }, 10000);
    EXPECT_EQ(sv.parar(), 0) << sv.errores().toStdString();
    const QString errores = sv.errores();
    EXPECT_EQ(lineas(sv.texto()).size(), 6);
    EXPECT_EQ(leer_filas(QDir(dir.path()).filePath(QStringLiteral("baseTolm.mdb"))).size(), 6u);
    // One loss and one recovery, whatever the retries in between.
    const QStringList vigilancia = lineas(sin_horas(errores)).filter(QStringLiteral("*** Puerto"));
    EXPECT_EQ(vigilancia, (QStringList{QStringLiteral("*** Puerto %1 perdido a las hh:mm:ss ***").arg(enlace),
                                       QStringLiteral("*** Puerto %1 recuperado a las hh:mm:ss ***").arg(enlace)}));
    EXPECT_FALSE(errores.contains(kMensajePuerto));
}

// The windows started with --puerto and --velocidad (the autostart entry, after a
// power cut) receive with nobody at the keyboard: what the receiver sends is
// stored.
TEST(Servicio, LasVentanasConPuertoYVelocidadRecibenSinPulsarNada) {
    QTemporaryDir dir;
    Pty pty;
    Proceso ventanas;
    ASSERT_TRUE(ventanas.iniciar(
        kCorvane, {"--puerto", pty.ruta(), "--velocidad", "19200", "--carpeta", dir.path()},
        {"QT_QPA_PLATFORM=offscreen"}));
    const QString base = QDir(dir.path()).filePath(QStringLiteral("baseTolm.mdb"));
    ASSERT_TRUE(ventanas.esperar([&] { return QFile::exists(base); }, 20000))
        << ventanas.errores().toStdString();
    ventanas.esperar([] { return false; }, 1000); // the database made, the window up
    // Bytes written before the port opens are not read: the receiver sends again.
    EXPECT_TRUE(ventanas.esperar(
        [&] {
            pty.escribir("E121f49001");
            return !leer_filas(base).empty();
        },
        20000))
        << ventanas.errores().toStdString();
    EXPECT_TRUE(ventanas.enMarcha());
}

struct CasoLector {
    const char* nombre;
    QProcess::ProcessChannelMode canales; // merged: standard error goes to the same reader
};

class LectorQueSeVa : public testing::TestWithParam<CasoLector> {};

// "corvane --reproducir X | head -3": once head has gone, every write to the pipe
// fails; the replay still stores every row and ends normally.
TEST_P(LectorQueSeVa, LaReproduccionGuardaCadaFilaYTerminaBien) {
    QTemporaryDir dirReferencia, dir, dirCaptura;
    QByteArray flujo;
    const Referencia ref = reproducir(31, 10000, dirReferencia.path(), &flujo);
    // Far more than a pipe holds: writes are still due when head leaves.
    ASSERT_GT(ref.salida.toUtf8().size(), 4 * 65536);
    const QString captura = dirCaptura.filePath(QStringLiteral("captura.flujo"));
    QFile f(captura);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(flujo);
    f.close();

    Proceso rep, head;
    rep.canalizarA(head, GetParam().canales);
    rep.iniciar(kCorvane, {"--reproducir", captura, "--carpeta", dir.path()});
    head.iniciar(QStringLiteral("head"), {"-n", "3"});
    ASSERT_TRUE(head.esperarFin(30000));
    ASSERT_TRUE(rep.esperarFin(60000));
    EXPECT_EQ(rep.estado(), 0) << rep.errores().toStdString();
    EXPECT_EQ(lineas(head.texto()).size(), 3);
    EXPECT_EQ(filas_sin_momento(dir.path()), ref.filas);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("error.log"))));
}

INSTANTIATE_TEST_SUITE_P(Canales, LectorQueSeVa,
                         testing::Values(CasoLector{"SalidaEstandar", QProcess::SeparateChannels},
                                         CasoLector{"SalidaYErrores", QProcess::MergedChannels}),
                         [](const testing::TestParamInfo<CasoLector>& fila) {
                             return std::string(fila.param.nombre);
                         });

struct CasoClave {
    const char* nombre;
    QStringList base; // --base and the URL as written; %1 stands for the URL
};

class ClaveDeLaBase : public testing::TestWithParam<CasoClave> {};

// Other local users read /proc/PID/cmdline: the password of --base is gone from it
// while the service runs on the URL it was given.
TEST_P(ClaveDeLaBase, NoSeLeeEnLaLineaDelProceso) {
    const QString url = QStringLiteral("postgresql://u:ClaveSecreta99@127.0.0.1:1/x"); // nothing listens there
    QTemporaryDir dir;
    Pty pty;
    QStringList args = {"--sin-ventana", "--puerto", pty.ruta(), "--velocidad", "9600", "--carpeta", dir.path()};
    for (QString a : GetParam().base) args << a.replace(QStringLiteral("%1"), url);
    Proceso sv;
    ASSERT_TRUE(sv.iniciar(kCorvane, args));
    // The local queue is made once the road is built, after the arguments were read.
    const QString cola = QDir(dir.path()).filePath(QStringLiteral("pendientes.db"));
    sv.esperar([&] { return QFile::exists(cola); }, 20000);
    ASSERT_TRUE(sv.enMarcha()) << sv.errores().toStdString();
    ASSERT_TRUE(QFile::exists(cola));
    const QByteArray linea = leer_archivo(QStringLiteral("/proc/%1/cmdline").arg(sv.pid()));
    EXPECT_FALSE(linea.contains("ClaveSecreta99")) << linea.toStdString();
    EXPECT_TRUE(linea.contains("postgresql://u:xxxxxxxxxxxxxx@127.0.0.1:1/x")) << linea.toStdString();
    EXPECT_TRUE(linea.contains(pty.ruta().toUtf8()));

    // Rows still reach the queue: the service works on the real URL.
    ASSERT_TRUE(pty.escribir(leer_archivo(QStringLiteral(CORVANE_DATOS_PRUEBA "/mixto.flujo"))));
    sv.esperar([&] { return lineas(sv.texto()).size() >= 6; }, 10000);
    EXPECT_EQ(lineas(sv.texto()).size(), 6);
    const int fin = sv.parar(SIGTERM);
    ASSERT_NE(fin, -1);
    EXPECT_LT(fin, 128) << "terminó por sí mismo, con el estado que sea";
    EXPECT_FALSE(sv.errores().contains("ClaveSecreta99"));
    EXPECT_FALSE(leer_archivo(QDir(dir.path()).filePath(QStringLiteral("error.log"))).contains("ClaveSecreta99"));
}

// The short lines of the online log in `salida`, sorted: what the viewer shows
// against what the receiving consoles showed, as multisets.
QStringList lineas_cortas(const QByteArray& salida) {
    static const QRegularExpression corta(QStringLiteral("^Cuenta=\\S+  Señal=\\d+/16  Origen=\\S+  \\d\\d:\\d\\d:\\d\\d$"));
    QStringList r;
    for (const QString& l : lineas(QString::fromUtf8(salida).remove(QLatin1Char('\r'))))
        if (corta.match(l).hasMatch()) r << l;
    r.sort();
    return r;
}

struct CasoVista {
    const char* nombre;
    bool cortar; // the viewer's connection is ended by the server between the two consoles
};

class Vista : public testing::TestWithParam<CasoVista> {};

// A workstation without a port shows what two receiving consoles store on the
// central server, each row once, with the lines the consoles showed; also when
// the server ends its connection and rows are committed meanwhile.
TEST_P(Vista, MuestraCadaFilaDeDosConsolasUnaVez) {
    CORVANE_REQUIERE_POSTGRESQL();
    BasePrueba servidor(Motor::PostgreSQL);
    ASSERT_TRUE(servidor.disponible());
    const QString url = servidor.ruta();
    std::unique_ptr<corvane::BaseDatos> directa;
    ASSERT_FALSE(corvane::abrir_motor(url, directa));
    QTemporaryDir dirVista, dirA, dirB;
    Proceso vista;
    ASSERT_TRUE(vista.iniciar(
        kCorvane, {"--base", url, "--vista", "--sin-ventana", "--carpeta", dirVista.path()}));
    // Listening once it looks for rows above the last one.
    const QString escuchando = QStringLiteral(
        "SELECT count(*) AS n FROM pg_stat_activity WHERE application_name = 'corvane_vista' "
        "AND datname = current_database() AND query LIKE 'SELECT gral_id,%'");
    ASSERT_TRUE(esperar_que(
        [&] { return valores_de(*directa, escuchando, QStringLiteral("n")) == QStringList{"1"}; },
        20000));
    QStringList recibido;
    int semilla = 21;
    for (QTemporaryDir* dir : {&dirA, &dirB}) {
        const QString flujo = QDir(dir->path()).filePath(QStringLiteral("flujo"));
        const QString n = QString::number(semilla++);
        const QStringList args{"--salida", flujo, "--rapido", "--paquetes", "1500", "--semilla", n};
        ASSERT_NE(ejecutar(kSimulador, args, {}, 30000).estado, -1);
        const Ejecucion consola =
            ejecutar(kCorvane, {"--base", url, "--reproducir", flujo, "--carpeta", dir->path()});
        ASSERT_EQ(consola.estado, 0) << consola.errores.toStdString();
        recibido += lineas_cortas(consola.bytes);
        if (GetParam().cortar && dir == &dirA) {
            EXPECT_TRUE(vista.esperar(
                [&] { return lineas_cortas(vista.salida()).size() == recibido.size(); }, 20000));
            valores_de(*directa,
                       QStringLiteral("SELECT pg_terminate_backend(pid) AS x FROM pg_stat_activity "
                                      "WHERE application_name = 'corvane_vista' AND datname = current_database()"),
                       QStringLiteral("x"));
        }
    }
    recibido.sort();
    ASSERT_FALSE(recibido.isEmpty());
    EXPECT_EQ(valores_de(*directa, QStringLiteral("SELECT count(*) AS n FROM tabla_general"), QStringLiteral("n")),
              QStringList{QString::number(recibido.size())});
    EXPECT_TRUE(vista.esperar(
        [&] { return lineas_cortas(vista.salida()).size() >= recibido.size(); }, 20000));
    ASSERT_NE(vista.parar(SIGTERM), -1);
    EXPECT_EQ(lineas_cortas(vista.salida()), recibido);
    const QString errores = vista.errores();
    EXPECT_EQ(errores.contains(QStringLiteral("Base central no disponible desde")), GetParam().cortar) << errores.toStdString();
    EXPECT_EQ(errores.contains(QStringLiteral("Base central disponible de nuevo a las")), GetParam().cortar);
}

INSTANTIATE_TEST_SUITE_P(Casos, Vista,
                         testing::Values(CasoVista{"Seguida", false}, CasoVista{"ConCorteDeConexion", true}),
                         [](const testing::TestParamInfo<CasoVista>& fila) { return std::string(fila.param.nombre); });

INSTANTIATE_TEST_SUITE_P(
    Formas, ClaveDeLaBase,
    testing::Values(CasoClave{"Separada", {"--base", "%1"}}, CasoClave{"ConIgual", {"--base=%1"}},
                    CasoClave{"UnGuion", {"-base", "%1"}}, CasoClave{"UnGuionConIgual", {"-base=%1"}}),
    [](const testing::TestParamInfo<CasoClave>& fila) { return std::string(fila.param.nombre); });

} // namespace
