/*
 * Tests the panel that shows processor load and clock: the load formula, sampling tick by tick,
 * the clock texts, the layout and the painting of the bar. script() replaces the sample source
 * shared by all panels with a queue of chosen counters; a new panel takes the first sample and
 * each cpuUpDate() the next. Tests stop the panel's timer right after building it, so that only
 * their own calls use up the queue.
 */
#include "shelltestsupport.h"

#include "mainwindow/widget_cpu.h"

#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include "testwait.h"

using Platform::ProcessorTimes;

class CpuWidgetTest : public QObject
{
    Q_OBJECT

private:
    // Samples not yet handed out, next one first, each as idle, kernel, user.
    QList<ProcessorTimes> m_samples;

    // Call it before building a panel, because the constructor already takes a sample.
    void script(const QList<ProcessorTimes> &samples)
    {
        m_samples = samples;
        Widget_Cpu::setSampleSource([this](ProcessorTimes &t) {
            // An exhausted queue reports failure and leaves `t` untouched.
            if (m_samples.isEmpty())
                return false;
            t = m_samples.takeFirst();
            return true;
        });
    }

private slots:
    void initTestCase() { initShellTestEnvironment(); }
    // The source outlives a test function and its lambda points to this object, so it is taken out
    // after each one.
    void cleanup() { Widget_Cpu::setSampleSource({}); }

    void loadFormula_data()
    {
        QTest::addColumn<quint64>("idle0");
        QTest::addColumn<quint64>("kernel0");
        QTest::addColumn<quint64>("user0");
        QTest::addColumn<quint64>("idle1");
        QTest::addColumn<quint64>("kernel1");
        QTest::addColumn<quint64>("user1");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<int>("load");
        // (dk + du - di) * 100 / (dk + du), truncated.
        QTest::newRow("idle machine") << 0ull << 0ull << 0ull << 1000ull << 1000ull << 0ull << true << 0;
        QTest::newRow("full load") << 0ull << 0ull << 0ull << 0ull << 300ull << 700ull << true << 100;
        QTest::newRow("half") << 100ull << 200ull << 50ull << 600ull << 700ull << 550ull << true << 50;
        // Deltas 2, 2 and 1 give (2 + 1 - 2) * 100 / 3 = 33.3, cut to 33.
        QTest::newRow("truncates") << 0ull << 0ull << 0ull << 2ull << 2ull << 1ull << true << 33;
        // Each delta is 64000000000, far beyond 32 bits, and the load is still 64 of 128, or 50.
        QTest::newRow("many processors, huge counts")
            << 1000000000000ull << 3000000000000ull << 2000000000000ull
            << 1000000000000ull + 64000000000ull << 3000000000000ull + 64000000000ull
            << 2000000000000ull + 64000000000ull << true << 50;
        // Kernel and user deltas are both 0, which would divide by zero: no measurement, and the
        // result keeps its -1.
        QTest::newRow("no new kernel or user time") << 10ull << 20ull << 30ull << 15ull << 20ull << 30ull << false << -1;
        // Idle falls by 400 while kernel and user rise by 400 each; the plain formula would give
        // 1200 * 100 / 800 = 150, but 0 is expected.
        QTest::newRow("counter went backwards") << 500ull << 500ull << 500ull << 100ull << 900ull << 900ull << true << 0;
    }

    void loadFormula()
    {
        QFETCH(quint64, idle0);
        QFETCH(quint64, kernel0);
        QFETCH(quint64, user0);
        QFETCH(quint64, idle1);
        QFETCH(quint64, kernel1);
        QFETCH(quint64, user1);
        QFETCH(bool, measured);
        QFETCH(int, load);
        // Starts at a value no load can have, so a row that is not measured shows that the result
        // was left alone.
        int result = -1;
        QCOMPARE(Widget_Cpu::loadPercent({idle0, kernel0, user0}, {idle1, kernel1, user1}, &result), measured);
        QCOMPARE(result, load);
    }

