#pragma once

// The lines a word-wrapping label makes of a text at a width, as Qt lays them out.

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

struct WrappedLine
{
    int start = 0;
    int length = 0;
    qreal width = 0; // what the line's text takes
};

inline QList<WrappedLine> wrappedLines(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<WrappedLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append({line.textStart(), line.textLength(), line.naturalTextWidth()});
    }
    layout.endLayout();
    return lines;
}
