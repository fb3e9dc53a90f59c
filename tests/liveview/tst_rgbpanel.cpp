// The colour panel: slider ranges by device kind and range code, values set without requests,
// values cut to the range, and the sharpness row by edition.
#include "livetestsupport.h"
#include "device/session/sessiontestsupport.h"

#include "common/appconfig.h"
#include "liveview/previewrgbpanel.h"
#include "liveview/previewvideoframe.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

// The tests drive the panel through its sliders, spin boxes and signals. Tests that depend on the
// device kind first put a channel of a test device into a pane and make that pane the panel's
// target.
class TestRgbPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rangesFollowDeviceKind_data();
    void rangesFollowDeviceKind();
    void otherKindsKeepTheirRange();
    void setValuesSendsNoRequest();
    void operatorMovesSendAtOnce();
    void valuesAreCutToTheMaximum();
    void sharpnessRowOnlyInItsEdition();
    void formNamesAndButtons();

private:
    TestDatabase m_db; // the console's log entries about the cases are stored in it
};

void TestRgbPanel::initTestCase()
{
    loadLiveTexts();
}

// Only kind 6 follows the range code: 1 gives 255, 0 gives 63, and 2 and 3 give 100. Kind 3 gets
// 255 and kind 0 gets 63 whatever the code says, and kind 4 leaves the maximum at the form's 63.
void TestRgbPanel::rangesFollowDeviceKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rangeCode");
    QTest::addColumn<int>("maximum");
    QTest::newRow("kind 6, range 1") << 6 << 1 << 255;
    QTest::newRow("kind 6, range 0") << 6 << 0 << 63;
    QTest::newRow("kind 6, range 2") << 6 << 2 << 100;
    QTest::newRow("kind 6, range 3") << 6 << 3 << 100;
    QTest::newRow("kind 3, range 0") << 3 << 0 << 255;
    QTest::newRow("kind 3, range 1") << 3 << 1 << 255;
    QTest::newRow("kind 0, range 1") << 0 << 1 << 63;
    QTest::newRow("kind 4 keeps the form's range") << 4 << 1 << 63;
}

void TestRgbPanel::rangesFollowDeviceKind()
{
    QFETCH(int, kind);
    QFETCH(int, rangeCode);
    QFETCH(int, maximum);
    NoticeCatcher notices;
    TestDevice d(kind + 10, 1);
    d.device->kind = kind;
    PreviewVideoFrame pane(nullptr);
    // The channel and the target pane come before setValues(), since that call picks the range
    // from the device kind.
    pane.setChannel(d.channels[0]);
    PreviewRgbPanel panel;
    panel.setTargetPane(&pane);
    panel.setValues(1, 2, 3, 4, 5, rangeCode);
    // Slider and spin box of a row must share one maximum, or a value could be entered in one that
    // the other cannot show.
    for (int r = 0; r < PreviewRgbPanel::RowCount; ++r) {
        QCOMPARE(panel.slider(PreviewRgbPanel::Row(r))->maximum(), maximum);
        QCOMPARE(panel.spinBox(PreviewRgbPanel::Row(r))->maximum(), maximum);
    }
    pane.stop();
}

void TestRgbPanel::otherKindsKeepTheirRange()
{
    NoticeCatcher notices;
    TestDevice wide(31, 1), other(32, 1);
    wide.device->kind = 3;
    other.device->kind = 2;
    PreviewVideoFrame pane(nullptr);
    PreviewRgbPanel panel;
    panel.setTargetPane(&pane);
    // No channel yet: the form's range stays.
    panel.setValues(200, 0, 0, 0, 0, 1);
    // The range code 1 has no effect without a channel.
    QCOMPARE(panel.maximum(), PreviewRgbPanel::kFormMaximum);
    pane.setChannel(wide.channels[0]);
    panel.setValues(200, 0, 0, 0, 0, 0);
    QCOMPARE(panel.maximum(), 255);
    pane.setChannel(other.channels[0]);
    panel.setValues(200, 0, 0, 0, 0, 0);
    // Kind 2 sets no range of its own, so the 255 left by the kind 3 device stays in force; it
    // does not fall back to 63.
    QCOMPARE(panel.maximum(), 255);
    uint8_t colour = 0;
    // A caller may pass null for the values it does not want.
    panel.getValues(&colour, nullptr, nullptr, nullptr, nullptr);
    QCOMPARE(int(colour), 200);
    pane.stop();
}

void TestRgbPanel::setValuesSendsNoRequest()
{
    PreviewRgbPanel panel;
    QSignalSpy refresh(&panel, &PreviewRgbPanel::refreshRgbRequest);
    QSignalSpy reset(&panel, &PreviewRgbPanel::resetRgbRequest);
    // The order is colour, brightness, contrast, saturation, sharpness, so the third value, 30,
    // must turn up in the contrast row.
    panel.setValues(10, 20, 30, 40, 50, 0);
    QCOMPARE(refresh.size(), 0);
    QCOMPARE(reset.size(), 0);
    // The spin boxes follow the sliders all the same.
    QCOMPARE(panel.spinBox(PreviewRgbPanel::Contrast)->value(), 30);
    QCOMPARE(panel.spinBox(PreviewRgbPanel::Sharpness)->value(), 50);
}

