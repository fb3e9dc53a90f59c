#pragma once

#include <QString>
#include <QStringList>

// Every visible text is asked for by number: text n is the (n+1)-th "string" element of the
// current language file, in document order, at any depth.
class UiTextTable
{
public:
    // Reads the file; stops at the first XML error keeping the texts read so far. A missing
    // file gives an empty table.
    bool load(const QString &path);

    int count() const { return m_count; }
    // "" for a number outside 0..count-1.
    QString text(int index) const;

private:
    int m_count = 0;
    QStringList m_texts;
};

void loadUiTextTable(const QString &path);
void freeUiTextTable();
QString uiText(int id);
// The loaded table, or null before loading and after freeing.
const UiTextTable *uiTextTable();
