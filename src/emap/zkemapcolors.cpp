/*
 * Translates between colour keys, names in the current language and skin icon names through one
 * table. text() and iconName() first normalise their argument with keyOf(), so they take a key in
 * any letter case or a translated name too.
 */
#include "zkemapcolors.h"

#include "common/uitexttable.h"

namespace {

struct ColourRow
{
    const char *key;
    int textId;
};

const ColourRow kColours[] = {
    {"green", 1618}, {"white", 1619}, {"red", 1620}, {"yellow", 1621}, {"gray", 1622}, {"blue", 1623}, {"black", 1624},
};

} // namespace

namespace ZKEmapColors {

QStringList keys()
{
    QStringList list;
    for (const ColourRow &row : kColours)
        list << QString::fromLatin1(row.key);
    return list;
}

QString keyOf(const QString &colorName)
{
    const QString wanted = colorName.trimmed();
    if (wanted.isEmpty())
        return {};
    // All keys are tried before any translation, so a translated name that equals another row's
    // key cannot hide that key.
    for (const ColourRow &row : kColours)
        if (wanted.compare(QLatin1String(row.key), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(row.key);
    for (const ColourRow &row : kColours) {
        const QString translated = uiText(row.textId);
        if (!translated.isEmpty() && wanted.compare(translated, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(row.key);
    }
    return {};
}

QString text(const QString &key)
{
    // An unknown name makes k empty, which matches no row, so the argument comes back untrimmed.
    const QString k = keyOf(key);
    for (const ColourRow &row : kColours)
        if (k == QLatin1String(row.key)) {
            const QString translated = uiText(row.textId);
            return translated.isEmpty() ? k : translated;
        }
    return key;
}

QString iconName(const QString &key)
{
    // " Red " becomes "red" and yields "red-color".
    const QString k = keyOf(key);
    return k.isEmpty() ? QString() : k + QStringLiteral("-color");
}

} // namespace ZKEmapColors
