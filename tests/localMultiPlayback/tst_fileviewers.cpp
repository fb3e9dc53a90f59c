/*
 * Checks how the picture, log and record viewers react to files handed to them. Each case writes
 * its input into one shared temporary folder, gives the path to a viewer, and then reads back the
 * label's pixmap, the text or the entries of the file box. Paths arrive either through a viewer's
 * own setter or through a simulated pick in its combo box. The last case goes through the main
 * window's dialog registry instead and takes its registrations back at the end.
 */
#include "localMultiPlayback/localviewers.h"
#include "localMultiPlayback/widget_menu_openlog.h"
#include "localMultiPlayback/widget_menu_openpicture.h"
#include "localMultiPlayback/widget_menu_openvideo.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "widgets/zkcombobox.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

// The folder outlives the single cases, so file names are shared between them: a case that reuses
// a name overwrites the earlier file.
class tst_FileViewers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The suffix of the name also picks the encoder, so "fit-400x200.png" is saved as PNG. An
    // empty result means that the image could not be saved.
    QString picture(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(name);
        const QByteArray format = QFileInfo(name).suffix().toUpper().toLatin1();
        return image.save(path, format.constData()) ? path : QString();
    }

    // The file object closes on return, so the bytes are on disk before a viewer opens the path.
    // Empty input still creates a file, of zero length.
    QString textFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(bytes);
        return path;
    }

    // The new entry goes in front and pushes earlier ones down a row, so row 0 has to be selected
    // afterwards to make it the current one.
    static void pick(ZkFileComboBox *box, const QString &path)
    {
        // What a pick in the file dialog does.
        box->insertItem(0, path);
        box->setCurrentIndex(0);
    }

    static QSize shownSize(const Widget_Menu_OpenPicture &viewer)
    {
        return viewer.pictureLabel()->pixmap().size();
    }

