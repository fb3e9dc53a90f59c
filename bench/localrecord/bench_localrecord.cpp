// bench_localrecord [--seconds S] [--channels N] [--stream 0|1]
//
// Emulated devices of four channels each stream to the console's recording engine, which runs
// on its own thread with its 400 ms tick and records every channel by an all-day strategy into
// record files below a temporary save path. Prints the process CPU time per recorded channel
// (share of one core), the write rate to disk, the files made, and the pictures the play library
// decoded (one preview picture per file; the recorded video itself is never decoded).

#include "common/appconfig.h"
#include "common/appidentity.h"
#include "db/zkdatabase.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordschedule.h"
#include "localrecord/zktreemodel.h"

#include <play/zkplay.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "../common/eventloop.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using bench::processCpuSeconds;
using bench::runEventLoopFor;
using bench::waitFor;

namespace {
constexpr int kChannelsPerDevice = 4;

// Adds up the sizes of the .rf, .mp4 and .avi files in the folder and its subfolders. The count
// behind files is raised, not reset, so the caller sets it to zero first; the pointer must not be
// null.
qint64 bytesBelow(const QString &folder, int *files)
{
    qint64 bytes = 0;
    QDirIterator it(folder, {QStringLiteral("*.rf"), QStringLiteral("*.mp4"), QStringLiteral("*.avi")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
        ++*files;
    }
    return bytes;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // The environment is set before QApplication is built, because Qt picks its platform plugin in
    // that constructor; set later, offscreen would have no effect. HOME points into the temporary
    // folder so that lookups through it stay off the user's own files.
    qputenv("HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    QApplication app(argc, argv);
    double seconds = 60;
    int channelCount = 16;
    int stream = 0;
    const QStringList args = app.arguments();
    // Stops one short of the end, so args[i + 1] exists for each option looked at; an option given
    // last without a value is ignored and its default stays.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--channels"))
            channelCount = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--stream"))
            stream = args[i + 1].toInt();
    }

    initAppIdentity(QCoreApplication::applicationFilePath());
    AppConfig::instance();
    const QString db = home.filePath(QStringLiteral("bench.db"));
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/default.db"), db)) {
        std::fprintf(stderr, "default.db not found next to the benchmark\n");
        return 1;
    }
    // QFile::copy carries over the permissions of the source, so a read-only default.db would
    // leave a copy that cannot be written.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    ZKDatabase::setDatabaseFileName(db);

    // One save path on the temporary folder, reported as roomy.
    Platform::DiskVolume volume;
    volume.rootPath = home.filePath(QStringLiteral("volume"));
    QDir().mkpath(volume.rootPath);
    ZKTreeModel::setVolumeSource([volume] { return QList<Platform::DiskVolume>{volume}; });
    // The cast comes before the shift because 100000 << 20 is 104,857,600,000, far beyond a 32-bit
    // int. With fixed figures the reported space does not depend on how full the real disk is.
    ZKLocalDiskInfo::setMeasurement([](const QString &) {
        return std::optional<Platform::DiskSpace>(
            Platform::DiskSpace{QStringLiteral("/"), quint64(100000) << 20, quint64(90000) << 20});
    });
    ZKTreeModel::getInstance()->refreshSavePaths();

    QZKAdapterPreInit();
    QZKAdapterInit(0, 1);
    orvadex::emu::Options options;
    // Rounds up to whole devices: 16 channels give 19 / 4 = 4 devices, 17 give 20 / 4 = 5, the
    // fifth adding just one recorded channel.
    options.devices = (channelCount + kChannelsPerDevice - 1) / kChannelsPerDevice;
    orvadex::emu::Emulator emulator(options);
    for (int d = 0; d < options.devices; ++d) {
        orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
        spec.name = "rec-" + QByteArray::number(d);
        spec.channels = spec.analogChannels = kChannelsPerDevice;
        spec.zeroChannel = false;
        emulator.setSpec(d, spec);
    }
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(error));
        return 1;
    }

    ZKLocalRecordFileInfosMng index;
    ZKRecordScheModelManager registry;
    ZKRecordDeviceAccess access;
    // Gets pointers to the three locals above, so it is deleted by hand at the end of main while
    // they still exist.
    auto *engine = new ZKLocalRecordOperator(&registry, &access, &index);
    ZKLocalRecordStrategy *strategy = registry.newStrategy(QStringLiteral("Strategy0"));
    strategy->LocalRecordStreamType = quint16(stream);
    auto *week = new ZKLocalRecordStrategyTime;
    week->StrategyID = strategy->ID;
    week->NomalRecord.fill(true);
    registry.addTime(week);

    std::vector<std::unique_ptr<ZKDevice>> devices;
    std::vector<std::unique_ptr<ZKGroupDevice>> groupDevices;
    QList<ZKGroupChannel *> channels;
    for (int d = 0; d < options.devices; ++d) {
        auto device = std::make_unique<ZKDevice>();
        device->ID = 500 + d;
        device->Name = QStringLiteral("Bench %1").arg(d);
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = emulator.port(d);
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("admin123");
        device->ChannelNum = kChannelsPerDevice;
        auto gd = std::make_unique<ZKGroupDevice>(device.get(), 0, nullptr);
        // The IDs are spaced so that none collide: device 501 gets group device 5010 and channels
        // 5011 to 5014, and the next group device starts at 5020.
        gd->ID = device->ID * 10;
        for (int c = 0; c < kChannelsPerDevice && channels.size() < channelCount; ++c) {
            auto *ch = new ZKGroupChannel(QStringLiteral("CH%1").arg(c + 1), ushort(c), gd->ID, ushort(c), gd.get());
            ch->ID = gd->ID + c + 1;
            ch->setDevice(device.get());
            ch->recordStrategy = strategy;
            ch->scheduleStarted = ch->scheduleChecked = true;
            strategy->appendChannel(ch);
            gd->channels().append(ch);
            channels.append(ch);
        }
        device->login();
        // Moving the unique_ptr leaves the device at its address, so the raw pointers given to the
        // group device and the channels stay valid.
        devices.push_back(std::move(device));
        groupDevices.push_back(std::move(gd));
    }
    // The result is not checked: after 30 seconds the run goes on with whatever is online, and a
    // shortfall shows in the recording count and the exit code.
    waitFor([&] {
        return std::all_of(devices.begin(), devices.end(), [](const auto &d) { return d->status() == ZKDevice::Online; });
    }, 30000);

    QThread thread;
    // The engine moves before the thread starts, so that doWork, triggered by the thread's started
    // signal, runs on that thread and not on the main one.
    engine->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, engine, &ZKLocalRecordOperator::doWork);
    thread.start();
    // Measure once every channel records.
    waitFor([&] {
        return std::all_of(channels.begin(), channels.end(), [&](ZKGroupChannel *c) { return engine->hasFileAttempt(c); });
    }, 30000);
    int recording = 0;
    for (ZKGroupChannel *c : channels)
        recording += engine->hasFileAttempt(c) ? 1 : 0;
    int filesBefore = 0;
    // Both folder scans lie outside the CPU reading, this one before cpu0 and the second after cpu
    // is taken, so their cost does not count as recording.
    const qint64 bytesBefore = bytesBelow(volume.rootPath, &filesBefore);
    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEventLoopFor(int(seconds * 1000));
    // The rates divide by the time that really passed, since the event loop may run a little
    // longer than asked. The CPU time is that of the whole process, the emulator included.
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double cpu = processCpuSeconds() - cpu0;
    uint64_t decoded = 0;
    uint64_t received = 0;
    for (ZKGroupChannel *c : channels) {
        ZKPlayStatistics s{};
        PlayContext *context = engine->previewContext(c);
        if (context && ZKPlayGetStatistics(context->instance, &s) == ZKPLAY_OK) {
            decoded += s.framesDecoded;
            received += s.framesReceived;
        }
    }
    int filesAfter = 0;
    const qint64 bytesAfter = bytesBelow(volume.rootPath, &filesAfter);

    // Runs quitWork on the engine's thread and waits for it to return, so that thread's event loop
    // must still be running; from the engine's own thread this call would deadlock. The index is
    // read further down, once the thread has ended.
    QMetaObject::invokeMethod(engine, &ZKLocalRecordOperator::quitWork, Qt::BlockingQueuedConnection);
    engine->stopAllRecords();
    thread.quit();
    thread.wait();
    int closed = 0;
    for (const ZKLocalRecordFileInfo *f : index.fileInfos())
        closed += f->closed ? 1 : 0;

    // Example: 9.6 s of CPU in 60 s over 16 channels is 9.6 / 60 / 16 * 100 = 1 % per channel, and
    // 16 % for the process. With nothing recording the figure is 0 instead of a division by zero.
    const double perChannel = recording > 0 ? cpu / elapsed / recording * 100.0 : 0;
    std::printf("channels recording     %d of %d (stream %d)\n", recording, channelCount, stream);
    std::printf("measured               %.1f s\n", elapsed);
    std::printf("CPU per channel        %.2f %% of one core (process %.2f %%)\n", perChannel, cpu / elapsed * 100.0);
    std::printf("write rate             %.2f MB/s (%.1f kB/s per channel)\n",
                double(bytesAfter - bytesBefore) / elapsed / 1e6,
                double(bytesAfter - bytesBefore) / elapsed / 1e3 / std::max(1, recording));
    std::printf("frames received        %llu, pictures decoded %llu (one per file)\n",
                (unsigned long long)received, (unsigned long long)decoded);
    std::printf("files                  %d, index entries %lld, closed %d\n", filesAfter,
                (long long)index.fileInfos().size(), closed);
    std::fflush(stdout);
    delete engine;
    for (ZKGroupChannel *c : channels)
        strategy->removeChannel(c);
    for (auto &d : devices)
        d->logout(0);
    // The group devices were built on pointers to the devices, so they go first; the adapter is
    // released last, after the devices have logged out and been destroyed.
    groupDevices.clear();
    devices.clear();
    QZKAdapterRelease();
    // 0 means that every requested channel recorded, 2 that the count fell short; the setup
    // failures above return 1.
    return recording == channelCount ? 0 : 2;
}
