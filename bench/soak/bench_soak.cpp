// bench_soak [--minutes N] [--warm-up M] [--period M] [--drop-every M] [--down S] [--switch-every S]
//            [--devices D] [--recorded C] [--file-minutes F] [--port P]
//
// A console left running for a shift, in minutes: the live panes of a shown 1280x960 grid and
// the recording engine (an all-day schedule on the sub stream, a new file every F minutes) take
// the streams of an emulator that runs as a process of its own, so that its memory is its own.
// Every --drop-every minutes the emulator is stopped and, --down seconds later, started again
// on the same ports: the devices go offline and come back, the panes and the recordings resume.
// Every --switch-every seconds the grid switches between 4, 9 and 16 panes (the panes the new
// layout shows get their channels), and once per drop the grid is closed and a new one opened
// whose panes are given their channels while the devices are away: they play once they are back.
//
// After the warm-up, and then every --period minutes, it prints the console's resident memory,
// its heap in use (mallinfo2), the emulator's resident memory and what the play library holds;
// at the end the growth per 10 minutes of each, from the first sample after the warm-up to the
// last, and how long after each comeback every pane played again. Goal: at most 1 MiB per 10
// minutes for the console and for the emulator, with the panes playing after each drop.

#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/passwordcipher.h"
#include "common/startup.h"
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordoperator.h"
#include "localrecord/zklocalrecordschedule.h"
#include "localrecord/zkrecordschemodelmanager.h"
#include "localrecord/zktreemodel.h"
#include "log/zklog.h"

#include <play/zkplay.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "../common/eventloop.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <malloc.h>

using bench::runEventLoopFor;
using bench::waitFor;

namespace {

constexpr int kChannelsPerDevice = 4;
constexpr double kMiB = 1024.0 * 1024.0;

struct Settings
{
    double minutes = 60;
    double warmUp = 10;
    double period = 10;
    double dropEvery = 5;
    int downSeconds = 20;
    int switchEverySeconds = 60;
    int devices = 4;
    int recorded = 16;
    int fileMinutes = 1;
    int port = 47300;
};

// VmRSS of a process ("self" or a process id) from /proc/<process>/status, in bytes (0 when gone).
double residentOf(const QString &process)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024.0;
    return 0;
}

// The emulator as a process of its own, stopped and started again on the same ports.
class EmulatorProcess
{
public:
    EmulatorProcess(const Settings &settings, const QString &folder) : m_settings(settings)
    {
        QJsonArray devices;
        for (int d = 0; d < settings.devices; ++d)
            devices.append(QJsonObject{{"name", QStringLiteral("Soak %1").arg(d)},
                                       {"type", "DVR"},
                                       {"kind", 0},
                                       {"channels", kChannelsPerDevice},
                                       {"analogChannels", kChannelsPerDevice}});
        // Parameters and device keys kept across restarts, as by a device that reboots: the
        // console trusts the certificate it pinned at the first login.
        m_state = folder + QStringLiteral("/emulator-state");
        QDir().mkpath(m_state);
        m_config = folder + QStringLiteral("/fleet.json");
        QFile file(m_config);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(QJsonObject{{"devices", devices}}).toJson());
    }
    ~EmulatorProcess() { stop(); }

    bool start()
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/orvadex-emulator"),
                         {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(m_settings.port),
                          QStringLiteral("--config"), m_config, QStringLiteral("--state"), m_state});
        if (!m_process->waitForStarted(10000))
            return false;
        // Up once every device printed its port.
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.count("listening") < m_settings.devices && t.elapsed() < 60000) {
            if (m_process->state() != QProcess::Running) {
                std::fprintf(stderr, "the emulator ended: %s\n", (out + m_process->readAll()).constData());
                return false;
            }
            m_process->waitForReadyRead(200);
            out += m_process->readAll();
        }
        return out.count("listening") >= m_settings.devices;
    }

    void stop()
    {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(20000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }

    qint64 pid() const { return m_process ? m_process->processId() : 0; }

private:
    const Settings &m_settings;
    QString m_config;
    QString m_state;
    std::unique_ptr<QProcess> m_process;
};

