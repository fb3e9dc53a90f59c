#include "playtesthelpers.h"
class TestZKPlaysound : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestZKPlaysound)
#include "tst_zkplaysound.moc"
