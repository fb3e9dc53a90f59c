// Fuzz target: a language file as the start loads it, through the check that falls back to
// English and the texts then asked for by number.
#include "common/languagetable.h"
#include "common/startup.h"
#include "common/uitexttable.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

const QString &programFolder()
{
    static const QString folder = QStringLiteral("/tmp/orvadex-fuzz-language-%1").arg(::getpid());
    return folder;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A program folder of its own: the chosen file is the input, English a small sound file.
    const QString &folder = programFolder();
    static const QString chosen = QStringLiteral("/Language/fuzz.xml");
    static const bool ready = QDir().mkpath(folder + QStringLiteral("/Language"))
        && writeFile(folder + QString::fromLatin1(kEnglishTextFile),
                     "<?xml version=\"1.0\"?><resources><string>Orvadex</string></resources>")
        && std::atexit([] { QDir(programFolder()).removeRecursively(); }) == 0;
    if (!ready
        || !writeFile(folder + chosen, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        return 0;
    UiTextTable table;
    if (table.load(folder + chosen)) {
        for (int i = -1; i <= table.count(); ++i)
            table.text(i);
    }
    QString warning;
    if (Startup::loadLanguageTexts(folder, chosen, &warning)) {
        const int count = uiTextTable() ? uiTextTable()->count() : 0;
        for (int i = -1; i <= count; ++i)
            uiText(i);
    }
    freeUiTextTable();
    return 0;
}
