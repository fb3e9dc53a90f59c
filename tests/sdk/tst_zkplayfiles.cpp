#include "playtesthelpers.h"
class TestZKPlayfiles : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestZKPlayfiles)
#include "tst_zkplayfiles.moc"
