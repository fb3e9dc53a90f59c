/*
 * Writes log records to an XML backup and reads such a backup back. One table, kFields, ties
 * element names to record members and drives both directions, so they can't drift apart. Writing
 * builds the whole document in memory and then puts it in place through QSaveFile. Reading is
 * limited to kMaxLogBackupBytes and collects records in a local list, which reaches the caller,
 * who then owns them, only if the entire document is well-formed.
 */
#include "zklogbackup.h"
#include "zklogstruct.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kRoot = QStringLiteral("Logs");
const QString kRecord = QStringLiteral("Log");
const QString kSuffix = QStringLiteral(".xml");

// Pairs an element name with a pointer to the member holding its text. A new entry in the table
// below is both written and read without further code.
struct Field {
    const char *element;
    QString ZKLogStruct::*member;
};
// Written in this order; read in any order.
const Field kFields[] = {
    {"HappenTime", &ZKLogStruct::HappenTime},
    {"Content", &ZKLogStruct::Content},
    {"UserName", &ZKLogStruct::UserName},
    {"GroupName", &ZKLogStruct::GroupName},
    {"GroupDeviceName", &ZKLogStruct::GroupDeviceName},
    {"GroupChannelName", &ZKLogStruct::GroupChannelName},
    {"Type", &ZKLogStruct::Type},
};

// Expects the reader on the record's start element and leaves it on the matching end element, so
// the caller's loop continues with the next sibling. Missing elements leave their members as
// constructed; of a repeated element the last one counts.
ZKLogStruct *readRecord(QXmlStreamReader &xml)
{
    auto *record = new ZKLogStruct;
    while (xml.readNextStartElement()) {
        bool known = false;
        for (const Field &f : kFields) {
            if (xml.name() == QLatin1String(f.element)) {
                // Text inside nested elements is joined in, where the default behaviour would
                // raise an error and so refuse the whole backup.
                record->*(f.member) = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                known = true;
                break;
            }
        }
        // Moves past the unknown element's end; otherwise its children would be taken for fields
        // of this record.
        if (!known)
            xml.skipCurrentElement();
    }
    // After a syntax error this record may be half filled. It is returned all the same, and
    // readLogBackup discards it with the others when it checks for errors.
    return record;
}

} // namespace

// The suffix is compared without regard to case: "a.XML" stays as it is, "a.txt" becomes
// "a.txt.xml".
QString logBackupFileName(const QString &chosen)
{
    return chosen.endsWith(kSuffix, Qt::CaseInsensitive) ? chosen : chosen + kSuffix;
}

QByteArray logBackupDocument(const QList<const ZKLogStruct *> &records)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Written by hand: the formatting writer would put a line break before it, and a
    // declaration that is not the document's first text makes the document unreadable.
    buffer.write("<?xml version = '1.0' encoding='UTF-8'?>");
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartElement(kRoot);
    for (const ZKLogStruct *record : records) {
        xml.writeStartElement(kRecord);
        // Empty members are written as empty elements, and the writer escapes characters such as
        // "<" and "&" in the texts.
        for (const Field &f : kFields)
            xml.writeTextElement(QLatin1String(f.element), record->*(f.member));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

LogBackupResult writeLogBackup(const QString &path, const QList<const ZKLogStruct *> &records)
{
    // The data goes to a temporary file until commit() renames it, so a failed write leaves an
    // earlier backup at this path intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return LogBackupResult::CannotOpen;
    const QByteArray document = logBackupDocument(records);
    if (file.write(document) != document.size()) {
        file.cancelWriting();
        return LogBackupResult::WriteFailed;
    }
    return file.commit() ? LogBackupResult::Ok : LogBackupResult::WriteFailed;
}

LogBackupResult readLogBackup(const QString &path, QList<ZKLogStruct *> *records)
{
    records->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LogBackupResult::CannotOpen;
    if (file.size() > kMaxLogBackupBytes)
        return LogBackupResult::TooLarge;
    return readLogBackup(&file, records);
}

LogBackupResult readLogBackup(QIODevice *device, QList<ZKLogStruct *> *records)
{
    records->clear();
    // A device whose size is unknown is read up to one byte past the limit.
    const QByteArray bytes = device->read(kMaxLogBackupBytes + 1);
    // A document of exactly the limit passes; the one extra byte requested above is what reveals a
    // longer one.
    if (bytes.size() > kMaxLogBackupBytes)
        return LogBackupResult::TooLarge;

    QXmlStreamReader xml(bytes);
    QList<ZKLogStruct *> read;
    // Frees the records read so far; each failure after this point must return through it, or they
    // leak.
    const auto refuse = [&read](LogBackupResult result) {
        qDeleteAll(read);
        return result;
    };
    bool rootSeen = false;
    // Runs on after the root has been read, so that damage behind the last record is still
    // noticed.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // No document type: no entity of the file's own can expand or point outside it.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return refuse(LogBackupResult::NotXml);
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!rootSeen) {
            rootSeen = true;
            if (xml.name() != kRoot)
                return refuse(LogBackupResult::WrongRoot);
            // The children in order: the first element that is not a record ends the reading.
            bool stopped = false;
            while (!stopped && xml.readNextStartElement()) {
                if (xml.name() == kRecord)
                    read.append(readRecord(xml));
                else
                    stopped = true;
            }
            // Leaves the foreign element. The outer loop then parses the rest only for
            // well-formedness: records after that element are ignored, those before it are kept.
            if (stopped)
                xml.skipCurrentElement();
        }
    }
    // The inner loops simply stop on a syntax error, so this is where it is detected, wherever it
    // occurred.
    if (xml.hasError() || !rootSeen) {
        qWarning("log backup: not a well-formed document: %s (line %lld)", qPrintable(xml.errorString()),
                 static_cast<long long>(xml.lineNumber()));
        return refuse(LogBackupResult::NotXml);
    }
    *records = std::move(read);
    return LogBackupResult::Ok;
}
