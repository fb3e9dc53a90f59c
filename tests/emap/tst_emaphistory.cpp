// Back and forward through the visited maps, skipping maps deleted meanwhile.
#include "emaptestsupport.h"

#include "emap/zkemapforwordandbackup.h"
#include "emap/zkemapsmodel.h"

#include <QTest>
#include <memory>

// Letters name maps A to D; "L" is the map list (-1) and "-" nowhere to go (-2).

class TestEmapHistory : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void steps_data();
    void steps();
    void pushEmptiesTheForwardList();
    void withoutRegistryThereIsNowhereToGo();

private:
    // Turns a letter of the step table into what the history works with. A letter that names no
    // inserted map gives 999, so a typing error in a row fails its comparison.
    int id(QChar letter) const;
    QString letters(const QVector<int> &ids) const;

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ZKEMapsModel> m_registry;
    QMap<QChar, quint64> m_ids;
};

// The registry is built after the four rows are in the table, because the test never adds maps to
// it later. Only the IDs are kept; the inserted objects die at the end of each turn of the loop.
void TestEmapHistory::init()
{
    m_db = std::make_unique<TestDatabase>();
    for (QChar c : QStringLiteral("ABCD")) {
        std::unique_ptr<ZKEmap> map(insertTestMap(QString(c)));
        m_ids.insert(c, map->ID);
    }
    m_registry = std::make_unique<ZKEMapsModel>();
}

// Reverse order of init(): the registry goes while its database is still there.
void TestEmapHistory::cleanup()
{
    m_registry.reset();
    m_db.reset();
}

int TestEmapHistory::id(QChar letter) const
{
    if (letter == QLatin1Char('L'))
        return -1;
    if (letter == QLatin1Char('-'))
        return -2;
    return int(m_ids.value(letter, 999));
}

// Inverse of id() for whole lists, so a failed comparison shows letters. An ID outside A to D
// comes out as "?".
QString TestEmapHistory::letters(const QVector<int> &ids) const
{
    QString s;
    for (int i : ids)
        s += i == -1 ? QChar(QLatin1Char('L')) : m_ids.key(quint64(i), QLatin1Char('?'));
    return s;
}

void TestEmapHistory::steps_data()
{
    QTest::addColumn<QString>("back");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("forward");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("moves");     // b = back(), n = next()
    QTest::addColumn<QString>("results");   // what each move returns ("-" for nowhere)
    QTest::addColumn<QString>("backAfter");
    QTest::addColumn<QString>("currentAfter");
    QTest::addColumn<QString>("forwardAfter");

    QTest::newRow("back then forward") << "AB" << "C" << "" << "" << "bn" << "BC" << "AB" << "C" << "";
    // With C deleted, one step back lands on A and not on B. B moves to the forward list and C is
    // dropped from the history.
    QTest::newRow("current deleted") << "AB" << "C" << "" << "C" << "b" << "A" << "" << "A" << "B";
    // The move answers "nowhere", yet the position changes: A becomes current and C is what lies
    // ahead.
    QTest::newRow("previous deleted") << "AB" << "C" << "" << "B" << "b" << "-" << "" << "A" << "C";
    QTest::newRow("next deleted steps back") << "A" << "B" << "C" << "C" << "n" << "A" << "" << "A" << "B";
    QTest::newRow("map list always held") << "L" << "A" << "" << "" << "bn" << "LA" << "L" << "A" << "";
    QTest::newRow("nothing behind") << "" << "A" << "" << "" << "b" << "-" << "" << "A" << "";
    QTest::newRow("nothing ahead") << "A" << "B" << "" << "" << "n" << "-" << "A" << "B" << "";
    // From C the moves give B, A, L, then A and B again, which leaves L and A behind and C ahead.
    QTest::newRow("several steps") << "LAB" << "C" << "" << "" << "bbbnn" << "BALAB" << "LA" << "B" << "C";
}

void TestEmapHistory::steps()
{
    QFETCH(QString, back);
    QFETCH(QString, current);
    QFETCH(QString, forward);
    QFETCH(QString, deleted);
    QFETCH(QString, moves);
    QFETCH(QString, results);
    QFETCH(QString, backAfter);
    QFETCH(QString, currentAfter);
    QFETCH(QString, forwardAfter);

    ZKEmapForwordAndBackup history(m_registry.get());
    // Build the lists: visit the back entries, the current one and the forward ones, then step
    // back over the forward ones.
    history.setCurrent(id(back.isEmpty() ? current.at(0) : back.at(0)));
    // The first entry went in through setCurrent(). With back "AB" and current "C" the pushes are
    // B and C; with an empty back list the current map is already set and only the forward letters
    // follow.
    const QString visits = back.mid(1) + (back.isEmpty() ? QString() : current) + forward;
    for (QChar c : visits)
        history.push(id(c));
    // For forward "C" after current "B" there is one step, which must return B. With two forward
    // letters the first step returns the first of them and the second the current map.
    for (int i = 0; i < forward.size(); ++i)
        QCOMPARE(history.back(), id(i + 1 < forward.size() ? forward.at(forward.size() - 2 - i) : current.at(0)));
    QCOMPARE(letters(history.backList()), back);
    QCOMPARE(history.current(), id(current.at(0)));

    // The test takes over each removed map and keeps it alive until the row ends.
    std::vector<std::unique_ptr<ZKEmap>> removed;
    for (QChar c : deleted) {
        removed.emplace_back(m_registry->mapById(m_ids.value(c)));
        QVERIFY(m_registry->removeMap(removed.back().get()));
    }
    QString got;
    for (QChar move : moves) {
        const int r = move == QLatin1Char('b') ? history.back() : history.next();
        got += r == -2 ? QChar(QLatin1Char('-')) : r == -1 ? QChar(QLatin1Char('L')) : m_ids.key(quint64(r), QLatin1Char('?'));
    }
    QCOMPARE(got, results);
    QCOMPARE(letters(history.backList()), backAfter);
    QCOMPARE(history.current(), id(currentAfter.at(0)));
    QCOMPARE(letters(history.forwardList()), forwardAfter);
    QCOMPARE(history.canGoBack(), !backAfter.isEmpty());
    QCOMPARE(history.canGoForward(), !forwardAfter.isEmpty());
}

void TestEmapHistory::pushEmptiesTheForwardList()
{
    ZKEmapForwordAndBackup history(m_registry.get());
    history.setCurrent(-1);
    history.push(id(QLatin1Char('A')));
    history.push(id(QLatin1Char('B')));
    QCOMPARE(history.back(), id(QLatin1Char('A')));
    QVERIFY(history.canGoForward());
    // The visits so far are L, A, B and one step back to A, with B ahead. A new visit from there
    // drops B and puts A behind C.
    history.push(id(QLatin1Char('C')));
    QVERIFY(!history.canGoForward());
    QCOMPARE(letters(history.backList()), QStringLiteral("LA"));
}

void TestEmapHistory::withoutRegistryThereIsNowhereToGo()
{
    ZKEmapForwordAndBackup history(nullptr);
    history.setCurrent(-1);
    // There is an entry behind, the map list, but without a registry even that one is not
    // returned.
    history.push(5);
    QCOMPARE(history.back(), -2);
    QCOMPARE(history.next(), -2);
}

QTEST_MAIN(TestEmapHistory)
#include "tst_emaphistory.moc"
