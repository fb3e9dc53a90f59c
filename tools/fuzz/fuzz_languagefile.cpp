// Fuzz target: a language file as the start loads it, and the check that falls back to English.
#include "common/uitexttable.h"

#include <QtCore/QFile>

#include <cstddef>
#include <cstdint>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = QStringLiteral("/tmp/orvadex-fuzz-language-%1.xml").arg(::getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    UiTextTable table;
    if (table.load(path)) {
        for (int i = -1; i <= table.count(); ++i)
            table.text(i);
    }
    QFile::remove(path);
    return 0;
}