// What the device message distributor does for the console's tree: a device's status moves the
// live states of its channels (a channel streaming when its device went away is offline while
// streaming, and streaming again once it is back).
class DeviceStatusHooks : public ZKChainedHooks
{
public:
    explicit DeviceStatusHooks(const std::vector<std::unique_ptr<ZKGroupDevice>> &devices) : m_devices(devices)
    {
        install();
    }
    void updateDeviceStatus(ZKDevice *device) override
    {
        for (const auto &gd : m_devices)
            if (gd->device() == device)
                gd->applyDeviceStatus();
        next()->updateDeviceStatus(device);
    }

private:
    const std::vector<std::unique_ptr<ZKGroupDevice>> &m_devices;
};

struct Sample
{
    double minute = 0;
    double consoleRss = 0, consoleHeap = 0, emulatorRss = 0;
};

class Soak
{
public:
    explicit Soak(const Settings &settings) : m_settings(settings), m_statuses(m_groupDevices) {}

    bool setUpDevices(const EmulatorProcess &)
    {
        for (int d = 0; d < m_settings.devices; ++d) {
            auto device = std::make_unique<ZKDevice>();
            device->ID = 700 + d;
            device->Name = QStringLiteral("Soak %1").arg(d);
            device->Address = QStringLiteral("127.0.0.1");
            device->Port = quint16(m_settings.port + d);
            device->User = QStringLiteral("admin");
            device->Password = QStringLiteral("admin123");
            device->ChannelNum = kChannelsPerDevice;
            auto gd = std::make_unique<ZKGroupDevice>(device.get(), 0, nullptr);
            gd->ID = device->ID * 10;
            for (int c = 0; c < kChannelsPerDevice; ++c) {
                auto *ch = new ZKGroupChannel(QStringLiteral("CH%1").arg(c + 1), ushort(c), gd->ID, ushort(c), gd.get());
                ch->ID = gd->ID + c + 1;
                ch->setDevice(device.get());
                ch->StreamType = 1;
                gd->channels().append(ch);
                m_channels.append(ch);
            }
            store(*device, *gd);
            device->login();
            m_devices.push_back(std::move(device));
            m_groupDevices.push_back(std::move(gd));
        }
        waitFor([&] { return online() == m_settings.devices; }, 60000);
        for (ZKGroupChannel *c : m_channels)
            c->setLiveState(ZKGroupChannel::StateOnline, false);
        return online() == m_settings.devices;
    }

    int online() const
    {
        return int(std::count_if(m_devices.begin(), m_devices.end(),
                                 [](const auto &d) { return d->status() == ZKDevice::Online; }));
    }

    void startRecording(const QString &volumeRoot)
    {
        Platform::DiskVolume volume;
        volume.rootPath = volumeRoot;
        QDir().mkpath(volume.rootPath);
        ZKTreeModel::setVolumeSource([volume] { return QList<Platform::DiskVolume>{volume}; });
        ZKLocalDiskInfo::setMeasurement([](const QString &) {
            return std::optional<Platform::DiskSpace>(
                Platform::DiskSpace{QStringLiteral("/"), quint64(100000) << 20, quint64(90000) << 20});
        });
        ZKTreeModel::getInstance()->refreshSavePaths();
        m_engine = new ZKLocalRecordOperator(&m_registry, &m_access, &m_index);
        ZKLocalRecordStrategy *strategy = m_registry.newStrategy(QStringLiteral("Soak"));
        strategy->LocalRecordStreamType = 1;
        strategy->SwitchFileTime = quint16(m_settings.fileMinutes);
        auto *week = new ZKLocalRecordStrategyTime;
        week->StrategyID = strategy->ID;
        week->NomalRecord.fill(true);
        m_registry.addTime(week);
        for (int i = 0; i < std::min<int>(m_settings.recorded, int(m_channels.size())); ++i) {
            ZKGroupChannel *ch = m_channels[i];
            ch->recordStrategy = strategy;
            ch->scheduleStarted = ch->scheduleChecked = true;
            strategy->appendChannel(ch);
        }
        m_strategy = strategy;
        m_engine->moveToThread(&m_engineThread);
        QObject::connect(&m_engineThread, &QThread::started, m_engine, &ZKLocalRecordOperator::doWork);
        m_engineThread.start();
    }

