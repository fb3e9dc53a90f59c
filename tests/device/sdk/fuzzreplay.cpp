// Replays the committed fuzz corpus through a fuzz target, then many deterministic mutations
// of it (flipped bytes, cuts, repeats), so that every test run also does a little fuzzing.
#include <QtCore/QDir>
#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

// Loads every corpus file into m_seeds, then feeds the target the seeds as they are, followed by
// 60 mutated copies of each. There is no check on the outcome: a run passes if the target returns
// from every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void feed(const QByteArray &bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

// Applies one to four random edits to its own copy, so the caller's seed stays intact for the next
// round.
QByteArray mutate(QByteArray in, QRandomGenerator &rng)
{
    const int steps = 1 + int(rng.bounded(4));
    for (int s = 0; s < steps && !in.isEmpty(); ++s) {
        const int pos = int(rng.bounded(uint32_t(in.size())));
        switch (rng.bounded(5)) {
        case 0: in[pos] = char(rng.bounded(256)); break;
        // Keeps at least one byte, so a cut never empties the input.
        case 1: in.truncate(pos + 1); break;
        case 2: in.insert(pos, in.mid(pos, int(rng.bounded(64)))); break;
        case 3: in[pos] = char(in[pos] ^ (1 << rng.bounded(8))); break;
        default: {
            // A length word turned huge or zero.
            const char v = rng.bounded(2) ? '\xFF' : '\0';
            // Stops at the end of the data: with 10 bytes and pos 8, bytes 8 and 9 change.
            for (int i = pos; i < std::min<qsizetype>(in.size(), pos + 4); ++i)
                in[i] = v;
        }
        }
    }
    return in;
}

} // namespace

class TestCorpusReplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QDir dir(QStringLiteral(ORVADEX_CORPUS_DIR));
        // Sorting by name fixes the seed order, which the mutations depend on as all seeds share
        // one generator.
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            m_seeds << f.readAll();
        }
        // Without this, an empty directory would let the mutation test pass having fed nothing.
        QVERIFY(!m_seeds.isEmpty());
    }
    void committedCorpusRunsClean()
    {
        for (const QByteArray &seed : m_seeds)
            feed(seed);
        feed({});
    }
    void mutatedCorpusRunsClean()
    {
        QRandomGenerator rng(0x0DE7);
        for (const QByteArray &seed : m_seeds)
            for (int i = 0; i < 60; ++i)
                feed(mutate(seed, rng));
    }

private:
    QList<QByteArray> m_seeds;
};

QTEST_GUILESS_MAIN(TestCorpusReplay)
#include "fuzzreplay.moc"
