// Recordings restored under another folder: the console's settings, its database and its
// recordings folder copied into a new home while the old one is gone. Once the operator adds the
// copied folder as a save path, Local Playback's search lists the day and plays it from there;
// the rows of the old place stay, and when it comes back its recording is listed once.
#include "localplaybacktestsupport.h"
#include "testwait.h"

#include "device/sdk/qzkadapter.h"
#include "localMultiPlayback/widget_local_playback.h"
#include "localMultiPlayback/widget_local_playback_video.h"
#include "localMultiPlayback/widget_localplayback_timectrl.h"
#include "localrecord/filesearch.h"
#include "localrecord/savepathidentity.h"
#include "localrecord/zkrecordfilerepair.h"
#include "playback/widget_video.h"
#include "widgets/zkcalendar.h"

#include <media/recordfile.h>
#include <media/testpatterngenerator.h>

#include <QDirIterator>
#include <QScopeGuard>
#include <QtTest>

namespace {
const QDate kDay(2026, 3, 14);
constexpr int kFps = 25;
constexpr int kFrames = 2 * kFps;

// A recording of two seconds from start, in the record container the console writes.
bool writeRecording(const QString &path, const QDateTime &start)
{
    orvadex::media::GeneratorOptions options;
    options.width = 176;
    options.height = 144;
    options.fps = kFps;
    options.label = "CH01";
    options.startTimeUs = start.toMSecsSinceEpoch() * 1000;
    options.keyFrameInterval = kFps;
    std::string error;
    auto generator = orvadex::media::TestPatternGenerator::create(options, &error);
    orvadex::media::RecordFileWriter writer;
    if (!generator || !QDir().mkpath(QFileInfo(path).absolutePath()) || !writer.open(path.toStdString(), &error))
        return false;
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> frame = generator->nextFrame();
        if (frame.empty() || !writer.write(frame.data(), frame.size()))
            return false;
    }
    return writer.close();
}

// cp -a of a folder: every file, the hidden ones too, with its times.
bool copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            return false;
        QFile copied(target);
        if (!copied.open(QIODevice::ReadWrite)
            || !copied.setFileTime(QFileInfo(file).lastModified(), QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}
} // namespace

class tst_RestoredRecordings : public QObject
{
    Q_OBJECT

    LocalPlaybackFixture m_fx;
    ZKGroupDevice *m_device = nullptr;

    // The start in the new home: its repair steps, the index read, the tree made anew.
    void startAgain()
    {
        ZKRecordFileRepair::removeGoneFiles();
        ZKRecordFileRepair::completeOpenRows();
        ZKRecordFileRepair::indexUnlistedFiles();
        m_fx.index()->load();
        delete ZKTreeModel::instance();
        ZKTreeModel::getInstance();
    }

    // The day searched on Local Playback with the channel checked, on a shown page.
    struct Search
    {
        std::unique_ptr<widget_local_playback> page;
        ~Search()
        {
            if (page)
                page->stop();
            if (ZKTreeModel *tree = ZKTreeModel::instance()) {
                tree->clearWindowFiles();
                tree->clearCheckedChannels();
            }
        }
    };

    std::unique_ptr<Search> searchDay()
    {
        auto search = std::make_unique<Search>();
        search->page = std::make_unique<widget_local_playback>();
        search->page->resize(1000, 700);
        search->page->show();
        if (!QTest::qWaitForWindowExposed(search->page.get(), kEventWaitMs))
            return nullptr;
        search->page->calendar()->setSelectedDate(kDay);
        if (!m_fx.check(m_device->channels().first()))
            return nullptr;
        search->page->searchRecFilesByDay();
        return search;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        QVERIFY(m_fx.setUp());
        AppConfig::instance()->autoOpenSound.setValue(false);
        m_device = m_fx.addDevice(QStringLiteral("Hall"), 1);
        QVERIFY(m_device);
    }

    void cleanupTestCase()
    {
        m_fx.tearDown();
        QZKAdapterRelease();
    }

