#include "devicelistfile.h"

#include "common/passwordcipher.h"
#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkvirtualchannel.h"
#include "device/session/zkdevice.h"

#include <QDebug>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace DeviceListFile {

namespace {

const QString kTree = QStringLiteral("tree");
const QString kNo = QStringLiteral("NO");
const QString kVirtual = QStringLiteral("Virtual");
const QString kGroup = QStringLiteral("Group");
const QString kChannel = QStringLiteral("channel");
const QString kRsp = QStringLiteral("rsp");

struct Reader
{
    QXmlStreamReader xml;
    QString detail;
    Error error = Error::None;

    bool fail(Error e, const QString &where)
    {
        if (error == Error::None) {
            error = e;
            detail = where;
        }
        return false;
    }

    bool attribute(const QString &name, int limit, QString *out)
    {
        const QStringView value = xml.attributes().value(name);
        if (value.size() > limit)
            return fail(Error::FieldTooLong, name);
        *out = value.toString();
        return true;
    }

    bool number(const QString &name, qint64 low, qint64 high, qint64 *out, bool *present = nullptr,
                Error rangeError = Error::BadNumber)
    {
        QString text;
        if (!attribute(name, kMaxNumberLength, &text))
            return false;
        text = text.trimmed();
        if (present)
            *present = !text.isEmpty();
        if (text.isEmpty()) {
            *out = 0;
            return true;
        }
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!ok)
            return fail(Error::BadNumber, name);
        if (value < low || value > high)
            return fail(rangeError, name);
        *out = value;
        return true;
    }

    // The text of the current element, which must hold no elements.
    bool text(int limit, QString *out, const QString &where)
    {
        QString collected;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Characters) {
                if (collected.size() + xml.text().size() > limit)
                    return fail(Error::FieldTooLong, where);
                collected += xml.text();
            } else if (token == QXmlStreamReader::StartElement) {
                return fail(Error::TooDeep, xml.name().toString());
            } else if (token == QXmlStreamReader::EndElement) {
                *out = collected;
                return true;
            }
        }
        return false;
    }

    bool skipElement()
    {
        // Unknown elements are skipped, but their nesting still counts.
        int depth = 1;
        int level = 0;
        while (!xml.atEnd() && depth > 0) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                level = qMax(level, depth);
                if (depth > kMaxDepth)
                    return fail(Error::TooDeep, xml.name().toString());
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        return error == Error::None;
    }

    bool readDevice(bool isVirtual, DeviceEntry *entry);
    bool readGroup(GroupEntry *entry);
};

bool Reader::readDevice(bool isVirtual, DeviceEntry *entry)
{
    entry->isVirtual = isVirtual;
    qint64 port = 0;
    qint64 channelNum = 0;
    qint64 factory = 0;
    QString password;
    QString encode;
    if (!attribute(QStringLiteral("DeviceName"), kMaxTextLength, &entry->name)
        || !attribute(QStringLiteral("IP"), kMaxTextLength, &entry->address)
        || !number(QStringLiteral("MediaPort"), 0, 65535, &port, nullptr, Error::BadPort)
        || !attribute(QStringLiteral("UserName"), kMaxTextLength, &entry->user)
        || !attribute(QStringLiteral("Password"), kMaxPasswordLength, &password)
        || !attribute(QStringLiteral("encode"), kMaxNumberLength, &encode)
        || !number(QStringLiteral("ChannelNum"), 0, 0xFFFFFFFFll, &channelNum, &entry->hasChannelNum)
        || !number(QStringLiteral("Factory"), INT_MIN, INT_MAX, &factory))
        return false;
    entry->port = quint16(port);
    entry->channelNum = int(qMin<qint64>(channelNum, INT_MAX));
    entry->factory = int(factory);
    if (!encode.isEmpty() && encode.trimmed().toInt() == 1) {
        // The old stored form; a text that does not open gives an empty password, as before.
        QString plain;
        entry->passwordDecoded = password.isEmpty() || PasswordCipher::decodeLegacy(password, &plain);
        entry->password = entry->passwordDecoded ? plain : QString();
    } else {
        entry->password = password;
    }

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            return true;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString tag = xml.name().toString();
        if (isVirtual) {
            if (entry->channels.size() >= kMaxChildren)
                return fail(Error::TooManyEntries, kChannel);
            QString channel;
            if (!text(kMaxTextLength, &channel, kChannel))
                return false;
            entry->channels.append(channel);
        } else {
            QString coded;
            if (!text(kInfoTextLength + 4, &coded, kRsp))
                return false;
            const auto decoded = QByteArray::fromBase64Encoding(coded.trimmed().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.size() != kInfoRecordSize)
                return fail(Error::BadRecord, tag);
            entry->info = decoded.decoded;
        }
    }
    return false;
}

