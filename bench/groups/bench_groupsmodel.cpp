// Device tree benchmark: the time to add 1,000 devices of 16 channels, to load that tree at
// start, to walk it as a view does, and to rename, move and delete one item. Each single
// operation runs on the GUI thread and must stay under 100 ms.
//   bench_groupsmodel [devices] [channels]
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "db/zkdevicetable.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

namespace {
// Fills a temporary database with devices, builds a device tree from them through one
// ZKGroupsModel, then loads the stored tree into a second model and times single edits on it. The
// database name, the hooks and the current user are process-wide and are set before the first
// model exists; the devices outlive both models. The edits run in a fixed order, as the rows they
// address depend on the moves before them. Steps marked as GUI steps are held to this limit, and
// one overrun makes the program return 1.
constexpr qint64 kGuiBudgetMs = 100;

// Answers device lookups from a map filled by main. The pointers are borrowed from main's devices
// vector, and an unknown ID gives a null pointer. Toasts are dropped.
class BenchHooks : public ZKSubsystemHooks
{
public:
    QHash<qint64, ZKDevice *> devices;
    ZKDevice *deviceById(qint64 id) override { return devices.value(id); }
    void toast(const QString &) override {}
};

int g_overBudget = 0;

// Runs the work once and prints its time. Elapsed time is in whole milliseconds, so 100 still
// passes and 101 is over; with guiStep false the time is printed but not judged.
qint64 timed(const char *what, const std::function<void()> &work, bool guiStep)
{
    QElapsedTimer t;
    t.start();
    work();
    const qint64 ms = t.elapsed();
    const bool over = guiStep && ms > kGuiBudgetMs;
    g_overBudget += over ? 1 : 0;
    std::printf("%-44s %8lld ms%s\n", what, static_cast<long long>(ms), over ? "  OVER 100 ms" : "");
    return ms;
}

// What a view does for every row: index, parent, row count and the roles it paints.
void walk(ZKGroupsModel &model, const QModelIndex &parent, qint64 &cells)
{
    // Depth first, with the model's results thrown away, as just their cost matters. cells goes up
    // by one per row, not per role: ten groups, 1,000 devices and 16,000 channels would make
    // 17,010.
    const int rows = model.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex i = model.index(r, 0, parent);
        model.parent(i);
        for (int role : {0, 1, 3, 33, 35, 37})
            model.data(i, role);
        ++cells;
        walk(model, i, cells);
    }
}
}