    void aCopiedHomesRecordingsListAndPlayOnceTheirFolderIsAdded()
    {
        ZKTreeModel *tree = m_fx.tree();
        tree->saveSavePaths();
        const ZKGroupChannel *channel = m_device->channels().first();
        const QDateTime start = utcAt(kDay, 10, 0);
        const QString path = FileSearch::localRecordBaseName(start.addSecs(-1), channel, FileSearch::KindScheduledRecord)
                             + QStringLiteral(".rf");
        QVERIFY(!path.isEmpty());
        QVERIFY(writeRecording(path, start));
        ZKLocalRecordFileInfo *info = m_fx.index()->createFileInfo(channel, QDir::toNativeSeparators(path));
        QVERIFY(info);
        const qint64 oldRow = info->ID;
        m_fx.index()->finishFileInfo(channel, quint64(start.toMSecsSinceEpoch()) * 1000,
                                     quint64(start.addSecs(2).toMSecsSinceEpoch()) * 1000);
        tree->addRecordFile(info);

        // Exit; the recordings folder copied into the new home (cp -a), the old home gone.
        const QString oldFolder = QDir::cleanPath(tree->currentSavePath());
        QVERIFY(QFileInfo(path).absoluteFilePath().startsWith(oldFolder + QLatin1Char('/')));
        const QString newFolder = m_fx.files.filePath(QStringLiteral("new home/.local/share/Orvadex/localRecordFile"));
        QVERIFY(copyFolder(oldFolder, newFolder));
        QVERIFY(QFileInfo::exists(newFolder + QLatin1Char('/') + QString::fromLatin1(SavePathIdentity::kFileName)));
        const QString away = oldFolder + QStringLiteral(".gone");
        QVERIFY(QDir().rename(oldFolder, away));
        const auto putBack = qScopeGuard([&] {
            if (QFileInfo(away).isDir())
                QDir().rename(away, oldFolder);
        });
        startAgain();
        tree = m_fx.tree();
        const QList<SavePathInfo> listed = tree->savePaths();
        QVERIFY(std::any_of(listed.cbegin(), listed.cend(), [&oldFolder](const SavePathInfo &entry) {
            return QDir::cleanPath(entry.path) == oldFolder && entry.flag == ZKTreeModel::SavePathMissing;
        }));
        {
            const std::unique_ptr<Search> before = searchDay();
            QVERIFY(before);
            QVERIFY(!before->page->videos().at(0)->hasFiles());
        }

        // The operator adds the copied folder: its recording lists and plays from there.
        QVERIFY(tree->addSavePath(newFolder, nullptr, nullptr) >= 0);
        const QString copied = newFolder + QFileInfo(path).absoluteFilePath().mid(oldFolder.size());
        {
            const std::unique_ptr<Search> search = searchDay();
            QVERIFY(search);
            Widget_local_Playback_Video *pane = search->page->videos().at(0);
            QVERIFY(pane->hasFiles());
            QCOMPARE(search->page->timeCtrl()->barRecordCount(0), 1);
            const QList<RecordFileItem *> *files = tree->windowFiles(pane->windowIndex());
            QVERIFY(files);
            QCOMPARE(files->size(), 1);
            QCOMPARE(QDir::fromNativeSeparators(files->first()->path), copied);
            pane->play();
            QVERIFY(pane->playHandle());
            QTRY_VERIFY_WITH_TIMEOUT(pane->videoSurface()->hasPicture(), kEventWaitMs);
        }

        // Nothing of the old place is lost: its row stays, and back, its recording is listed
        // once beside its copy.
        const auto rows = [this] {
            QStringList paths;
            for (const ZKLocalRecordFileEntry &entry : m_fx.index()->entries())
                paths << QDir::fromNativeSeparators(entry.filePath);
            return paths;
        };
        QVERIFY(rows().contains(path));
        QVERIFY(rows().contains(copied));
        QVERIFY(QDir().rename(away, oldFolder));
        startAgain();
        tree = m_fx.tree();
        const QList<ZKLocalRecordFileEntry> entries = m_fx.index()->entries();
        QVERIFY(std::any_of(entries.cbegin(), entries.cend(), [oldRow](const ZKLocalRecordFileEntry &e) { return e.ID == oldRow; }));
        QCOMPARE(rows().size(), 2);
        {
            const std::unique_ptr<Search> search = searchDay();
            QVERIFY(search);
            const QList<RecordFileItem *> *files = tree->windowFiles(search->page->videos().at(0)->windowIndex());
            QVERIFY(files);
            QCOMPARE(files->size(), 1);
        }
    }
};

QTEST_MAIN(tst_RestoredRecordings)
#include "tst_restoredrecordings.moc"