bool Reader::readGroup(GroupEntry *entry)
{
    if (!attribute(QStringLiteral("Name"), kMaxTextLength, &entry->name))
        return false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            return true;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (entry->members.size() >= kMaxChildren)
            return fail(Error::TooManyEntries, kGroup);
        QString member;
        if (!attribute(QStringLiteral("DeviceName"), kMaxTextLength, &member))
            return false;
        entry->members.append(member);
        // A member's own children (the channels of a virtual member) are written for
        // information only.
        int depth = 1;
        while (!xml.atEnd() && depth > 0) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (++depth > 2)
                    return fail(Error::TooDeep, xml.name().toString());
            } else if (t == QXmlStreamReader::EndElement) {
                --depth;
            } else if (t == QXmlStreamReader::Characters && xml.text().size() > kMaxTextLength) {
                return fail(Error::FieldTooLong, kChannel);
            }
        }
    }
    return false;
}

void writeCommon(QXmlStreamWriter &w, const ZKDevice *d, bool includePasswords, int *dropped)
{
    w.writeAttribute(QStringLiteral("DeviceName"), d->Name);
    w.writeAttribute(QStringLiteral("IP"), d->Address);
    w.writeAttribute(QStringLiteral("MediaPort"), QString::number(d->Port));
    w.writeAttribute(QStringLiteral("UserName"), d->User);
    QString coded;
    if (includePasswords && !d->Password.isEmpty()) {
        coded = PasswordCipher::encodeLegacy(d->Password);
        if (coded.isNull()) {
            coded.clear();
            if (dropped)
                ++*dropped;
        }
    }
    w.writeAttribute(QStringLiteral("Factory"), QString::number(d->FactoryType));
    w.writeAttribute(QStringLiteral("Password"), coded);
    w.writeAttribute(QStringLiteral("encode"), QStringLiteral("1"));
}

} // namespace

QString channelText(const QString &deviceName, int channelNo)
{
    return deviceName + QLatin1Char('_') + QString::number(channelNo + 1);
}

bool splitChannelText(const QString &text, QString *deviceName, int *channel)
{
    const qsizetype cut = text.lastIndexOf(QLatin1Char('_'));
    if (cut < 0)
        return false;
    bool ok = false;
    const int number = text.mid(cut + 1).toInt(&ok);
    if (!ok || number < 1)
        return false;
    *deviceName = text.left(cut);
    *channel = number;
    return true;
}

void applyChannelNum(QByteArray &info, const DeviceEntry &entry)
{
    if (info.size() != kInfoRecordSize || !entry.hasChannelNum)
        return;
    const auto count = uint8_t(info.at(kChannelCountByte));
    const auto check = uint8_t(info.at(kChannelCheckByte));
    if (count == check && (count == 0 || count == kUnsetByte) && entry.channelNum >= 1 && entry.channelNum < 256)
        info[kChannelCountByte] = char(entry.channelNum);
}