    void stopRecording()
    {
        if (!m_engine)
            return;
        QMetaObject::invokeMethod(m_engine, &ZKLocalRecordOperator::quitWork, Qt::BlockingQueuedConnection);
        m_engine->stopAllRecords();
        m_engineThread.quit();
        m_engineThread.wait();
        delete m_engine;
        m_engine = nullptr;
        for (ZKGroupChannel *c : m_channels)
            if (c->recordStrategy)
                m_strategy->removeChannel(c);
    }

    int recordFiles() const { return int(m_index.fileInfos().size()); }

    // A new grid of the layout's size, its panes given the first channels.
    void openGrid(int panes)
    {
        m_grid = std::make_unique<ZKVideoScreen>();
        m_grid->resize(1280, 960);
        m_grid->show();
        switchGrid(panes);
    }

    void closeGrid()
    {
        if (!m_grid)
            return;
        m_grid->stopAllPreview();
        m_grid.reset();
        QCoreApplication::sendPostedEvents();
    }

    void switchGrid(int panes)
    {
        ZKVideoScreenLayoutManager *layouts = ZKVideoScreenLayoutManager::instance();
        m_grid->setLayout(*layouts->layout(layouts->layoutIndexForPanes(panes)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        showChannels();
    }

    // The layout's panes without a channel given theirs, whether the devices are there or not:
    // a pane given a channel while its device is away plays once it is back.
    void showChannels()
    {
        const int shown = int(m_grid->panes().size());
        for (int i = 0; i < shown && i < m_channels.size(); ++i) {
            PreviewVideoFrame *pane = m_grid->paneAt(i);
            if (pane && !pane->channel())
                m_grid->showChannelInPane(i, m_channels[i]);
        }
    }

    // Panes showing pictures of their streams (a resumed stream counts once its first came).
    int playingPanes() const
    {
        if (!m_grid)
            return 0;
        int n = 0;
        for (PreviewVideoFrame *p : m_grid->panes())
            n += p->previewVideo()->isPlaying() && !p->previewVideo()->isWaitingForDevice() ? 1 : 0;
        return n;
    }

    int panesWithChannels() const { return m_grid ? m_grid->getOpenedVideoCount() : 0; }

    void stopDevices()
    {
        for (auto &d : m_devices)
            d->logout(0);
        m_groupDevices.clear();
        m_devices.clear();
    }

private:
    static void store(const ZKDevice &device, ZKGroupDevice &gd)
    {
        ZKDatabase db;
        db.exec(QStringLiteral("INSERT OR REPLACE INTO TDevice(ID, Address, Port, User, Password, ChannelNum, Name, "
                               "DeviceID, IDType, IsVirtualDevice, FactoryType, encode) "
                               "VALUES(?, '127.0.0.1', ?, 'admin', '', ?, ?, '', 0, 0, 0, 0)"),
                {device.ID, uint(device.Port), device.ChannelNum, device.Name}, "soak device");
        db.exec(QStringLiteral("INSERT OR REPLACE INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) "
                               "VALUES(?, ?, ?, NULL, 0)"),
                {gd.ID, device.Name, device.ID}, "soak group device");
        for (ZKGroupChannel *ch : gd.channels())
            db.exec(QStringLiteral("INSERT OR REPLACE INTO TGroupChannel(ID, Name, GroupDeviceID, NO, StreamType, "
                                   "StreamContent, StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, ?, ?, 0, 0, 0, 0)"),
                    {ch->ID, ch->Name, gd.ID, int(ch->NO), int(ch->StreamType)}, "soak channel");
    }

    const Settings &m_settings;
    std::vector<std::unique_ptr<ZKDevice>> m_devices;
    std::vector<std::unique_ptr<ZKGroupDevice>> m_groupDevices;
    QList<ZKGroupChannel *> m_channels;
    std::unique_ptr<ZKVideoScreen> m_grid;
    ZKLocalRecordFileInfosMng m_index;
    ZKRecordScheModelManager m_registry;
    ZKRecordDeviceAccess m_access;
    ZKLocalRecordOperator *m_engine = nullptr;
    ZKLocalRecordStrategy *m_strategy = nullptr;
    QThread m_engineThread;
    DeviceStatusHooks m_statuses;
};

Sample takeSample(double minute, const EmulatorProcess &emulator, const Soak &soak)
{
    Sample s;
    s.minute = minute;
    s.consoleRss = residentOf(QStringLiteral("self"));
    // Blocks in mappings of their own (decoder contexts, pictures) count too.
    const struct mallinfo2 heap = mallinfo2();
    s.consoleHeap = double(heap.uordblks + heap.hblkhd);
    s.emulatorRss = emulator.pid() > 0 ? residentOf(QString::number(emulator.pid())) : 0;
    ZKPlayResources held{};
    ZKPlayGetResources(&held);
    std::printf("%6.1f  %8.1f  %8.1f  %8.1f  %9u %7u %8u %8u %6d  %5d/%-3d %6d\n", minute, s.consoleRss / kMiB,
                s.consoleHeap / kMiB, s.emulatorRss / kMiB, held.instances, held.retired, held.decoders, held.pictures,
                FrameTargets::pooledImages(), soak.playingPanes(), soak.online(), soak.recordFiles());
    std::fflush(stdout);
    return s;
}

double perTenMinutes(double first, double last, double minutes)
{
    return minutes > 0 ? (last - first) / kMiB / minutes * 10.0 : 0.0;
}

} // namespace

int main(int argc, char **argv)
{
    Startup::tuneHeap(); // as the console does
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    QApplication app(argc, argv);
    Settings settings;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args[i];
        const double value = args[i + 1].toDouble();
        if (name == QLatin1String("--minutes"))
            settings.minutes = value;
        else if (name == QLatin1String("--warm-up"))
            settings.warmUp = value;
        else if (name == QLatin1String("--period"))
            settings.period = std::max(0.1, value);
        else if (name == QLatin1String("--drop-every"))
            settings.dropEvery = std::max(0.5, value);
        else if (name == QLatin1String("--down"))
            settings.downSeconds = std::max(1, int(value));
        else if (name == QLatin1String("--switch-every"))
            settings.switchEverySeconds = std::max(5, int(value));
        else if (name == QLatin1String("--devices"))
            settings.devices = std::clamp(int(value), 1, 16);
        else if (name == QLatin1String("--recorded"))
            settings.recorded = std::max(0, int(value));
        else if (name == QLatin1String("--file-minutes"))
            settings.fileMinutes = std::max(1, int(value));
        else if (name == QLatin1String("--port"))
            settings.port = int(value);
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(name));
            return 2;
        }
    }

    initAppIdentity(QCoreApplication::applicationFilePath());
    AppConfig::instance();
    loadUiTextTable(QStringLiteral(ORVADEX_PROGRAM_DIR "/Language/ENU.xml"));
    const QString database = home.filePath(QStringLiteral("soak.db"));
    QFile::copy(QStringLiteral(ORVADEX_PROGRAM_DIR "/default.db"), database);
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    PasswordCipher::setSecretKeyFile(home.filePath(QStringLiteral("secret.key")));
    ZKDatabase::setDatabaseFileName(database);
    startLogWriter();
    if (QZKAdapterPreInit() != 0 || QZKAdapterInit(0, 1) != 0) {
        std::fprintf(stderr, "the device SDKs did not start\n");
        return 1;
    }

    EmulatorProcess emulator(settings, home.path());
    if (!emulator.start()) {
        std::fprintf(stderr, "the emulator did not start on ports %d to %d (--port)\n", settings.port,
                     settings.port + settings.devices - 1);
        return 1;
    }
    std::printf("soak: %.0f min, warm-up %.0f min, a sample every %.1f min, devices dropped every %.1f min for %d s, "
                "grid switched every %d s; %d devices of %d channels (sub stream), %d recorded (a file a %d min)\n",
                settings.minutes, settings.warmUp, settings.period, settings.dropEvery, settings.downSeconds,
                settings.switchEverySeconds, settings.devices, kChannelsPerDevice, settings.recorded,
                settings.fileMinutes);
    Soak soak(settings);
    if (!soak.setUpDevices(emulator)) {
        std::fprintf(stderr, "the devices did not log in\n");
        return 1;
    }
    soak.startRecording(home.filePath(QStringLiteral("volume")));
    const int layouts[] = {16, 4, 9};
    int layout = 0;
    soak.openGrid(layouts[layout]);

    std::printf("   min   con MiB  heap MiB   emu MiB  instances retired decoders pictures pooled  panes/on  files\n");
    std::fflush(stdout);
    std::vector<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    const auto minutesNow = [&] { return double(clock.elapsed()) / 60000.0; };
    double nextDrop = settings.dropEvery;
    double nextSwitch = settings.switchEverySeconds / 60.0;
    double nextSample = settings.warmUp;
    bool down = false;
    double upAgain = 0;
    // Since the emulator started again, until every pane with a channel plays.
    bool comingBack = false;
    double backAt = 0;
    int comebacks = 0, missed = 0;
    double slowest = 0;
    bool ok = true;
    while (minutesNow() < settings.minutes) {
        runEventLoopFor(500);
        const double now = minutesNow();
        // Taken while the emulator runs, before a drop due at the same time: at the same point
        // of each of its lives when the period is a multiple of --drop-every.
        if (!down && now >= nextSample) {
            samples.push_back(takeSample(now, emulator, soak));
            nextSample += settings.period;
        }
        if (!down && now >= nextDrop) {
            if (comingBack) {
                ++missed;
                std::printf("at %.1f min, before a drop: %d of %d panes playing since the comeback at %.1f min\n", now,
                            soak.playingPanes(), soak.panesWithChannels(), backAt);
                std::fflush(stdout);
                comingBack = false;
            }
            emulator.stop();
            down = true;
            upAgain = now + settings.downSeconds / 60.0;
            nextDrop += settings.dropEvery;
            // The page closed while the devices are away, and opened again.
            soak.closeGrid();
            soak.openGrid(layouts[layout]);
        } else if (down && now >= upAgain) {
            if (!emulator.start()) {
                std::fprintf(stderr, "the emulator did not start again\n");
                ok = false;
                break;
            }
            down = false;
            comingBack = true;
            backAt = minutesNow();
            ++comebacks;
        }
        if (comingBack && soak.online() == settings.devices && soak.playingPanes() == soak.panesWithChannels()) {
            comingBack = false;
            slowest = std::max(slowest, (minutesNow() - backAt) * 60.0);
        }
        if (now >= nextSwitch) {
            layout = (layout + 1) % int(std::size(layouts));
            soak.switchGrid(layouts[layout]);
            nextSwitch += settings.switchEverySeconds / 60.0;
        }
    }

    soak.closeGrid();
    soak.stopRecording();
    soak.stopDevices();
    emulator.stop();
    QCoreApplication::sendPostedEvents();
    ZKPlayResources held{};
    ZKPlayGetResources(&held);
    std::printf("after everything stopped: %u instances, %u retired, %u decoders, %u pictures, %d pooled images\n",
                held.instances, held.retired, held.decoders, held.pictures, FrameTargets::pooledImages());
    QZKAdapterRelease();
    stopLogWriter();
    if (comingBack)
        --comebacks; // the run ended before the panes had their time
    std::printf("comebacks: %d, every pane playing again after %d of them (the slowest %.0f s after the emulator "
                "started)\n",
                comebacks, comebacks - missed, slowest);

    if (samples.size() < 2) {
        std::printf("growth per 10 min: too few samples after the warm-up (--minutes, --warm-up, --period)\n");
        return ok ? 0 : 1;
    }
    const Sample &a = samples.front(), &b = samples.back();
    const double span = b.minute - a.minute;
    std::printf("growth per 10 min over %.1f min after the warm-up: console RSS %+.2f MiB, heap %+.2f MiB; "
                "emulator RSS %+.2f MiB (goal: at most 1 MiB each)\n",
                span, perTenMinutes(a.consoleRss, b.consoleRss, span), perTenMinutes(a.consoleHeap, b.consoleHeap, span),
                perTenMinutes(a.emulatorRss, b.emulatorRss, span));
    return ok ? 0 : 1;
}