void TestRgbPanel::operatorMovesSendAtOnce()
{
    PreviewRgbPanel panel;
    panel.setValues(10, 20, 30, 40, 50, 0);
    // Created after setValues(), so it counts only the moves that follow.
    QSignalSpy refresh(&panel, &PreviewRgbPanel::refreshRgbRequest);
    panel.slider(PreviewRgbPanel::Brightness)->setValue(25);
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(panel.spinBox(PreviewRgbPanel::Brightness)->value(), 25);
    // A typed value moves the slider, which sends once.
    panel.spinBox(PreviewRgbPanel::Saturation)->setValue(7);
    // Spin box and slider update each other, yet a typed value must not be sent twice: the count
    // goes from 1 to 2, not to 3.
    QCOMPARE(refresh.size(), 2);
    QCOMPARE(panel.slider(PreviewRgbPanel::Saturation)->value(), 7);
    uint8_t c = 0, b = 0, ct = 0, s = 0, sh = 0;
    panel.getValues(&c, &b, &ct, &s, &sh);
    QCOMPARE(QList<int>({c, b, ct, s, sh}), QList<int>({10, 25, 30, 7, 50}));
    QSignalSpy reset(&panel, &PreviewRgbPanel::resetRgbRequest);
    panel.defaultButton()->click();
    QCOMPARE(reset.size(), 1);
    // The default button only asks for a reset; it sends no values itself.
    QCOMPARE(refresh.size(), 2);
}

void TestRgbPanel::valuesAreCutToTheMaximum()
{
    NoticeCatcher notices;
    TestDevice d(41, 1);
    d.device->kind = 0;
    PreviewVideoFrame pane(nullptr);
    pane.setChannel(d.channels[0]);
    PreviewRgbPanel panel;
    panel.setTargetPane(&pane);
    panel.setValues(200, 10, 63, 64, 255, 0);
    uint8_t c = 0, b = 0, ct = 0, s = 0, sh = 0;
    panel.getValues(&c, &b, &ct, &s, &sh);
    // With a maximum of 63, 200, 64 and 255 are cut to 63, while 10 and the limit value 63 pass
    // unchanged.
    QCOMPARE(QList<int>({c, b, ct, s, sh}), QList<int>({63, 10, 63, 63, 63}));
    QCOMPARE(panel.spinBox(PreviewRgbPanel::Colour)->value(), 63);
    pane.stop();
}

// Each half builds a new panel after switching flag 9, which decides whether the sharpness row is
// hidden.
void TestRgbPanel::sharpnessRowOnlyInItsEdition()
{
    AppConfig *config = AppConfig::instance();
    config->setFlag(9, false);
    {
        PreviewRgbPanel panel;
        // isHidden() looks at the widget's own state, so it gives a useful answer although the
        // panel is never shown.
        QVERIFY(panel.slider(PreviewRgbPanel::Sharpness)->isHidden());
        QVERIFY(panel.spinBox(PreviewRgbPanel::Sharpness)->isHidden());
        QVERIFY(panel.iconButton(PreviewRgbPanel::Sharpness)->isHidden());
        QVERIFY(!panel.slider(PreviewRgbPanel::Saturation)->isHidden());
    }
    config->setFlag(9, true);
    {
        PreviewRgbPanel panel;
        QVERIFY(!panel.slider(PreviewRgbPanel::Sharpness)->isHidden());
        QVERIFY(!panel.spinBox(PreviewRgbPanel::Sharpness)->isHidden());
    }
    // Later tests build their panels with the flag off again.
    config->setFlag(9, false);
}

void TestRgbPanel::formNamesAndButtons()
{
    PreviewRgbPanel panel;
    // The five rows share one object name per widget type, so a single style rule reaches them
    // all.
    QCOMPARE(panel.findChildren<QSlider *>(QStringLiteral("rgbSlider")).size(), 5);
    QCOMPARE(panel.findChildren<QToolButton *>(QStringLiteral("rgbIconButton")).size(), 5);
    QVERIFY(panel.findChild<QWidget *>(QStringLiteral("rgbInfoLabel")));
    // The apply button exists on the form but stays hidden; slider moves are sent at once without
    // it.
    QVERIFY(panel.applyButton()->isHidden());
    QCOMPARE(panel.defaultButton()->text(), uiText(416));
    QCOMPARE(panel.slider(PreviewRgbPanel::Colour)->toolTip(), uiText(405));
    QVERIFY(panel.slider(PreviewRgbPanel::Sharpness)->toolTip().isEmpty());
    QCOMPARE(panel.infoText(), uiText(412));
    panel.setInfoText(QStringLiteral("x"));
    QCOMPARE(panel.infoText(), QStringLiteral("x"));
    // A panel that was never given values still has the form's own maximum.
    QCOMPARE(panel.maximum(), 63);
}

QTEST_MAIN(TestRgbPanel)
#include "tst_rgbpanel.moc"
