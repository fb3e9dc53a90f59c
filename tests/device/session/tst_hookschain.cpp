/*
 * Checks the chain of subsystem hooks: which links hear a call, in what order, and what remains
 * when one leaves. The chain hangs on one global head, read through subsystemHooks(); install()
 * puts a link in front, and next() leads to the one before it. The test links write to a shared
 * list, so the order of its entries is the path the call took.
 */
#include "device/session/zksubsystemhooks.h"

#include <QStringList>
#include <QTest>

namespace {
// Records the toasts it sees, then passes them on.
class NamedHooks : public ZKChainedHooks
{
public:
    // The list is borrowed and must outlive the link; the tests declare it first for that reason.
    NamedHooks(QString name, QStringList *seen) : m_name(std::move(name)), m_seen(seen) {}
    void toast(const QString &text) override
    {
        m_seen->append(m_name + ':' + text);
        // Recording before passing on is what puts the newest link first in the list. Without this
        // call the older links would hear nothing.
        next()->toast(text);
    }

private:
    QString m_name;
    QStringList *m_seen;
};
}

class TestHooksChain : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and data row, so no hooks stay set for the next
    // one.
    void cleanup() { setSubsystemHooks(nullptr); }

    void callsReachEveryLinkNewestFirst()
    {
        QStringList seen;
        NamedHooks a("a", &seen), b("b", &seen), c("c", &seen);
        a.install();
        b.install();
        c.install();
        subsystemHooks()->toast("x");
        QCOMPARE(seen, QStringList({"c:x", "b:x", "a:x"}));
    }

    void unlinkingFromTheMiddleKeepsTheRest_data()
    {
        QTest::addColumn<int>("removed");
        QTest::addColumn<QStringList>("expected");
        // The number indexes the links in install order, so 2 is c, the newest and therefore the
        // head.
        QTest::newRow("head") << 2 << QStringList({"b:x", "a:x"});
        QTest::newRow("middle") << 1 << QStringList({"c:x", "a:x"});
        QTest::newRow("tail") << 0 << QStringList({"c:x", "b:x"});
    }

    void unlinkingFromTheMiddleKeepsTheRest()
    {
        QFETCH(int, removed);
        QFETCH(QStringList, expected);
        QStringList seen;
        NamedHooks a("a", &seen), b("b", &seen), c("c", &seen);
        NamedHooks *all[] = {&a, &b, &c};
        for (NamedHooks *h : all)
            h->install();
        all[removed]->uninstall();
        QVERIFY(!all[removed]->isInstalled());
        subsystemHooks()->toast("x");
        QCOMPARE(seen, expected);
    }

    void destroyedHooksLeaveTheChain()
    {
        QStringList seen;
        NamedHooks a("a", &seen);
        a.install();
        {
            NamedHooks b("b", &seen);
            b.install();
            NamedHooks c("c", &seen);
            c.install();
        }
        // c and then b were destroyed without uninstall(), so a is the head again only if
        // destruction unlinks them.
        QCOMPARE(subsystemHooks(), static_cast<ZKSubsystemHooks *>(&a));
        subsystemHooks()->toast("x");
        QCOMPARE(seen, QStringList({"a:x"}));
        a.uninstall();
        QVERIFY(subsystemHooks() != &a);
    }

    void unoverriddenCallsGoOnToDirectlySetHooks()
    {
        // Hooks set the plain way (as the session tests do) still see what the chain passes on.
        QStringList seen;
        NamedHooks base("base", &seen);
        setSubsystemHooks(&base);
        NamedHooks top("top", &seen);
        top.install();
        subsystemHooks()->toast("y");
        QCOMPARE(seen, QStringList({"top:y", "base:y"}));
        top.uninstall();
        QCOMPARE(subsystemHooks(), static_cast<ZKSubsystemHooks *>(&base));
    }

    void installingTwiceLinksOnce()
    {
        QStringList seen;
        NamedHooks a("a", &seen);
        a.install();
        a.install();
        subsystemHooks()->toast("z");
        QCOMPARE(seen, QStringList({"a:z"}));
    }
};

QTEST_GUILESS_MAIN(TestHooksChain)
#include "tst_hookschain.moc"
