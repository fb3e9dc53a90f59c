// Saving media files elsewhere: which saves convert and which copy, copies of several files on
// the copy thread with their progress, Cancel between files, failed copies and existing targets
// reported, replacing kept safe, and conversions that cannot start or are cancelled ending the
// dialog.
#include "filemanagementtestsupport.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "programdir.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Drives ProgressDialog, and FileCopyWorker::copyFile() directly, over small files in one
// temporary directory that all tests share, each test in subfolders of its own so that entry
// counts stay exact. A dialog test connects its handlers, calls start(), then waits in
// runProgress() for the dialog's result. Outcome, failed files and label texts are copied out
// inside the signal handlers; after runProgress() the tests look at those copies and at the disk,
// not at the dialog. The SDK adapter and the text table are set up once, before the first test.
class TestFileCopy : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList sources(int n, const QString &folder)
    {
        QStringList files;
        for (int i = 0; i < n; ++i) {
            const QString file = path(folder + QStringLiteral("/clip%1.mp4").arg(i));
            // Size and content both depend on i: clip0 is 1000 bytes of 'a', clip1 1001 bytes of
            // 'b', clip2 1002 bytes of 'c'. A copy that lands under another file's name, or is cut
            // short, therefore fails the comparison with its source.
            writeFile(file, QByteArray(1000 + i, char('a' + i)));
            files << file;
        }
        return files;
    }

private slots:
    void initTestCase()
    {
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        // The expected messages are built with uiText(), so the texts have to be loaded before any
        // test compares them.
        loadUiTextTable(orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"));
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        QVERIFY(m_dir.isValid());
    }
    void cleanupTestCase() { QZKAdapterRelease(); }

    void savesConvertOnlyOneRecordingUnderAnotherContainer_data();
    void savesConvertOnlyOneRecordingUnderAnotherContainer();
    void severalFilesAreCopiedIntoTheFolderUnderTheirNames();
    void cancelDuringTheSecondOfFiveCopiesKeepsTwo();
    void failedCopiesAndExistingTargetsAreReported();
    void replacingWritesTheNewFileWhole();
    void conversionThatCannotStartEndsTheDialog();
};

// None of these paths is created: the rows pin down a decision taken from the names and the number
// of files. A single .rf or .avi source converts when the target's suffix differs; case does not
// matter, so a.RF saved as b.rf is still a copy.
void TestFileCopy::savesConvertOnlyOneRecordingUnderAnotherContainer_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("converts");
    QTest::newRow("rf saved as avi") << QStringList{"/v/a.rf"} << "/t/b.avi" << true;
    QTest::newRow("rf saved as rf") << QStringList{"/v/a.rf"} << "/t/b.rf" << false;
    QTest::newRow("avi saved as mp4") << QStringList{"/v/a.avi"} << "/t/b.mp4" << true;
    QTest::newRow("avi saved as 264") << QStringList{"/v/a.avi"} << "/t/b.264" << true;
    QTest::newRow("AVI in capitals saved as mp4") << QStringList{"/v/clip.AVI"} << "/t/x.mp4" << true;
    QTest::newRow("RF saved as rf") << QStringList{"/v/a.RF"} << "/t/b.rf" << false;
    // Another suffix is not enough by itself: an mp4 source is copied as it is.
    QTest::newRow("mp4 saved as avi") << QStringList{"/v/a.mp4"} << "/t/b.avi" << false;
    QTest::newRow("picture under another suffix") << QStringList{"/p/a.png"} << "/t/b.jpg" << false;
    // With several sources the target is a folder, which has no container to convert to.
    QTest::newRow("two recordings") << QStringList{"/v/a.rf", "/v/b.rf"} << "/t" << false;
    // Only the suffixes count, not text elsewhere in the path.
    QTest::newRow("mp4 in a folder named .rfiles") << QStringList{"/v.rfiles/a.mp4"} << "/t/b.avi" << false;
    QTest::newRow("png in a folder named .avi") << QStringList{"/x.avi/a.png"} << "/t/b.jpg" << false;
}

void TestFileCopy::savesConvertOnlyOneRecordingUnderAnotherContainer()
{
    QFETCH(QStringList, files);
    QFETCH(QString, target);
    QFETCH(bool, converts);
    QCOMPARE(ProgressDialog::convertsFile(files, target), converts);
}

void TestFileCopy::severalFilesAreCopiedIntoTheFolderUnderTheirNames()
{
    const QStringList files = sources(3, QStringLiteral("several"));
    const QString folder = path(QStringLiteral("several-out"));
    QVERIFY(QDir().mkpath(folder));
    auto *progress = new ProgressDialog(files, folder);
    // When copying, the bar counts files, not bytes.
    QCOMPARE(progress->progressBar()->maximum(), 3);
    QStringList shown;
    // The label is read while the signal is being delivered, because the next file replaces its
    // text.
    connect(progress, &ProgressDialog::addCopyFile, this, [&] { shown << progress->statusLabel()->text(); });
    progress->start();
    QVERIFY(!progress->isConverting());
    QString outcome;
    connect(progress, &ProgressDialog::doneRequest, this, [&] { outcome = progress->outcome(); });
    QCOMPARE(runProgress(progress), int(ResultCancel));
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
    for (const QString &file : files)
        QCOMPARE(readFile(QDir(folder).filePath(QFileInfo(file).fileName())), readFile(file));
    QCOMPARE(shown.size(), 3);
    // The text counts from one while the list counts from zero: shown.at(1) belongs to clip1.mp4
    // and reads as file 2 of 3.
    QCOMPARE(shown.at(1), uiText(429).arg(2).arg(3) + QStringLiteral("clip1.mp4"));
}

