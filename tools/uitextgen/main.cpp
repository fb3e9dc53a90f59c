// uitextgen OUTPUT.xml LANGUAGE INPUT.txt...
//
// Each input line is "<number><TAB><text>"; "#" starts a comment line; "\n" in a text is a line
// break. Numbers may come in any order and any file, but each only once. The output holds one
// "string" element per number from 0 to the highest, empty where no text is given, so text n
// is always the (n+1)-th element.
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QTextStream>
#include <QXmlStreamWriter>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: uitextgen OUTPUT.xml LANGUAGE INPUT.txt...\n");
        return 2;
    }
    QMap<int, QString> texts;
    QMap<int, QString> origin;
    bool failed = false;
    for (int i = 3; i < args.size(); ++i) {
        QFile in(args.at(i));
        if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "uitextgen: cannot read %s\n", qPrintable(args.at(i)));
            return 1;
        }
        QTextStream stream(&in);
        int lineNo = 0;
        while (!stream.atEnd()) {
            const QString line = stream.readLine();
            ++lineNo;
            if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            bool ok = false;
            const int id = tab > 0 ? line.left(tab).trimmed().toInt(&ok) : -1;
            const QString where = args.at(i) + QLatin1Char(':') + QString::number(lineNo);
            if (!ok || id < 0 || id > 100000) {
                std::fprintf(stderr, "%s: expected \"<number><TAB><text>\"\n", qPrintable(where));
                failed = true;
                continue;
            }
            if (texts.contains(id)) {
                std::fprintf(stderr, "%s: text %d already given at %s\n", qPrintable(where), id,
                             qPrintable(origin.value(id)));
                failed = true;
                continue;
            }
            QString text = line.mid(tab + 1);
            text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            texts.insert(id, text);
            origin.insert(id, where);
        }
    }
    if (failed)
        return 1;

    QSaveFile out(args.at(1));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "uitextgen: cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("language"));
    xml.writeAttribute(QStringLiteral("name"), args.at(2));
    const int last = texts.isEmpty() ? -1 : texts.lastKey();
    for (int id = 0; id <= last; ++id) {
        xml.writeStartElement(QStringLiteral("string"));
        xml.writeAttribute(QStringLiteral("id"), QString::number(id));
        xml.writeCharacters(texts.value(id));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out.commit() ? 0 : 1;
}