private slots:
    // The smaller of the two ratios decides, with the proportions kept: 400 x 200 allows 800/400 =
    // 2 and 550/200 = 2.75, so it grows by 2 to 800 x 400. For 1000 x 1000 the height limits, at
    // 0.55.
    void picturesFitInto800By550_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("small is enlarged") << QSize(400, 200) << QSize(800, 400);
        QTest::newRow("wide is reduced") << QSize(1600, 400) << QSize(800, 200);
        QTest::newRow("square is fitted to the height") << QSize(1000, 1000) << QSize(550, 550);
        QTest::newRow("exactly the frame") << QSize(800, 550) << QSize(800, 550);
    }

    void picturesFitInto800By550()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, shown);
        const QString path = picture(QStringLiteral("fit-%1x%2.png").arg(size.width()).arg(size.height()), size);
        QVERIFY(!path.isEmpty());
        Widget_Menu_OpenPicture viewer(nullptr, nullptr);
        viewer.setPicturePath(path);
        QCOMPARE(shownSize(viewer), shown);
    }

    // What follows the last dot counts, in either letter case. A name without a dot that itself
    // reads "jpg" is expected to pass as well.
    void suffixDecidesWhatIsShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::newRow("upper case") << "UPPER.PNG" << true;
        QTest::newRow("jpg") << "photo.jpg" << true;
        QTest::newRow("bmp") << "b.bmp" << true;
        QTest::newRow("last dot counts") << "photo.jpg.txt" << false;
        QTest::newRow("no dot") << "jpg" << true;
    }

    void suffixDecidesWhatIsShown()
    {
        QFETCH(QString, name);
        QFETCH(bool, shown);
        const QString path = m_dir.filePath(name);
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The content is PNG whatever the name says, so the rows differ in nothing but the file
        // name.
        QVERIFY(image.save(path, "PNG"));
        Widget_Menu_OpenPicture viewer(nullptr, nullptr);
        const QString earlier = picture(QStringLiteral("earlier.png"), QSize(100, 50));
        pick(viewer.fileComboBox(), earlier);
        pick(viewer.fileComboBox(), path);
        if (shown) {
            // 40 x 20 grows by 20 to fill the width.
            QCOMPARE(shownSize(viewer), QSize(800, 400));
            QCOMPARE(viewer.fileComboBox()->count(), 2);
        } else {
            // A refused pick loses its entry and blanks the label; the earlier entry stays in the
            // box, but its picture is not shown again.
            QVERIFY(viewer.pictureLabel()->pixmap().isNull());
            QCOMPARE(viewer.fileComboBox()->count(), 1);
            QCOMPARE(viewer.fileComboBox()->itemText(0), earlier);
        }
    }

    void setPicturePathKeepsOneEntryAndShowsIt()
    {
        const QString first = picture(QStringLiteral("first.png"), QSize(400, 200));
        const QString second = picture(QStringLiteral("second.png"), QSize(1600, 400));
        Widget_Menu_OpenPicture viewer(nullptr, nullptr);
        // Two calls in a row leave one entry, because the setter replaces the path it was given
        // before.
        viewer.setPicturePath(first);
        viewer.setPicturePath(second);
        QCOMPARE(viewer.fileComboBox()->count(), 1);
        QCOMPARE(viewer.fileComboBox()->currentText(), second);
        QCOMPARE(shownSize(viewer), QSize(800, 200));

        // With several picked entries the given picture still becomes the shown one.
        pick(viewer.fileComboBox(), first);
        QCOMPARE(viewer.fileComboBox()->count(), 2);
        viewer.setPicturePath(second);
        QCOMPARE(viewer.fileComboBox()->currentText(), second);
        QCOMPARE(shownSize(viewer), QSize(800, 200));
    }

    void unreadablePictureShowsNothing()
    {
        // The suffix is accepted here, so it is the failed decoding that must leave the label
        // empty.
        const QString path = textFile(QStringLiteral("broken.png"), "not a picture");
        Widget_Menu_OpenPicture viewer(nullptr, nullptr);
        viewer.setPicturePath(path);
        QVERIFY(viewer.pictureLabel()->pixmap().isNull());
    }

    void logTextIsShownAsWritten()
    {
        Widget_Menu_OpenLog viewer;
        const QString upper = textFile(QStringLiteral("upper.log"), "LOGIN <b>ADMIN</b> 10:00\n");
        // The tags must come back literally; text taken as HTML would lose them in toPlainText().
        pick(viewer.fileComboBox(), upper);
        QCOMPARE(viewer.textEdit()->toPlainText(), QStringLiteral("LOGIN <b>ADMIN</b> 10:00\n"));
        QVERIFY(viewer.textEdit()->isReadOnly());

        // An empty file leaves the earlier text.
        const QString empty = textFile(QStringLiteral("empty.log"), QByteArray());
        pick(viewer.fileComboBox(), empty);
        QCOMPARE(viewer.textEdit()->toPlainText(), QStringLiteral("LOGIN <b>ADMIN</b> 10:00\n"));
    }

    void readOnlyLogOpensAndStaysUnchanged()
    {
        const QString path = textFile(QStringLiteral("readonly.log"), "kept as it is\n");
        // With write permission gone, a viewer that asked for more than read access could fail to
        // open the file.
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        Widget_Menu_OpenLog viewer;
        pick(viewer.fileComboBox(), path);
        QCOMPARE(viewer.textEdit()->toPlainText(), QStringLiteral("kept as it is\n"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("kept as it is\n"));
    }

    void logEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << QByteArray("\xe6\x97\xa5\xe5\xbf\x97 ok") << QStringLiteral("\u65e5\u5fd7 ok");
        // These bytes are not valid UTF-8, since C8 announces a continuation byte and D5 is not
        // one. The decoder can therefore tell them from the row above, which yields the same text.
        QTest::newRow("gbk") << QByteArray("\xc8\xd5\xd6\xbe ok") << QStringLiteral("\u65e5\u5fd7 ok");
        QTest::newRow("ascii") << QByteArray("plain") << QStringLiteral("plain");
    }

    void logEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Widget_Menu_OpenLog::decodeLogText(bytes), text);
    }

    void missingLogShowsNothingNew()
    {
        Widget_Menu_OpenLog viewer;
        pick(viewer.fileComboBox(), textFile(QStringLiteral("a.log"), "first"));
        // This path is not written by any case, so opening it fails and the text of the first log
        // has to stay.
        pick(viewer.fileComboBox(), m_dir.filePath(QStringLiteral("gone.log")));
        QCOMPARE(viewer.textEdit()->toPlainText(), QStringLiteral("first"));
    }

    // The main window's menus offer the viewers once start-up registered them.
    void viewersAreOfferedToTheMainWindow()
    {
        using namespace FeatureDialogs;
        registerLocalViewers();
        for (Kind kind : {PictureViewer, FilePlayer, LogFileViewer}) {
            QVERIFY(isAvailable(kind));
            // The caller owns what create() returns, hence the unique_ptr.
            std::unique_ptr<Widget_DialogBase> content(dialog(kind)->create());
            QVERIFY(content);
        }
        std::unique_ptr<Widget_DialogBase> player(dialog(FilePlayer)->create());
        QVERIFY(qobject_cast<Widget_Menu_OpenVideo *>(player.get()));
        // A missing file is refused by the player, never a crash.
        dialog(FilePlayer)->openFile(player.get(), m_dir.filePath(QStringLiteral("gone.rf")), 0);
        // The registry outlives this case, so the entries are removed again.
        for (Kind kind : {PictureViewer, FilePlayer, LogFileViewer})
            unregisterDialog(kind);
    }
};

// The viewers are widgets and need the application object made here. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_FileViewers)
#include "tst_fileviewers.moc"
