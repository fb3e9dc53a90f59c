// orvadex-emulator: serves demo devices on loopback until SIGTERM or SIGINT.
#include "demofleet.h"
#include "emulator.h"
#include "jsondevice.h"
#include "unusedports.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <pthread.h>

using orvadex::emu::Emulator;
using orvadex::emu::Fault;

// Tells an unknown name from "none" only through ok, since both end at Fault::None: "none" leaves
// ok true, a misspelt "stal" leaves it false. The caller has to look at ok before using the
// result.
static Fault faultByName(const QString &name, bool *ok)
{
    *ok = true;
    if (name == QLatin1String("short-devinfo"))
        return Fault::ShortDevInfo;
    if (name == QLatin1String("oversized-devinfo"))
        return Fault::OversizedDevInfo;
    if (name == QLatin1String("stall"))
        return Fault::StallMidReply;
    if (name == QLatin1String("malformed"))
        return Fault::MalformedFrame;
    if (name == QLatin1String("refuse-remote-test"))
        return Fault::RefuseRemoteTest;
    if (name == QLatin1String("bad-messages"))
        return Fault::BadMessages;
    if (name == QLatin1String("silent"))
        return Fault::Silent;
    if (name == QLatin1String("corrupt-stream"))
        return Fault::CorruptStream;
    *ok = name == QLatin1String("none");
    return Fault::None;
}

// The fleet as ./run shows it: each device's address, kind and what to try on it, and the login.
static void printFleet(const orvadex::emu::Options &options, bool passwordGiven)
{
    const QString host = QString::fromLatin1(options.host);
    // Works before anything is bound, so it can only add up: with port 9000 the device at offset 2
    // shows as 9002, while with port 0 the real port is not known yet and "(picked)" stands in its
    // place.
    auto address = [&](int offset) {
        return options.port ? QStringLiteral("%1:%2").arg(host).arg(options.port + offset)
                            : QStringLiteral("%1:(picked)").arg(host);
    };
    // Only the demo default is printed: a password given on the command line stays off screens.
    const QString password = passwordGiven ? QStringLiteral("as given by --password") : QString::fromUtf8(options.password);
    std::printf("Demo devices (user %s, password %s):\n", options.user.constData(), qPrintable(password));
    const QList<orvadex::emu::FleetDevice> fleet = orvadex::emu::demoFleet();
    for (int i = 0; i < fleet.size(); ++i)
        std::printf("  %-21s %-34s %s\n", qPrintable(address(i)), qPrintable(fleet[i].kind), qPrintable(fleet[i].shows));
    // The JSON devices count on from the end of the fleet: after ten fleet rows from port 9000,
    // the first JSON row would show 9010.
    for (int i = 0; i < options.jsonDevices; ++i)
        std::printf("  %-21s %-34s %s\n", qPrintable(address(int(fleet.size()) + i)), qPrintable(orvadex::emu::jsonFleetKind()),
                    qPrintable(orvadex::emu::jsonFleetShows()));
    const QString alarms = options.alarmPace.isPaced()
        ? orvadex::emu::demoFleetAlarmPaceText()
        : QStringLiteral("every device's every alarm on and off in turn, every %1 ms").arg(options.alarmIntervalMs);
    std::printf("Alarms: %s.\n", qPrintable(alarms));
    std::fflush(stdout);
}

// The allocator's policy for a program that serves for days, set before any thread starts.
// By default every thread that allocates at the same time as another gets an arena of its own
// (up to eight per core), and each arena keeps what its threads freed: with a thread for every
// connection, the emulator grew by the high-water mark of each arena its sessions ever touched
// (frames, TLS buffers, the encoders' pictures). Two arenas serve its threads well enough. A
// fixed threshold sends large blocks (key frames, encoder buffers) to mappings of their own,
// given back when freed, and trims what is free at the top of an arena.
static void levelAllocator()
{
    constexpr int kArenas = 2;
    // 131072 bytes: glibc normally serves a 200 KB request by a mapping of its own, a 64 KB one
    // from an arena. Setting the threshold by hand also turns off glibc's habit of raising it when
    // a mapped block is freed.
    constexpr int kLargeBlock = 128 * 1024;
    mallopt(M_ARENA_MAX, kArenas);
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    mallopt(M_TRIM_THRESHOLD, kLargeBlock);
}

