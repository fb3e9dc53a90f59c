/*
 * Reads the numbered interface texts from an XML file and keeps one current table behind a global
 * pointer, where uiText() looks them up. While the pointer is null, uiText() returns an empty
 * string.
 */
#include "uitexttable.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {
UiTextTable *g_table = nullptr;
}

bool UiTextTable::load(const QString &path)
{
    m_texts.clear();
    m_count = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader reader(&file);
    reader.readNext();
    while (!reader.atEnd()) {
        // An element nested inside a "string" is a reader error and makes load() return false.
        if (reader.isStartElement() && reader.name() == QLatin1String("string"))
            m_texts.append(reader.readElementText());
        reader.readNext();
    }
    const bool ok = !reader.hasError();
    m_count = int(m_texts.size());
    return ok;
}

QString UiTextTable::text(int index) const
{
    if (index < 0 || index >= m_count)
        return QString();
    return m_texts.at(index);
}

void loadUiTextTable(const QString &path)
{
    // The new table takes over whatever load() returns.
    auto *table = new UiTextTable;
    table->load(path);
    delete g_table;
    g_table = table;
}

void freeUiTextTable()
{
    delete g_table;
    g_table = nullptr;
}

QString uiText(int id)
{
    return g_table ? g_table->text(id) : QString();
}

const UiTextTable *uiTextTable()
{
    return g_table;
}
