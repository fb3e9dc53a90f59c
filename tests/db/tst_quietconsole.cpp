/*
 * Builds a fresh database fixture and runs one query under several sets of logging rules, then
 * checks which debug lines got out. A message handler gathers lines into a file-wide list, which
 * the test clears before each run and reads once the former handler is back.
 */
#include "dbtestsupport.h"

#include <QLoggingCategory>
#include <QTest>

// The console's trace lines ("open data suc", "devices loaded" ...) stay quiet unless the
// logging rules ask for their category; warnings are not affected.
class TestQuietConsole : public QObject
{
    Q_OBJECT
private slots:
    void traceLinesFollowTheLoggingRules_data();
    void traceLinesFollowTheLoggingRules();
};

namespace {

struct Line {
    QtMsgType type;
    QString category;
    QString text;
};
QList<Line> g_lines;

// A line logged without a category comes with a null pointer, stored here as an empty string.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_lines.append({type, QString::fromLatin1(context.category ? context.category : ""), text});
}

} // namespace

void TestQuietConsole::traceLinesFollowTheLoggingRules_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no rules") << QString() << false;
    QTest::newRow("database traces on") << "orvadex.db.debug=true" << true;
    QTest::newRow("every console trace on") << "orvadex.*.debug=true" << true;
    QTest::newRow("another subsystem's traces on") << "orvadex.liveview.debug=true" << false;
}

void TestQuietConsole::traceLinesFollowTheLoggingRules()
{
    QFETCH(QString, rules);
    QFETCH(bool, shown);
    QLoggingCategory::setFilterRules(rules);
    g_lines.clear();
    // Installed before the fixture is built, so lines from its making and its end are gathered
    // too.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    {
        DbFixture db;
        DbFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM TUser")); // opens the connection
    }
    // Put back before the checks, because a failing check returns at once and would leave
    // collect() installed.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QList<Line> debug;
    for (const Line &l : std::as_const(g_lines))
        if (l.type == QtDebugMsg)
            debug.append(l);
    bool opened = false;
    for (const Line &l : std::as_const(debug))
        opened = opened || (l.category == QLatin1String("orvadex.db") && l.text.startsWith(QLatin1String("open data suc")));
    // One matching line is enough when traces are on.
    QCOMPARE(opened, shown);
    if (!shown)
        QVERIFY2(debug.isEmpty(), qPrintable(debug.isEmpty() ? QString() : debug.first().text));
}

QTEST_MAIN(TestQuietConsole)
#include "tst_quietconsole.moc"