void TestFileCopy::cancelDuringTheSecondOfFiveCopiesKeepsTwo()
{
    const QStringList files = sources(5, QStringLiteral("cancel"));
    const QString folder = path(QStringLiteral("cancel-out"));
    QVERIFY(QDir().mkpath(folder));
    auto *progress = new ProgressDialog(files, folder);
    int asked = 0;
    QString status;
    bool cancelEnabled = true;
    // The second file is on its way to the copy thread: Cancel now.
    connect(progress, &ProgressDialog::addCopyFile, this, [&] {
        // Clicking inside the handler fixes the moment of the cancel: one file is done, the second
        // has just been announced, three are left.
        if (++asked == 2)
            progress->cancelButton()->click();
    });
    connect(progress, &ProgressDialog::doneRequest, this, [&] {
        status = progress->statusLabel()->text();
        cancelEnabled = progress->cancelButton()->isEnabled();
    });
    progress->start();
    QCOMPARE(runProgress(progress), int(ResultCancel));
    // Cancel acts between files. The second copy still finishes, which gives two files in the
    // folder, and no third one is announced.
    QCOMPARE(asked, 2);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    QCOMPARE(status, uiText(430));
    QVERIFY(!cancelEnabled);
}

void TestFileCopy::failedCopiesAndExistingTargetsAreReported()
{
    QStringList files = sources(3, QStringLiteral("fail"));
    const QString folder = path(QStringLiteral("fail-out"));
    // clip1.mp4 already exists in the target folder and overwriting is not switched on, so of the
    // three files clip0 is copied, clip1 is refused and clip2 has no source.
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("clip1.mp4")), "older"));
    QFile::remove(files.at(2)); // gone before its turn
    auto *progress = new ProgressDialog(files, folder);
    QString outcome;
    QStringList failed;
    connect(progress, &ProgressDialog::doneRequest, this, [&] {
        outcome = progress->outcome();
        failed = progress->failedFiles();
    });
    progress->start();
    QCOMPARE(runProgress(progress), int(ResultCancel));
    // One failure does not stop the run: clip2 is still tried after clip1 was refused, and the
    // failures are listed in source order.
    QCOMPARE(failed, QStringList({files.at(1), files.at(2)}));
    // The outcome opens with the totals, 2 of 3 here, and then gives each failed file with its own
    // reason.
    QVERIFY(outcome.startsWith(uiText(3960).arg(2).arg(3)));
    QVERIFY(outcome.contains(QStringLiteral("clip1.mp4: ") + uiText(3961)));
    QVERIFY(outcome.contains(QStringLiteral("clip2.mp4: ") + uiText(3962)));
    // The existing target stays as it was; the others were copied.
    QCOMPARE(readFile(QDir(folder).filePath(QStringLiteral("clip1.mp4"))), QByteArray("older"));
    QCOMPARE(readFile(QDir(folder).filePath(QStringLiteral("clip0.mp4"))), readFile(files.at(0)));
}

void TestFileCopy::replacingWritesTheNewFileWhole()
{
    const QStringList files = sources(1, QStringLiteral("replace"));
    // For a single source the target is the new file's full name, not a folder.
    const QString target = path(QStringLiteral("replace-out/new.mp4"));
    QVERIFY(writeFile(target, "older"));
    auto *progress = new ProgressDialog(files, target);
    progress->setOverwrite(true);
    progress->start();
    QCOMPARE(runProgress(progress), int(ResultCancel));
    QCOMPARE(readFile(target), readFile(files.first()));
    // A copy that cannot be made keeps the old file.
    QString reason;
    QVERIFY(!FileCopyWorker::copyFile(path(QStringLiteral("missing.mp4")), target, true, &reason));
    QCOMPARE(reason, uiText(3962));
    QCOMPARE(readFile(target), readFile(files.first()));
    // Copying a file onto itself is refused even with overwriting allowed. The size, 1000 bytes
    // for clip0, shows that the source was not emptied by the attempt.
    QVERIFY(!FileCopyWorker::copyFile(files.first(), files.first(), true, &reason));
    QCOMPARE(readFile(files.first()).size(), 1000);
}

void TestFileCopy::conversionThatCannotStartEndsTheDialog()
{
    const QString source = path(QStringLiteral("damaged/clip.rf"));
    // The .rf suffix makes the dialog choose conversion, while 4096 equal bytes give it no
    // recording to read.
    QVERIFY(writeFile(source, QByteArray(4096, '\x5a')));
    const QString target = path(QStringLiteral("damaged-out/clip.mp4"));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    auto *progress = new ProgressDialog({source}, target);
    QString outcome;
    connect(progress, &ProgressDialog::doneRequest, this, [&] { outcome = progress->outcome(); });
    progress->start();
    // The choice to convert stands although the content is useless; the failure arrives through
    // doneRequest as a message.
    QVERIFY(progress->isConverting());
    QCOMPARE(runProgress(progress, 30000), int(ResultCancel));
    QVERIFY(!outcome.isEmpty());
    QVERIFY(!QFileInfo::exists(target));
    // Hidden files are counted as well, so a leftover written under a temporary name would show
    // up.
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

QTEST_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