int main(int argc, char **argv)
{
    // Must come before QGuiApplication is built, which picks its platform then; offscreen needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int deviceCount = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int channels = argc > 2 ? QByteArray(argv[2]).toInt() : 16;
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("bench.db"));
    // The channel count is stored in a single byte below, where 256 would wrap to 0, hence the
    // limit of 255. Arguments that are not numbers convert to 0 and end here as well, with exit
    // code 2.
    if (deviceCount <= 0 || channels <= 0 || channels > 255
        || !QFile::copy(QStringLiteral(ORVADEX_PROGRAM_DIR "/default.db"), path)) {
        std::fprintf(stderr, "usage: bench_groupsmodel [devices > 0] [channels 1..255]; the default database must be built\n");
        return 2;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    loadUiTextTable(QStringLiteral(ORVADEX_PROGRAM_DIR "/Language/ENU.xml"));
    ZKDatabase::setDatabaseFileName(path);
    BenchHooks hooks;
    setSubsystemHooks(&hooks);
    auto *user = new ZKUser;
    user->ID = 1;
    user->Type = ZKUser::SuperUser;
    Model_ServiceLocator::setCurUser(user);

    std::vector<std::unique_ptr<ZKDevice>> devices;
    {
        ZKDbTransaction transaction;
        ZKDeviceTable table;
        for (int i = 0; i < deviceCount; ++i) {
            auto d = std::make_unique<ZKDevice>();
            d->Name = QStringLiteral("Camera %1").arg(i);
            // Spreads the index over three address bytes so that devices differ: device 300 gets
            // 10.0.1.44.
            d->Address = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
            d->Port = 6000;
            d->ChannelNum = unsigned(channels);
            d->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(channels));
            table.addDevice(d.get());
            // The ID is read after addDevice, since nothing here sets it earlier. The raw pointer
            // stays good when the unique_ptr moves into the vector, because the device itself does
            // not move.
            hooks.devices.insert(d->ID, d.get());
            devices.push_back(std::move(d));
        }
        transaction.commit();
    }
    std::printf("device tree: %d devices x %d channels\n", deviceCount, channels);

    const int groups = 10;
    {
        ZKGroupsModel model;
        timed("add 1 group and 1 device (GUI step)", [&] {
            model.addGroup(QStringLiteral("Group 0"));
            model.addDeviceToGroup(devices[0].get(), model.index(0, 0));
        }, true);
        timed("add every other device (setup)", [&] {
            for (int g = 1; g < groups; ++g)
                model.addGroup(QStringLiteral("Group %1").arg(g));
            // Deals the devices out in turn: device 57 goes to the group at row 7, and 1,000
            // devices make 100 per group. Device 0 is already in the group at row 0.
            for (int i = 1; i < deviceCount; ++i)
                model.addDeviceToGroup(devices[size_t(i)].get(), model.index(i % groups, 0));
        }, false);
        timed("exit write-back", [] {}, false);
    }

    std::unique_ptr<ZKGroupsModel> model;
    // The first model is gone by now, so this one builds its tree from what the database holds.
    // The pointer allows its destruction to be timed at the end.
    timed("load the tree at start", [&] { model = std::make_unique<ZKGroupsModel>(); }, false);
    qint64 cells = 0;
    // A view paints only the rows on screen; the whole walk shows the cost per row.
    const qint64 walkMs = timed("walk every row (index, parent, 6 roles)", [&] { walk(*model, {}, cells); }, false);
    // Milliseconds become microseconds per row: 34 ms over 17,010 rows prints 2.00. An empty tree
    // prints 0 instead of dividing by zero.
    std::printf("%-44s %8lld rows, %.2f us per row\n", "rows walked", static_cast<long long>(cells),
                cells ? walkMs * 1000.0 / double(cells) : 0.0);

    // A plain index is not kept up to date by the model, so this one is last used before the step
    // that moves a group; later steps ask for new ones.
    const QModelIndex firstGroup = model->index(0, 0);
    const int lastRow = model->rowCount(firstGroup) - 1;
    timed("rename a group device", [&] {
        model->renameItem(model->index(lastRow, 0, firstGroup), QStringLiteral("Renamed camera"));
    }, true);
    timed("rename a channel", [&] {
        model->renameItem(model->index(3, 0, model->index(0, 0, firstGroup)), QStringLiteral("Gate"));
    }, true);
    timed("move a group device to another group", [&] {
        model->moveItem(model->index(lastRow, 0, firstGroup), model->index(1, 0), false);
    }, true);
    timed("move a group device inside its group", [&] {
        // The step before took lastRow out of this group, so lastRow - 1 is now its last row: 98
        // of the original 0 to 99 in a default run.
        model->moveItem(model->index(lastRow - 1, 0, firstGroup), model->index(0, 0, firstGroup), true);
    }, true);
    timed("move a group", [&] { model->moveItem(model->index(groups - 1, 0), model->index(0, 0), true); }, true);
    timed("tick a group for an alarm strategy", [&] {
        model->setCurrentAlarmStrategy(1);
        model->setData(model->index(0, 0), 2, ZKGroupsModel::AlarmConfigRole);
    }, true);
    // The three deletions aim at the groups in rows 2, 3 and 4, so none works on a group that an
    // earlier deletion has already changed.
    timed("delete a group device", [&] { model->deleteItem(model->index(0, 0, model->index(2, 0))); }, true);
    timed("delete a channel", [&] {
        model->deleteItem(model->index(0, 0, model->index(0, 0, model->index(3, 0))));
    }, true);
    timed("delete a group", [&] { model->deleteItem(model->index(4, 0)); }, true);
    // Destroys the model inside the timer, while the user and the hooks are still set.
    timed("exit write-back of the loaded tree", [&] { model.reset(); }, false);

    Model_ServiceLocator::setCurUser(nullptr);
    // hooks is a local of main, so its registration is cleared before it goes out of scope.
    setSubsystemHooks(nullptr);
    std::printf("%d GUI step(s) over %lld ms\n", g_overBudget, static_cast<long long>(kGuiBudgetMs));
    return g_overBudget == 0 ? 0 : 1;
}
