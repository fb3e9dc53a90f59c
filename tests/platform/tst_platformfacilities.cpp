/*
 * Checks what the platform layer reads from Linux: processor times, the mount table, disks and
 * their identities, open files, and sound output. Most parsers take their input as an argument, so
 * the tests hand them mount tables, a made-up sysfs tree or a made-up /proc, and the outcome does
 * not depend on the machine. Other tests then ask the same questions of the running system. Those
 * that need a real mount skip themselves where mounting is refused. Each test builds its files in
 * temporary folders, and objects that mount something are declared after the folder they mount on,
 * so that they are destroyed before it.
 */
#include "platform/diskvolumes.h"
#include "platform/filefacts.h"
#include "platform/processortimes.h"
#include "platform/soundoutput.h"
#include "loopdisk.h"
#include "programdir.h"
#include "smalldisk.h"
#include "testwait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

class tst_PlatformFacilities : public QObject
{
    Q_OBJECT

private slots:
    void procStatParsing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint64>("idle");
        QTest::addColumn<quint64>("kernel");
        QTest::addColumn<quint64>("user");
        // The fields are user, nice, system, idle, iowait, irq, softirq and steal. Idle is 800 +
        // 20 = 820, user is 100 + 5 = 105, and kernel includes the idle time: 50 + 820 + 3 + 2 + 1
        // = 876.
        QTest::newRow("full line") << QByteArray("cpu  100 5 50 800 20 3 2 1 0 0\ncpu0 1 2 3 4\n")
                                   << true << quint64(820) << quint64(876) << quint64(105);
        // Fields that are not there count as 0: idle is 80 and kernel 10 + 80 = 90.
        QTest::newRow("old kernel, four fields") << QByteArray("cpu 10 0 10 80\n") << true << quint64(80)
                                                 << quint64(90) << quint64(10);
        // The name must be exactly "cpu": the line of a single core is not taken for the total.
        QTest::newRow("per-core line only") << QByteArray("cpu0 1 2 3 4\n") << false << quint64(0) << quint64(0) << quint64(0);
        QTest::newRow("garbage number") << QByteArray("cpu 1 x 3 4\n") << false << quint64(0) << quint64(0) << quint64(0);
        QTest::newRow("empty") << QByteArray() << false << quint64(0) << quint64(0) << quint64(0);
    }

    void procStatParsing()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        ProcessorTimes t;
        QCOMPARE(parseProcStat(text, t), ok);
        // After a refused text the times are not looked at; only the return value counts then.
        if (ok) {
            QTEST(t.idle, "idle");
            QTEST(t.kernel, "kernel");
            QTEST(t.user, "user");
        }
    }

    void loadBetweenSamples_data()
    {
        QTest::addColumn<int>("idleDelta");
        QTest::addColumn<int>("busyDelta");
        QTest::addColumn<int>("percent");
        QTest::newRow("idle") << 100 << 0 << 0;
        QTest::newRow("quarter") << 75 << 25 << 25;
        QTest::newRow("full") << 0 << 40 << 100;
        QTest::newRow("no time passed") << 0 << 0 << 0;
    }

    void loadBetweenSamples()
    {
        QFETCH(int, idleDelta);
        QFETCH(int, busyDelta);
        QFETCH(int, percent);
        const ProcessorTimes a{1000, 3000, 500};
        // Kernel time contains idle time, so the idle delta is added to both. The row "quarter"
        // gives 75 kernel + 25 user = 100 in total, of which 75 idle, and so a load of 25 percent.
        const ProcessorTimes b{a.idle + quint64(idleDelta), a.kernel + quint64(idleDelta), a.user + quint64(busyDelta)};
        QCOMPARE(processorLoadPercent(a, b), percent);
        // With the samples swapped the counters run backwards. The unsigned differences would wrap
        // to huge values, so the load has to come out as 0.
        QCOMPARE(processorLoadPercent(b, a), 0);
    }

    void realSamplesAreReadable()
    {
        ProcessorTimes t;
        QVERIFY(readProcessorTimes(t));
        // Holds on a real machine because kernel time includes idle time; subtracting idle from it
        // cannot wrap below 0.
        QVERIFY(t.kernel >= t.idle);
    }

    void volumesAreRealDisks()
    {
        QVERIFY(isPseudoFileSystem("proc"));
        QVERIFY(isPseudoFileSystem("tmpfs"));
        QVERIFY(!isPseudoFileSystem("ext4"));
        for (const DiskVolume &v : diskVolumes()) {
            QVERIFY(!isPseudoFileSystem(v.fileSystem.toLatin1()));
            QVERIFY(v.freeBytes <= v.totalBytes);
        }
        QTemporaryDir dir;
        // The folder is not there yet, as with a storage path before its first use; the free space
        // has to be that of the disk it would be created on.
        QVERIFY(diskFreeBytes(dir.filePath(QStringLiteral("not/yet/created"))) > 0);
        // A measurement that cannot be made has no value rather than a size of 0.
        QVERIFY(!diskSpace(QString()));
        const std::optional<DiskSpace> space = diskSpace(dir.path());
        // The optional is tested before it is dereferenced: a temporary folder that exists must be
        // measurable.
        QVERIFY(space && !space->rootPath.isEmpty());
        QVERIFY(space->totalBytes >= space->freeBytes);
    }

    // One line of the table as every reader of it sees it: the fields by name, the paths with
    // "\ooo" turned back into the character (only three octal digits are one), the tail after
    // "-" where the line has one in its place, and lines too short skipped.
    void aMountLineIsReadIntoItsFields_data()
    {
        QTest::addColumn<QByteArray>("line");
        // 0 or 1, as each row is a single line. With 0 the line was skipped and the columns after
        // it are not compared.
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QByteArray>("fileSystem");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("complete");
        // "master:1" is an optional field. Their number varies from line to line, so the file
        // system and the source are found by the "-" and not by a fixed position.
        QTest::newRow("plain") << QByteArray("36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue")
                               << 1 << "/mnt1" << "/mnt2" << QByteArray("rw,noatime") << QByteArray("ext3") << "/dev/root" << true;
        QTest::newRow("no optional fields") << QByteArray("22 1 8:1 / / ro - ext4 /dev/sda1 rw") << 1 << "/" << "/"
                                            << QByteArray("ro") << QByteArray("ext4") << "/dev/sda1" << true;
        QTest::newRow("space in the mount point") << QByteArray("33 21 8:49 / /mnt/video\\040store rw - ext4 /dev/sdd1 rw")
                                                  << 1 << "/" << "/mnt/video store" << QByteArray("rw") << QByteArray("ext4")
                                                  << "/dev/sdd1" << true;
        // The escapes are octal character codes: 011 is a tab, 012 a newline, 040 a space and 134
        // a backslash. The source field is unescaped as well as the two paths.
        QTest::newRow("tab, newline and backslash")
            << QByteArray("40 21 8:2 /a\\011b /x\\012y\\134z rw - xfs /dev/my\\040disk rw") << 1 << "/a\tb"
            << "/x\ny\\z" << QByteArray("rw") << QByteArray("xfs") << "/dev/my disk" << true;
        QTest::newRow("escape at the end") << QByteArray("41 21 8:3 / /end\\040 rw - ext4 /dev/sdb rw") << 1 << "/"
                                           << "/end " << QByteArray("rw") << QByteArray("ext4") << "/dev/sdb" << true;
        // "\04" ends after two digits and "\089" has digits above 7, so both stay in the path as
        // they are written.
        QTest::newRow("no escape: short, not octal")
            << QByteArray("42 21 8:4 / /a\\04 rw - ext4 /b\\089 rw") << 1 << "/" << "/a\\04" << QByteArray("rw")
            << QByteArray("ext4") << "/b\\089" << true;
        // The line is kept for its paths, but without a tail it is marked incomplete and its
        // options stay empty, although "rw" stands in their place.
        QTest::newRow("no tail") << QByteArray("43 21 8:5 / /srv rw") << 1 << "/" << "/srv" << QByteArray() << QByteArray()
                                 << QString() << false;
        // After the "-" there is a type but no source, so the tail counts as missing and not even
        // "ext4" is taken from it.
        QTest::newRow("tail cut short") << QByteArray("44 21 8:6 / /srv rw - ext4") << 1 << "/" << "/srv" << QByteArray()
                                        << QByteArray() << QString() << false;
        // The "-" stands where the options belong. It is not accepted as the separator there, so
        // the line is treated like one with no tail.
        QTest::newRow("dash before the options") << QByteArray("45 21 8:7 / /srv - ext4 /dev/sdc rw") << 1 << "/" << "/srv"
                                                 << QByteArray() << QByteArray() << QString() << false;
        // Four fields end before the mount point, so there is no path to report and no entry is
        // made.
        QTest::newRow("too short") << QByteArray("46 21 8:8 /") << 0 << QString() << QString() << QByteArray() << QByteArray()
                                   << QString() << false;
        QTest::newRow("empty") << QByteArray() << 0 << QString() << QString() << QByteArray() << QByteArray() << QString()
                               << false;
    }

    void aMountLineIsReadIntoItsFields()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, entries);
        const QList<MountEntry> read = mountEntries(line + "\n");
        QCOMPARE(read.size(), entries);
        if (entries == 0)
            return;
        const MountEntry &m = read.first();
        // The first three fields are taken over as text; joined with spaces they must equal the
        // start of the line, for example "36 35 98:0".
        QCOMPARE(m.id + ' ' + m.parent + ' ' + m.majorMinor, line.split(' ').mid(0, 3).join(' '));
        QTEST(m.root, "root");
        QTEST(m.mountPoint, "mountPoint");
        QTEST(m.options, "options");
        QTEST(m.fileSystem, "fileSystem");
        QTEST(m.source, "source");
        QTEST(m.complete, "complete");
    }

    void aTableIsReadLineByLine()
    {
        // Of the five lines, the blank one and "garbage" yield nothing, which leaves three entries
        // in table order. The last line has no newline at its end and must still be read.
        const QByteArray table = "21 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
                                 "\n"
                                 "garbage\n"
                                 "22 21 0:5 / /dev rw,nosuid - devtmpfs udev rw\n"
                                 "23 21 0:6 / /last rw - tmpfs tmpfs rw";
        const QList<MountEntry> read = mountEntries(table);
        QCOMPARE(read.size(), 3);
        QCOMPARE(read.at(0).mountPoint, QStringLiteral("/"));
        QCOMPARE(read.at(1).mountPoint, QStringLiteral("/dev"));
        QCOMPARE(read.at(1).parent, QByteArray("21"));
        QCOMPARE(read.at(2).mountPoint, QStringLiteral("/last"));
        QCOMPARE(read.at(2).fileSystem, QByteArray("tmpfs"));
    }

    // The mount point is the mount the table shows covering the path: a folder bind-mounted on
    // the same disk (a service's private /tmp) is one of its own, the innermost of nested mounts
    // wins, a mount covered by a later one over a folder above it is passed by, names are
    // unescaped and match whole. A table that shows no root (a chroot's) shows no path.
    void aMountPointIsTheMountTheTableShows_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mountPoint");
        // The order of the lines matters: /mnt/old (35) comes after /mnt/old/inner (34) and hides
        // it, and 37 is mounted on top of 36 at the same /media.
        const QByteArray machine = "21 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
                                   "22 21 0:5 / /dev rw,nosuid - devtmpfs udev rw\n"
                                   "30 21 254:1 /var/ci/tmp-src /tmp/ci/tmp rw,relatime - ext4 /dev/vda1 rw\n"
                                   "31 21 8:17 / /srv rw - ext4 /dev/sdb1 rw\n"
                                   "32 31 8:33 / /srv/video rw - ext4 /dev/sdc1 rw\n"
                                   "33 21 8:49 / /mnt/video\\040store rw - ext4 /dev/sdd1 rw\n"
                                   "34 21 8:65 / /mnt/old/inner rw - ext4 /dev/sde1 rw\n"
                                   "35 21 0:40 / /mnt/old rw - tmpfs tmpfs rw\n"
                                   "36 21 0:41 / /media rw - tmpfs tmpfs rw\n"
                                   "37 36 0:42 / /media rw - tmpfs tmpfs rw\n"
                                   "garbage line\n";
        // Neither line mounts "/", and the parent 40 is not in the table.
        const QByteArray chroot = "50 40 0:5 / /proc rw - proc proc rw\n"
                                  "51 40 0:6 / /dev rw - devtmpfs udev rw\n";
        // The root's parent 590 is missing here too, but a line for "/" is present, and that is
        // what makes the table usable.
        const QByteArray container = "600 590 0:50 / / rw - overlay overlay rw\n"
                                     "601 600 0:51 / /proc rw - proc proc rw\n";
        QTest::newRow("system disk") << machine << "/home/user/video" << "/";
        QTest::newRow("the root") << machine << "/" << "/";
        QTest::newRow("bind-mounted TMPDIR, same disk") << machine << "/tmp/ci/tmp/qt-abc" << "/tmp/ci/tmp";
        QTest::newRow("the bind mount itself") << machine << "/tmp/ci/tmp" << "/tmp/ci/tmp";
        // "/tmp/ci/tmpx" starts with the text "/tmp/ci/tmp" without lying below it. A match has to
        // end at a slash or at the end of the path, so only "/" is left.
        QTest::newRow("a longer name beside it") << machine << "/tmp/ci/tmpx/a" << "/";
        QTest::newRow("nested, inner") << machine << "/srv/video/20260101" << "/srv/video";
        // One letter more than the inner mount /srv/video, so the path belongs to /srv.
        QTest::newRow("nested, outer") << machine << "/srv/videos" << "/srv";
        QTest::newRow("escaped name") << machine << "/mnt/video store/a b" << "/mnt/video store";
        // The longest matching name would be /mnt/old/inner, but the later mount on /mnt/old
        // covers that folder, so a path below it is now on the covering mount.
        QTest::newRow("covered by a later mount above") << machine << "/mnt/old/inner/a" << "/mnt/old";
        QTest::newRow("mounted over another") << machine << "/media/stick" << "/media";
        QTest::newRow("container root") << container << "/var/lib" << "/";
        QTest::newRow("chroot: no root shown") << chroot << "/home/user" << "";
        // The line for /proc does match this path, yet the answer is empty: without a root in the
        // table, none of its mounts are used.
        QTest::newRow("chroot: a mount inside it") << chroot << "/proc/self" << "";
        QTest::newRow("empty table") << QByteArray() << "/home" << "";
        // Mount points are absolute, so a relative path has no match, not even the root.
        QTest::newRow("relative path") << machine << "home" << "";
    }

    void aMountPointIsTheMountTheTableShows()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, path);
        QTEST(mountPointIn(table, path), "mountPoint");
    }

    // With this machine's table the mount point is the one Qt names; the table is read before the
    // device is: a folder that the table shows as a mount point is one.
    void theTopOfAFileSystemIsItsMountPoint()
    {
        QTemporaryDir dir;
        const QString mounted = QStorageInfo(dir.path()).rootPath();
        // Qt can fail to name a root path, for instance in a chroot; there is nothing to compare
        // with then.
        if (!mounted.isEmpty())
            QCOMPARE(topOfFileSystem(dir.path()), mounted);
        QCOMPARE(topOfFileSystem(QStringLiteral("/")), QStringLiteral("/"));
        // Unlike the free space, the top is not guessed for a path that does not exist: the answer
        // is empty.
        QVERIFY(topOfFileSystem(dir.filePath(QStringLiteral("missing"))).isEmpty());

        // The links in the path are resolved first, because a mount table holds real paths and the
        // temporary folder may be reached through a link.
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/in it")));
        // The table has to carry the name as the kernel writes it; an unescaped space in it would
        // split the path into two fields.
        QByteArray escaped = QFile::encodeName(folder);
        escaped.replace(" ", "\\040");
        // The table claims a bind mount on the folder that does not exist on the machine. Going by
        // device numbers would climb past the folder, so getting the folder back shows that the
        // table's answer was used.
        const QByteArray table = "21 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
                                 "30 21 254:1 /src " + escaped + " rw - ext4 /dev/vda1 rw\n";
        QCOMPARE(topOfFileSystemIn(table, folder + QStringLiteral("/in it")), folder);
        QCOMPARE(topOfFileSystemIn(table, QStringLiteral("/")), QStringLiteral("/"));
    }

    // Where the table does not show the path (a chroot) or cannot be read, the top is found by
    // going up while the device stays the path's: the top of the disk holding the folder.
    void withoutTheTableTheTopIsFoundByDevice_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::newRow("chroot") << QByteArray("50 40 0:5 / /proc rw - proc proc rw\n");
        QTest::newRow("unreadable") << QByteArray();
    }

    void withoutTheTableTheTopIsFoundByDevice()
    {
        QFETCH(QByteArray, table);
        QTemporaryDir dir;
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        const QString top = topOfFileSystemIn(table, folder);
        // The top must be the folder itself or one above it. The added slash keeps a sibling such
        // as "/tm" from passing as a parent of "/tmp/x".
        QVERIFY2(top == QLatin1String("/") || folder == top || folder.startsWith(top + QLatin1Char('/')), qPrintable(top));
        struct stat own{}, atTop{}, above{};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &own), 0);
        QCOMPARE(::stat(QFile::encodeName(top).constData(), &atTop), 0);
        // The first half of the proof: the top found lies on the same device as the folder.
        QCOMPARE(atTop.st_dev, own.st_dev);
        // The second half: one level higher the device is a different one, so the climb did not
        // stop too early. The root has no level above it to compare.
        if (top != QLatin1String("/")) {
            QCOMPARE(::stat(QFile::encodeName(QFileInfo(top).absolutePath()).constData(), &above), 0);
            QVERIFY(above.st_dev != own.st_dev);
        }
        // With no table to help, a missing path has no device to follow and gives an empty answer.
        QVERIFY(topOfFileSystemIn(table, dir.filePath(QStringLiteral("missing"))).isEmpty());
    }

    // The same with a disk of the test's own mounted over a folder: its folder is the top.
    void aChrootsDiskIsFoundByDevice()
    {
        QTemporaryDir dir;
        const QString target = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/mounted");
        QVERIFY(QDir().mkpath(target));
        // Mounting takes rights that the user running the test may not have, which is why the
        // result is asked for before anything relies on it.
        SmallDisk disk(target, "1m");
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + disk.error()));
        QVERIFY(QDir().mkpath(target + QStringLiteral("/recordings/day")));
        // The table says nothing about the target, so both answers below have to come from the
        // device number changing at the mounted folder.
        const QByteArray chroot = "50 40 0:5 / /proc rw - proc proc rw\n";
        QCOMPARE(topOfFileSystemIn(chroot, target + QStringLiteral("/recordings/day")), target);
        // Asked about the mount point itself, the search must stop at once and not go on to the
        // folder above.
        QCOMPARE(topOfFileSystemIn(chroot, target), target);
        // This machine's table shows the mount.
        QCOMPARE(topOfFileSystem(target + QStringLiteral("/recordings/day")), target);
        // The last folder is missing, but its parent is on the small disk, so that disk is
        // measured and named.
        const std::optional<DiskSpace> space = diskSpace(target + QStringLiteral("/recordings/not yet"));
        QVERIFY(space);
        QCOMPARE(space->rootPath, target);
    }

    // Only disks built into the PC are fixed: a stick, a disk on USB, a loop image, a RAM or
    // network block device, a network share, an in-memory file system, a folder bind-mounted
    // elsewhere or a disk mounted a second time are not.
    void fixedDisksLeaveOutWhatIsNoDisk()
    {
        QTemporaryDir sys;
        // Builds one device the way sysfs shows it. For 8:17 that is the folder .../block/sdb/sdb1
        // with a file "partition" in it, the "removable" flag one level up in sdb, and a link
        // dev/block/8:17 to the partition's folder.
        const auto device = [&sys](const QByteArray &majorMinor, const QString &path, bool removable, bool partition) {
            const QString dir = sys.filePath(QStringLiteral("devices/") + path);
            QDir().mkpath(dir);
            if (partition)
                QFile(dir + QStringLiteral("/partition")).open(QIODevice::WriteOnly);
            // The kernel keeps the removable flag with the whole disk and not with its partitions.
            const QString disk = partition ? QFileInfo(dir).absolutePath() : dir;
            QFile flag(disk + QStringLiteral("/removable"));
            if (flag.open(QIODevice::WriteOnly))
                flag.write(removable ? "1\n" : "0\n");
            QDir().mkpath(sys.filePath(QStringLiteral("dev/block")));
            QFile::link(dir, sys.filePath(QStringLiteral("dev/block/") + QString::fromLatin1(majorMinor)));
        };
        // A whole disk with a file system directly on it, without a partition, must be found too.
        device("254:0", QStringLiteral("pci0/virtio1/block/vda"), false, false);
        device("8:17", QStringLiteral("pci0/ata2/block/sdb/sdb1"), false, true);
        // The flag on sdc, the disk above this partition, is what rules it out.
        device("8:33", QStringLiteral("pci0/ata3/block/sdc/sdc1"), true, true);
        // Its removable flag is 0, as USB disks often report, so only the "usb1" in the device
        // path tells it from a built-in disk.
        device("8:49", QStringLiteral("pci0/usb1/1-1/block/sdd/sdd1"), false, true);
        // This one and nbd0 are not marked removable either; what sets them apart is that they lie
        // under "virtual".
        device("7:0", QStringLiteral("virtual/block/loop0"), false, false);
        device("43:0", QStringLiteral("virtual/block/nbd0"), false, false);
        // 8:17 appears three times: the plain mount (29) counts, the one whose root is /recordings
        // (34) is a bind mount, and 35 repeats a disk already listed. 9:9 has no entry in the
        // sysfs tree, so nothing is known about it and it is left out.
        const QByteArray mountInfo =
            "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
            "29 28 8:17 / /srv/video\\040store rw,relatime - ext4 /dev/sdb1 rw\n"
            "30 28 8:33 / /media/stick rw - vfat /dev/sdc1 rw\n"
            "31 28 8:49 / /media/usbdisk rw - ext4 /dev/sdd1 rw\n"
            "32 28 7:0 / /mnt/image rw - ext4 /dev/loop0 rw\n"
            "33 28 43:0 / /mnt/nbd rw - ext4 /dev/nbd0 rw\n"
            "34 28 8:17 /recordings /mnt/bound rw - ext4 /dev/sdb1 rw\n"
            "35 28 8:17 / /mnt/again ro - ext4 /dev/sdb1 rw\n"
            "36 28 0:40 / /mnt/share rw - cifs //nas/share rw\n"
            "37 28 0:41 / /mnt/memory rw - tmpfs tmpfs rw\n"
            "38 28 0:42 / /mnt/fuse rw - fuse.sshfs host:/ rw\n"
            "39 28 9:9 / /mnt/unknown rw - ext4 /dev/gone rw\n"
            "garbage line\n";
        QStringList roots;
        for (const DiskVolume &v : fixedDisksIn(mountInfo, sys.path()))
            roots << v.rootPath;
        // The order is that of the table, and the path comes back with its space unescaped, ready
        // to be used as a folder name.
        QCOMPARE(roots, (QStringList{QStringLiteral("/"), QStringLiteral("/srv/video store")}));
        QCOMPARE(fixedDisksIn(mountInfo, sys.path()).at(1).device, QStringLiteral("/dev/sdb1"));
        // An unreadable mount table gives no disks at all rather than a guess from sysfs.
        QVERIFY(fixedDisksIn(QByteArray(), sys.path()).isEmpty());
    }

    // A volume's identity is its file system's UUID: where udev names none, it is read from the
    // ext2/3/4 superblock of the mount's source; another file system, a source that is no ext
    // file system, or a device not mounted gives none.
    void aVolumeIsKnownByItsFileSystemIdentity_data()
    {
        QTest::addColumn<QByteArray>("fileSystem");
        QTest::addColumn<bool>("magic");
        QTest::addColumn<quint64>("device");
        QTest::addColumn<QString>("identity");
        // The major number goes above the low eight bits and the minor into them: 7:3 is 7 * 256 +
        // 3 = 1795, matching the "7:3" line of the table below.
        const quint64 loop3 = (quint64(7) << 8) | 3;
        QTest::newRow("ext4 superblock") << QByteArray("ext4") << true << loop3
                                         << QStringLiteral("00112233-4455-6677-8899-aabbccddeeff");
        // The UUID bytes are written to the image in this row as well, so only the missing magic
        // can make the answer empty.
        QTest::newRow("no ext magic") << QByteArray("ext4") << false << loop3 << QString();
        // The image holds a valid superblock, but the table calls the file system xfs, so the ext
        // layout must not be applied to it.
        QTest::newRow("another file system") << QByteArray("xfs") << true << loop3 << QString();
        // 7:4 has no line in the table, so there is no source to read from.
        QTest::newRow("device not mounted") << QByteArray("ext4") << true << ((quint64(7) << 8) | 4) << QString();
    }

    void aVolumeIsKnownByItsFileSystemIdentity()
    {
        QFETCH(QByteArray, fileSystem);
        QFETCH(bool, magic);
        QFETCH(quint64, device);
        QFETCH(QString, identity);
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("disk image"));
        QFile f(image);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The superblock starts 1024 bytes into the device, which leaves room in the first 4096
        // bytes for the fields used here.
        QByteArray block(4096, '\0');
        if (magic) {
            // The magic number 0xEF53 lies at offset 56 of the superblock in little-endian order,
            // the low byte first.
            block[1024 + 56] = char(0x53);
            block[1024 + 57] = char(0xEF);
        }
        // The UUID is 16 bytes at offset 104. Byte i is i * 0x11, from 00 and 11 up to ff, so a
        // byte left out or swapped would show in the text form.
        for (int i = 0; i < 16; ++i)
            block[1024 + 104 + i] = char(i * 0x11);
        QVERIFY(f.write(block) == block.size());
        // Closed before the lookup, so that the buffered bytes are in the file when it is opened
        // again by name.
        f.close();
        QByteArray escaped = QFile::encodeName(image);
        escaped.replace(" ", "\\040");
        const QByteArray mountInfo = "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                     "40 28 7:3 / /mnt/rec rw - " + fileSystem + " " + escaped + " rw\n";
        // The by-uuid folder named here does not exist, so no udev name can be found and the
        // superblock is the one source left.
        QCOMPARE(volumeIdentityIn(mountInfo, dir.filePath(QStringLiteral("no-by-uuid")), device), identity);
        QVERIFY(volumeIdentity(dir.filePath(QStringLiteral("not there"))).isEmpty());
    }

    // The same on this machine, with real mounts the test makes: a loop-mounted ext4 image, a
    // folder bind-mounted elsewhere and a tmpfs are no fixed disks.
    void mountsOfTheTestAreNoFixedDisks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("loop ext4 image") << QStringLiteral("loop");
        QTest::newRow("bind mount") << QStringLiteral("bind");
        QTest::newRow("tmpfs") << QStringLiteral("tmpfs");
    }

    void mountsOfTheTestAreNoFixedDisks()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("mounted"));
        QVERIFY(QDir().mkpath(target));
        std::unique_ptr<LoopDisk> loop;
        std::unique_ptr<SmallDisk> memory;
        bool bound = false;
        // Declared after dir and so run before the folder is removed: a bind mount still in place
        // would let the removal reach into the source folder. MNT_DETACH takes the mount away even
        // while something is using it.
        const auto unbind = qScopeGuard([&] {
            if (bound)
                ::umount2(QFile::encodeName(target).constData(), MNT_DETACH);
        });
        if (kind == QLatin1String("loop")) {
            loop = std::make_unique<LoopDisk>(dir.filePath(QStringLiteral("disk.img")), target, 300);
            if (!loop->mounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount an ext4 image here: ") + loop->error()));
        } else if (kind == QLatin1String("bind")) {
            const QString source = dir.filePath(QStringLiteral("source"));
            QVERIFY(QDir().mkpath(source));
            // The flag is set only when the mount succeeded, so the guard does not try to unmount
            // a folder that was never mounted.
            bound = ::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND, nullptr) == 0;
            if (!bound)
                QSKIP("cannot bind-mount a folder here");
        } else {
            memory = std::make_unique<SmallDisk>(target, "4m");
            if (!memory->mounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + memory->error()));
        }
        // The list may hold disks of the machine; the test asks only that its own mount is not
        // among them. Both paths are cleaned so that a doubled or trailing slash cannot hide a
        // match.
        for (const DiskVolume &v : fixedDisks())
            QVERIFY2(QDir::cleanPath(v.rootPath) != QDir::cleanPath(target), qPrintable(v.rootPath + QLatin1Char(' ') + v.device));
    }

    void silentSoundKeepsState()
    {
        // Set before the object is made, and left set for the rest of the process.
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        SoundOutput sound;
        QVERIFY(sound.isSilent());
        // Silent does not mean unchecked: a file that is missing is refused as it would be with
        // real output, and the state stays "not playing".
        QVERIFY(!sound.play(QStringLiteral("/no/such/Alarm.WAV")));
        QVERIFY(!sound.isPlaying());
        QVERIFY(sound.play((orvadexProgramDir() + QStringLiteral("/Alarm.WAV")), true));
        QVERIFY(sound.isPlaying());
        sound.stop();
        QVERIFY(!sound.isPlaying());
    }

    // What deleting a file would give back, as the system tells it: its blocks and names, and
    // whether another process holds it open, seen in that process's descriptors or, where those
    // cannot all be read, by the write lease the file system refuses.
    void fileFactsTellWhatADeletionFrees()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("recording.rf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 256 << 10 is 262144 bytes, enough to occupy blocks of its own on the disk.
        QCOMPARE(f.write(QByteArray(256 << 10, 'r')), qint64(256 << 10));
        f.close();

        FileFacts facts = fileFacts(path, OpenFiles::read());
        QVERIFY(facts.present);
        QCOMPARE(facts.links, quint64(1));
        // A file system that puts off allocating space may still report 0 blocks right after the
        // write; otherwise the blocks must cover the content.
        QVERIFY(facts.diskBytes >= quint64(256 << 10) || facts.diskBytes == 0);
        QVERIFY(facts.shared != FileFacts::Yes); // a fresh file shares nothing
        QCOMPARE(facts.openElsewhere, FileFacts::No);
        QVERIFY(!fileFacts(dir.filePath(QStringLiteral("gone.rf")), OpenFiles::read()).present);

        // A second hard link: deleting one of the two names would free nothing, which is why the
        // number of links is reported.
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath(QStringLiteral("second"))).constData()) == 0);
        QCOMPARE(fileFacts(path, OpenFiles::read()).links, quint64(2));

        // A separate process is needed, because files opened by this one do not count as open
        // elsewhere.
        const QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        if (sleeper.isEmpty())
            QSKIP("no sleep program to hold a file open");
        QProcess holder;
        // The file becomes the standard input of sleep, which never reads it but keeps the
        // descriptor open for as long as it runs.
        holder.setStandardInputFile(path);
        holder.start(sleeper, {QStringLiteral("600")});
        QVERIFY(holder.waitForStarted());
        // Without this, a failed check would leave the file held for up to 600 seconds; waiting
        // after the kill makes sure that the process is gone before the folder is removed.
        const auto end = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished();
        });
        // Its descriptor shows once it is open; as read from /proc, and by the lease alone.
        QTRY_COMPARE_WITH_TIMEOUT(fileFacts(path, OpenFiles::read()).openElsewhere, FileFacts::Yes, kEventWaitMs);
        // An empty folder in place of /proc yields a table that is complete yet lists nothing. The
        // answer is No although sleep still holds the file, so a complete table settles the
        // question by itself.
        QTemporaryDir noProc;
        const OpenFiles unread = OpenFiles::readIn(noProc.path(), 0);
        QVERIFY(unread.complete());
        QCOMPARE(fileFacts(path, unread).openElsewhere, FileFacts::No); // nothing read, nothing seen
    }

    // The descriptors of every process but this one are read; one that cannot be read leaves
    // the table incomplete, so that the lease is asked.
    void openFilesAreReadFromProc()
    {
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        QTemporaryDir files;
        const QString held = files.filePath(QStringLiteral("held.rf"));
        const QString own = files.filePath(QStringLiteral("own.rf"));
        // Only the files' existence matters: they are closed again at once, and the links made
        // below stand in for open descriptors.
        for (const QString &path : {held, own}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir().mkpath(proc.filePath(QStringLiteral("100/fd"))));
        QVERIFY(QDir().mkpath(proc.filePath(QStringLiteral("200/fd"))));
        // /proc also has entries that are not process numbers. This one has no fd folder, and it
        // must not make the table incomplete.
        QVERIFY(QDir().mkpath(proc.filePath(QStringLiteral("self"))));
        // Like the real fd entries, this is a link to the open file; following it leads to the
        // device and inode.
        QVERIFY(QFile::link(held, proc.filePath(QStringLiteral("100/fd/3"))));
        QVERIFY(QFile::link(own, proc.filePath(QStringLiteral("200/fd/3"))));
        // A file is known by device and inode together, since inode numbers repeat across disks
        // and one file can have several names.
        const auto inode = [](const QString &path) {
            struct stat st {};
            ::stat(QFile::encodeName(path).constData(), &st);
            return std::make_pair(quint64(st.st_dev), quint64(st.st_ino));
        };
        // 200 is passed as this process's own number, so the file linked under 200/fd must be
        // missing from the table while the one under 100/fd is in it.
        const OpenFiles table = OpenFiles::readIn(proc.path(), 200);
        QVERIFY(table.holds(inode(held).first, inode(held).second));
        QVERIFY(!table.holds(inode(own).first, inode(own).second)); // this process's own
        QVERIFY(table.complete());
        // Root can list a folder whatever its permission bits say, so the unreadable case can only
        // be made as an ordinary user.
        if (::geteuid() != 0) {
            QVERIFY(QDir().mkpath(proc.filePath(QStringLiteral("300/fd"))));
            // With write permission alone the folder cannot be listed, much like the descriptors
            // of another user's process.
            QVERIFY(QFile::setPermissions(proc.filePath(QStringLiteral("300/fd")), QFileDevice::WriteOwner));
            QVERIFY(!OpenFiles::readIn(proc.path(), 200).complete());
        }
    }
};

QTEST_MAIN(tst_PlatformFacilities)
#include "tst_platformfacilities.moc"