    void ticksWithoutNewTimeKeepTheBarAndThePreviousSample()
    {
        script({{100, 200, 100}, {150, 300, 200}, {150, 300, 200}, {150, 400, 300}});
        Widget_Cpu cpu;
        // The timer fires every second, and a tick of its own would take a sample out of turn.
        cpu.timer()->stop();
        QCOMPARE(cpu.previousSample().kernel, 200ull);

        cpu.cpuUpDate(); // di 50, dk 100, du 100 -> 75
        QCOMPARE(cpu.lastLoad(), 75);
        QCOMPARE(cpu.loadBar()->value(), 75.0);
        QCOMPARE(cpu.previousSample().kernel, 300ull);

        cpu.cpuUpDate(); // nothing new
        QCOMPARE(cpu.lastLoad(), 75);
        QCOMPARE(cpu.loadBar()->value(), 75.0);
        QCOMPARE(cpu.previousSample().kernel, 300ull);

        // Measured from {150, 300, 200}: idle stands still, so (100 + 100 - 0) * 100 / 200 = 100.
        cpu.cpuUpDate(); // di 0, dk 100, du 100 -> 100
        QCOMPARE(cpu.lastLoad(), 100);
    }

    void eachPanelMeasuresOverItsOwnInterval()
    {
        script({{0, 0, 0}, {50, 100, 0}, {50, 100, 0}});
        Widget_Cpu first;
        first.timer()->stop();
        first.cpuUpDate();
        QCOMPARE(first.lastLoad(), 50);
        Widget_Cpu second; // its first sample is taken now
        second.timer()->stop();
        QCOMPARE(second.previousSample().kernel, 100ull);
        // The queue is shared but the previous sample is each panel's own: the second has no
        // interval yet and shows 0, not the first one's 50.
        QCOMPARE(second.lastLoad(), 0);
    }

    void clockShowsTimeWithATrailingBlankAndTheDate()
    {
        // An empty queue makes every reading fail; the clock must work without one.
        script({});
        Widget_Cpu cpu;
        cpu.timer()->stop();
        const QString time = cpu.timeLabel()->text();
        QVERIFY(time.endsWith(QLatin1Char(' ')));
        // Parsed rather than compared with the current time, so a second passing meanwhile does
        // not matter. The blank in the format has to match as well.
        QVERIFY(QTime::fromString(time, QStringLiteral("hh:mm:ss ")).isValid());
        QCOMPARE(cpu.dateLabel()->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(cpu.size(), QSize(180, 38));
        QCOMPARE(cpu.timer()->interval(), 1000);
        QCOMPARE(cpu.toolTipFrame()->width(), 220);
    }

    void clockLabelAndBarSitSideBySideInsideThePanel()
    {
        script({});
        Widget_Cpu cpu;
        cpu.timer()->stop();
        cpu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cpu, kEventWaitMs));
        auto *label = cpu.findChild<QLabel *>(QStringLiteral("Cpu_label"));
        auto *bar = cpu.findChild<myProgressBar1 *>();
        QVERIFY(label && bar);
        const QFontMetrics dateFont(cpu.dateLabel()->font());
        // Right edge of the centred text, not of the label, which may be wider: half the text's
        // width from the label's middle.
        const int dateTextRight = cpu.dateLabel()->geometry().center().x()
                                  + dateFont.horizontalAdvance(cpu.dateLabel()->text()) / 2;
        QVERIFY2(dateTextRight < label->geometry().left(), "the CPU label runs into the date");
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QVERIFY(label->geometry().right() < bar->geometry().left());
        QCOMPARE(bar->size(), QSize(70, 8));
        QVERIFY(bar->geometry().right() < cpu.width());
    }

    void barPaintsTheLoadInRedOverGreenWithScaleLines()
    {
        myProgressBar1 bar;
        bar.resize(70, 8);
        bar.setValue(50);
        QImage image(bar.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is filled before the bar is drawn on it.
        image.fill(Qt::white);
        bar.render(&image);
        // x = 3 lies in the filled part at value 50, x = 66 in the rest.
        QCOMPARE(QColor(image.pixel(3, 4)), QColor(248, 8, 9));
        QCOMPARE(QColor(image.pixel(66, 4)), QColor(134, 183, 66));
        // Both points lie over the green part, so the darker one can only be the line; its exact
        // colour is left open.
        QVERIFY(qGray(image.pixel(63, 4)) < qGray(image.pixel(66, 4))); // scale line at x = 63
        QCOMPARE(bar.sizeHint(), QSize(70, 8));
    }
};

QTEST_MAIN(CpuWidgetTest)
#include "tst_cpuwidget.moc"