// Exit codes: 2 for a command line or device file that is refused, 1 when the devices cannot
// start, 0 after a stop signal or a printed fleet.
int main(int argc, char **argv)
{
    levelAllocator();
    // Block the stop signals before any thread starts, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // New threads inherit this mask, which is why it comes before QCoreApplication and the
    // devices. A stop signal that arrives during start-up stays pending instead of killing the
    // process, and sigwait then returns at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Needed by the parser, but its event loop is never run, because main waits in sigwait
    // instead. Timers or queued calls aimed at the main thread would not be delivered.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvadex-emulator"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays demo surveillance devices for the Orvadex console."));
    parser.addHelpOption();
    // The defaults are part of each text: the help is where a newcomer finds the demo login.
    const QString defaultUser = QString::fromUtf8(orvadex::emu::Options{}.user);
    const QString defaultPassword = QString::fromUtf8(orvadex::emu::Options{}.password);
    parser.addOption({QStringLiteral("listen"), QStringLiteral("Address and first port; port 0 picks free ports (default: 127.0.0.1:0)."), QStringLiteral("host:port"), QStringLiteral("127.0.0.1:0")});
    parser.addOption({QStringLiteral("devices"), QStringLiteral("Number of devices (default: 3)."), QStringLiteral("n"), QStringLiteral("3")});
    // No default value here: value() of an option left out is empty and would fail toInt, so the
    // code below asks isSet first.
    parser.addOption({QStringLiteral("search-port"), QStringLiteral("UDP port answering LAN search; 0 picks one (default: no LAN search)."), QStringLiteral("port")});
    parser.addOption({QStringLiteral("user"), QStringLiteral("Login user of every device (default: %1).").arg(defaultUser), QStringLiteral("name"), defaultUser});
    parser.addOption({QStringLiteral("password"), QStringLiteral("Login password of every device (default: %1).").arg(defaultPassword), QStringLiteral("password"), defaultPassword});
    parser.addOption({QStringLiteral("state"), QStringLiteral("Folder keeping parameters across restarts (default: none, nothing kept)."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("alarm-interval"), QStringLiteral("Milliseconds between alarm rounds, each device's every alarm on and off in turn (default: 5000). With --demo-fleet, unless given: %1.").arg(orvadex::emu::demoFleetAlarmPaceText()), QStringLiteral("ms"), QStringLiteral("5000")});
    parser.addOption({QStringLiteral("config"), QStringLiteral("JSON file describing the devices (overrides --devices); a device's \"profile\" is one of: %1.").arg(orvadex::emu::profileNames().join(QStringLiteral(", "))), QStringLiteral("file")});
    parser.addOption({QStringLiteral("demo-fleet"), QStringLiteral("One device of every kind and profile the console handles, and %1 of the JSON-command family (overrides --devices and --config).").arg(orvadex::emu::kDemoFleetJsonDevices)});
    parser.addOption({QStringLiteral("print-fleet"), QStringLiteral("Prints the devices --demo-fleet starts at --listen, with their login, and ends.")});
    parser.addOption({QStringLiteral("fault"), QStringLiteral("Fault of one device: index:name (short-devinfo, oversized-devinfo, stall, malformed, refuse-remote-test, bad-messages, silent, corrupt-stream)."), QStringLiteral("spec")});
    parser.addOption({QStringLiteral("json-devices"), QStringLiteral("Number of devices of the JSON-command family (default: 0)."), QStringLiteral("n"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("json-discovery-port"), QStringLiteral("UDP port answering the JSON family's discovery probe; 0 picks one (default: no discovery; the family's own port is 7971)."), QStringLiteral("port")});
    parser.addOption({QStringLiteral("unused-ports-zero"), QStringLiteral("Device whose unused services (e-mail, FTP, RTSP, GB/T 28181, unnamed stream protocols) are off on port 0."), QStringLiteral("index")});
    parser.addOption({QStringLiteral("test-pattern"), QStringLiteral("Streams show the cheap test pattern instead of camera-like pictures.")});
    // Ends the program itself on --help or an unknown option. It checks no values: ranges and
    // formats are the work of the code below.
    parser.process(app);

    orvadex::emu::Options options;
    const QString listen = parser.value(QStringLiteral("listen"));
    // The last colon splits, so a host may hold colons itself: "::1:9000" gives host "::1" and
    // port 9000. Position 0 would mean an empty host and -1 no colon, and both are refused.
    const int colon = listen.lastIndexOf(QLatin1Char(':'));
    bool ok = colon > 0;
    const int port = ok ? listen.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || port < 0 || port > 65535) {
        std::fprintf(stderr, "orvadex-emulator: --listen wants host:port\n");
        return 2;
    }
    options.host = listen.left(colon).toLatin1();
    options.port = uint16_t(port);
    options.devices = parser.value(QStringLiteral("devices")).toInt(&ok);
    if (!ok || options.devices < 1 || options.devices > 256) {
        std::fprintf(stderr, "orvadex-emulator: --devices wants 1 to 256\n");
        return 2;
    }
    if (parser.isSet(QStringLiteral("search-port"))) {
        options.searchPort = parser.value(QStringLiteral("search-port")).toInt(&ok);
        if (!ok || options.searchPort < 0 || options.searchPort > 65535) {
            std::fprintf(stderr, "orvadex-emulator: --search-port wants a port\n");
            return 2;
        }
    }
    options.jsonDevices = parser.value(QStringLiteral("json-devices")).toInt(&ok);
    if (!ok || options.jsonDevices < 0 || options.jsonDevices > 256) {
        std::fprintf(stderr, "orvadex-emulator: --json-devices wants 0 to 256\n");
        return 2;
    }
    if (parser.isSet(QStringLiteral("json-discovery-port"))) {
        options.jsonDiscoveryPort = parser.value(QStringLiteral("json-discovery-port")).toInt(&ok);
        if (!ok || options.jsonDiscoveryPort < 0 || options.jsonDiscoveryPort > 65535) {
            std::fprintf(stderr, "orvadex-emulator: --json-discovery-port wants a port\n");
            return 2;
        }
    }
    options.user = parser.value(QStringLiteral("user")).toUtf8();
    options.password = parser.value(QStringLiteral("password")).toUtf8();
    options.stateDir = parser.value(QStringLiteral("state"));
    // Raised to at least 100 ms instead of being refused: 20 becomes 100, and so does text that is
    // not a number, which toInt reads as 0.
    options.alarmIntervalMs = std::max(100, parser.value(QStringLiteral("alarm-interval")).toInt());
    options.testPattern = parser.isSet(QStringLiteral("test-pattern"));

    const bool fleet = parser.isSet(QStringLiteral("demo-fleet")) || parser.isSet(QStringLiteral("print-fleet"));
    // Asks isSet and not the value, because the parser's default "0" looks the same as a typed 0:
    // --demo-fleet --json-devices 0 asks for a fleet with no JSON devices.
    if (fleet && !parser.isSet(QStringLiteral("json-devices")))
        options.jsonDevices = orvadex::emu::kDemoFleetJsonDevices;
    // Rounds of every alarm every few seconds bury a newcomer in rows and pop-ups.
    if (fleet && !parser.isSet(QStringLiteral("alarm-interval")))
        options.alarmPace = orvadex::emu::kDemoFleetAlarmPace;
    // Comes after the login, address, JSON count and alarm pace are settled, because printFleet
    // reads them, and before the Emulator exists, so printing starts no device.
    if (parser.isSet(QStringLiteral("print-fleet"))) {
        printFleet(options, parser.isSet(QStringLiteral("password")));
        return 0;
    }
    // Stays empty when neither a fleet nor a file is asked for; --devices then sets the count and
    // the loop over the specs does nothing.
    QList<orvadex::emu::DeviceSpec> specs;
    if (fleet) {
        specs = orvadex::emu::demoFleetSpecs();
        // The count must follow the specs before options goes to the Emulator, so that each index
        // given to setSpec has its device.
        options.devices = int(specs.size());
    } else if (parser.isSet(QStringLiteral("config"))) {
        QString error;
        if (!orvadex::emu::loadDeviceSpecs(parser.value(QStringLiteral("config")), &specs, &error)) {
            std::fprintf(stderr, "orvadex-emulator: %s\n", qPrintable(error));
            return 2;
        }
        options.devices = int(specs.size());
    }
    Emulator emulator(options);
    for (int i = 0; i < specs.size(); ++i)
        emulator.setSpec(i, specs[i]);
    for (const QString &spec : parser.values(QStringLiteral("fault"))) {
        // "1:stall" splits into device 1 and Fault::StallMidReply. Without a colon indexOf gives
        // -1, and both left(-1) and mid(0) return the whole text, which the test below refuses.
        const int sep = spec.indexOf(QLatin1Char(':'));
        bool idxOk = false, nameOk = false;
        const int device = spec.left(sep).toInt(&idxOk);
        const Fault fault = faultByName(spec.mid(sep + 1), &nameOk);
        if (sep < 0 || !idxOk || !nameOk || device < 0 || device >= emulator.deviceCount()) {
            std::fprintf(stderr, "orvadex-emulator: bad --fault %s\n", qPrintable(spec));
            return 2;
        }
        emulator.setFault(device, fault);
    }
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "orvadex-emulator: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString &index : parser.values(QStringLiteral("unused-ports-zero"))) {
        bool indexOk = false;
        const int device = index.toInt(&indexOk);
        if (!indexOk || device < 0 || device >= emulator.deviceCount()) {
            std::fprintf(stderr, "orvadex-emulator: bad --unused-ports-zero %s\n", qPrintable(index));
            return 2;
        }
        orvadex::emu::holdUnusedPortsAtZero(emulator, device);
    }
    // Asks the running emulator rather than options, as with port 0 the numbers are known only
    // after start. These lines go out in device order and carry no suffix, which tells them from
    // the search, JSON and discovery lines.
    for (int i = 0; i < emulator.deviceCount(); ++i)
        std::printf("listening %u\n", unsigned(emulator.port(i)));
    if (options.searchPort >= 0)
        std::printf("listening %u search\n", unsigned(emulator.searchPort()));
    if (auto *json = emulator.jsonDevices()) {
        for (int i = 0; i < json->deviceCount(); ++i)
            std::printf("listening %u json\n", unsigned(json->port(i)));
        if (options.jsonDiscoveryPort >= 0)
            std::printf("listening %u discovery\n", unsigned(json->discoveryPort()));
    }
    // Written to a pipe, stdout is buffered in full, and without this flush a program waiting for
    // the ports could see nothing until the emulator ends.
    std::fflush(stdout);

    int sig = 0;
    // Sleeps until SIGTERM or SIGINT and takes it as an ordinary return, not in a signal handler,
    // so stop() below is not bound to async-signal-safe calls. Which of the two came makes no
    // difference.
    sigwait(&stopSignals, &sig);
    emulator.stop();
    return 0;
}
