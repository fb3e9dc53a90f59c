#include "common/appidentity.h"
#include "testwait.h"
#include "common/model_msghelper.h"
#include "common/widget_popup.h"

#include <QEnterEvent>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class tst_MsgHelper : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Model_MsgHelper m_helper;

private slots:
    void initTestCase()
    {
        initAppIdentity(QCoreApplication::applicationFilePath());
    }

    void cornerOfTheAvailableArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("1920x1040") << QRect(0, 0, 1920, 1040) << QPoint(1719, 890);
        QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << QPoint(823, 618);
        QTest::newRow("panel on top") << QRect(0, 30, 1920, 1050) << QPoint(1719, 930);
    }

    void cornerOfTheAvailableArea()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, position);
        QCOMPARE(Widget_Popup::cornerPosition(area, QSize(200, 150)), position);
    }

    void contentByKindAndSuffix_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("shown");
        QTest::newRow("text") << "Device added" << 0 << true;
        QTest::newRow("empty text") << "" << 0 << false;
        QTest::newRow("picture in capitals") << "shot.JPG" << 1 << true;
        QTest::newRow("picture png") << "shot.png" << 1 << true;
        QTest::newRow("audio file is no picture") << "sound.wav" << 1 << false;
        QTest::newRow("no dot") << "picture" << 1 << false;
        QTest::newRow("video mp4") << "clip.mp4" << 2 << true;
        QTest::newRow("picture is no video") << "clip.jpg" << 2 << false;
        QTest::newRow("text file xml") << "report.xml" << 3 << true;
        QTest::newRow("unknown kind") << "x.txt" << 7 << false;
    }

    void contentByKindAndSuffix()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(bool, shown);
        const QString text = (kind == 0) ? file : m_dir.filePath(file);
        QPointer<Widget_Popup> popup = m_helper.showMessage(file.isEmpty() ? QString() : text, kind, 3000);
        QCOMPARE(!popup.isNull(), shown);
        if (popup) {
            QCOMPARE(popup->size(), QSize(200, 150));
            QVERIFY(popup->windowFlags().testFlag(Qt::ToolTip));
            if (kind != 0) {
                QVERIFY(popup->labelText().startsWith(QStringLiteral("<a style=\"color:green;\" href = \"")));
                QVERIFY(popup->labelText().endsWith(QStringLiteral("</a>")));
            }
            QCOMPARE(popup->isPictureShown(), kind == 1 || kind == 2);
            delete popup;
        }
    }

    void pictureIsLoadedFromTheFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("real.png"));
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(path));
        QPointer<Widget_Popup> popup = m_helper.showMessage(path, Model_MsgHelper::Picture, 3000);
        QVERIFY(popup);
        QCOMPARE(popup->filePath(), path);
        delete popup;
    }

    void hoverHoldsThePopupAndLeavingRestartsTheFullTime()
    {
        QPointer<Widget_Popup> popup = m_helper.showText(QStringLiteral("Recording started"));
        QVERIFY(popup);
        QTimer *timer = popup->closeTimer();
        QCOMPARE(timer->interval(), 3000);
        QVERIFY(timer->isActive());
        QTest::qWait(1200); // part of the time runs out before the mouse arrives

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(popup, &enter);
        QVERIFY(!timer->isActive());

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(popup, &leave);
        QVERIFY(timer->isActive());
        QVERIFY(timer->remainingTime() > 2000); // restarted with the full time, not resumed

        QMetaObject::invokeMethod(timer, "timeout");
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), kEventWaitMs);
    }

    void customDisplayTime()
    {
        QPointer<Widget_Popup> popup = m_helper.showText(QStringLiteral("Video loss"), 10000);
        QVERIFY(popup);
        QCOMPARE(popup->closeTimer()->interval(), 10000);
        delete popup;
    }

    void clickOnVideoAsksTheFilePlayer()
    {
        QSignalSpy spy(&m_helper, &Model_MsgHelper::openVideoFileRequest);
        const QString path = m_dir.filePath(QStringLiteral("rec.avi"));
        QPointer<Widget_Popup> popup = m_helper.showMessage(path, Model_MsgHelper::Video, 3000);
        QVERIFY(popup);
        popup->openFile();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), path);
        delete popup;
    }

    void linkElidesLongPathsButKeepsTheTarget()
    {
        const QString path = QStringLiteral("/very/long/") + QString(200, QLatin1Char('a')) + QStringLiteral("/x\"<b>.jpg");
        const QString link = Widget_Popup::fileLink(path, QFontMetrics(QFont()));
        QVERIFY(link.contains(path.toHtmlEscaped()));
        QVERIFY(!link.contains(QStringLiteral("<b>")));
        QVERIFY(link.contains(QChar(0x2026)));
    }
};

QTEST_MAIN(tst_MsgHelper)
#include "tst_msghelper.moc"