Error parse(const QByteArray &bytes, Contents *contents, QString *detail)
{
    *contents = Contents();
    auto finish = [&](Error e, const QString &where) {
        if (detail)
            *detail = where;
        if (e != Error::None)
            *contents = Contents();
        return e;
    };
    if (bytes.size() > kMaxFileSize)
        return finish(Error::TooLarge, QString());

    Reader r;
    r.xml.addData(bytes);
    r.xml.setNamespaceProcessing(true);
    bool inDevices = true;
    int depth = 0;
    while (!r.xml.atEnd() && r.error == Error::None) {
        const QXmlStreamReader::TokenType token = r.xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth == 1)
            continue; // the root; its name is not checked
        const QString tag = r.xml.name().toString();
        --depth; // each reader below consumes the element with its end
        if (tag == kGroup) {
            inDevices = false;
            if (contents->groups.size() >= kMaxGroups) {
                r.fail(Error::TooManyEntries, kGroup);
                break;
            }
            GroupEntry group;
            if (r.readGroup(&group))
                contents->groups.append(group);
        } else if (inDevices && (tag == kNo || tag == kVirtual)) {
            if (contents->devices.size() >= kMaxDevices) {
                r.fail(Error::TooManyEntries, tag);
                break;
            }
            DeviceEntry device;
            if (r.readDevice(tag == kVirtual, &device))
                contents->devices.append(device);
        } else {
            qDebug() << "unknow type" << tag;
            ++contents->skipped;
            r.skipElement();
        }
    }
    if (r.error != Error::None)
        return finish(r.error, r.detail);
    if (r.xml.hasError())
        return finish(Error::NotXml, r.xml.errorString());
    return finish(Error::None, QString());
}

QByteArray write(const QList<ZKDevice *> &devices, const QList<ZKGroup *> &groups, bool includePasswords,
                 int *droppedPasswords)
{
    int dropped = 0;
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartElement(kTree);
    for (const ZKDevice *d : devices) {
        if (d->IsVirtualDevice) {
            w.writeStartElement(kVirtual);
            writeCommon(w, d, includePasswords, &dropped);
            for (const ZKVirtualChannel *vc : d->getVirtualChannels()) {
                w.writeStartElement(kChannel);
                w.writeAttribute(QStringLiteral("ID"), QString::number(quint64(vc->ID)));
                w.writeAttribute(QStringLiteral("RowNo"), QString::number(vc->RowNo));
                w.writeAttribute(QStringLiteral("bRemove"), QString::number(vc->isNew ? 1 : 0));
                w.writeAttribute(QStringLiteral("VirtualDeviceID"), QString::number(quint64(vc->VirtualDeviceID)));
                w.writeAttribute(QStringLiteral("RealDeviceID"), QString::number(quint64(vc->RealDeviceID)));
                w.writeAttribute(QStringLiteral("ChannelNo"), QString::number(vc->ChannelNo));
                w.writeCharacters(channelText(vc->realDevice ? vc->realDevice->Name : QString(), vc->ChannelNo));
                w.writeEndElement();
            }
            w.writeEndElement();
        } else {
            w.writeStartElement(kNo);
            writeCommon(w, d, includePasswords, &dropped);
            w.writeAttribute(QStringLiteral("ChannelNum"), QString::number(d->ChannelNum));
            w.writeTextElement(kRsp, QString::fromLatin1(d->devInfo.toByteArray().toBase64()));
            w.writeEndElement();
        }
    }
    for (const ZKGroup *g : groups) {
        w.writeStartElement(kGroup);
        w.writeAttribute(QStringLiteral("Name"), g->Name);
        w.writeAttribute(QStringLiteral("ID"), QString::number(g->ID));
        w.writeAttribute(QStringLiteral("OrderNum"), QString::number(g->OrderNum));
        for (const ZKGroupDevice *gd : g->devices()) {
            const ZKDevice *d = gd->device();
            if (!d)
                continue;
            w.writeStartElement(d->IsVirtualDevice ? kVirtual : kNo);
            writeCommon(w, d, includePasswords, nullptr);
            if (d->IsVirtualDevice) {
                for (const ZKVirtualChannel *vc : d->getVirtualChannels())
                    w.writeTextElement(kChannel, channelText(vc->realDevice ? vc->realDevice->Name : QString(),
                                                             vc->ChannelNo));
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    out.append('\n');
    if (droppedPasswords)
        *droppedPasswords = dropped;
    return out;
}

QString errorText(Error error)
{
    // UI texts 3736 to 3743, in the order of Error.
    return error == Error::None ? QString() : uiText(3735 + int(error));
}

} // namespace DeviceListFile
