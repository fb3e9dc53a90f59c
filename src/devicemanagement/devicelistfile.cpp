/*
 * Reads and writes a device list as XML: a root element that holds the devices, then the groups
 * that name their members. parse walks the text once with a Reader, whose first error is kept and
 * empties the result; limits on lengths, counts and nesting are checked during the walk. Sealed
 * passwords stay closed in parse, and openPasswords opens them later with a key derived from the
 * passphrase and the salt and iteration count on the root. write refuses over-long texts, derives
 * one key for the whole file and puts devices before groups, the order parse relies on.
 */
#include "devicelistfile.h"

#include "common/passwordcipher.h"
#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkvirtualchannel.h"
#include "device/session/zkdevice.h"

#include "common/zklogcategories.h"

#include <algorithm>
#include <optional>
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
const QString kGroupChannel = QStringLiteral("GroupChannel");
const QString kSaltAttribute = QStringLiteral("PasswordSalt");
const QString kIterationsAttribute = QStringLiteral("PasswordIterations");
constexpr int kMaxSaltText = 64;

// The stream and the first error found. A reading method returns false for a broken limit, which
// sets error, but also for a text that ends early, which leaves error at None; parse finds that
// second case through the stream's own hasError.
struct Reader
{
    QXmlStreamReader xml;
    QString detail;
    Error error = Error::None;

    // Keeps only the first error, so a later one cannot hide the cause, and returns false so that
    // callers can return its result directly.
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

    // An empty or missing attribute gives 0 without a range check, so a caller that must tell 0
    // from nothing passes present. Text that is not a number is BadNumber, while a number out of
    // range gives rangeError: for MediaPort "abc" ends as BadNumber and "70000" as BadPort.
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
                // The stream may deliver one text in several pieces, so the limit is tested on the
                // sum before each piece is added.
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
        // Depth starts at 1 for the element already opened, so its own end tag brings it to 0 and
        // ends the loop.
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
    bool readDeviceChildren(bool isVirtual, DeviceEntry *entry);
    bool readGroupChannel(QList<GroupChannelEntry> *channels);
    bool readGroup(GroupEntry *entry);
};

// Reads the attributes while the stream still stands on the start tag, since they are gone once it
// moves on, then lets readDeviceChildren consume the rest up to the device's end tag.
bool Reader::readDevice(bool isVirtual, DeviceEntry *entry)
{
    entry->isVirtual = isVirtual;
    qint64 port = 0;
    qint64 channelNum = 0;
    qint64 factory = 0;
    QString password;
    QString encode;
    if (!attribute(QStringLiteral("DeviceName"), kMaxNameLength, &entry->name)
        || !attribute(QStringLiteral("IP"), kMaxTextLength, &entry->address)
        || !number(QStringLiteral("MediaPort"), 0, 65535, &port, nullptr, Error::BadPort)
        || !attribute(QStringLiteral("UserName"), kMaxTextLength, &entry->user)
        || !attribute(QStringLiteral("Password"), kMaxSealedPasswordLength, &password)
        || !attribute(QStringLiteral("encode"), kMaxNumberLength, &encode)
        || !number(QStringLiteral("ChannelNum"), 0, 0xFFFFFFFFll, &channelNum, &entry->hasChannelNum)
        || !number(QStringLiteral("Factory"), INT_MIN, INT_MAX, &factory))
        return false;
    entry->port = quint16(port);
    // The file may hold the full unsigned 32-bit range; larger values than an int can hold are
    // capped, so 4294967295 becomes 2147483647.
    entry->channelNum = int(qMin<qint64>(channelNum, INT_MAX));
    entry->factory = int(factory);
    const int encoding = encode.trimmed().toInt();
    if (encoding == kEncodeSealed) {
        // Opened once the operator has typed the file's passphrase.
        entry->sealedPassword = password;
        entry->passwordDecoded = password.isEmpty();
        return readDeviceChildren(isVirtual, entry);
    }
    // The attribute was read with the limit for sealed texts; the one for other passwords can be
    // applied only now that the encoding is known.
    if (password.size() > kMaxPasswordLength)
        return fail(Error::FieldTooLong, QStringLiteral("Password"));
    if (encoding == kEncodeLegacy) {
        // The old stored form; a text that does not open gives an empty password, as before.
        QString plain;
        entry->passwordDecoded = password.isEmpty() || PasswordCipher::decodeLegacy(password, &plain);
        entry->password = entry->passwordDecoded ? plain : QString();
    } else {
        entry->password = password;
    }
    return readDeviceChildren(isVirtual, entry);
}

// Children of a virtual device are channel texts, kept in file order; those of a real device are
// Base64 records, of which the last one stays. The child's tag does not decide how it is read. An
// end tag seen here is the device's own, because text has already consumed that of each child.
bool Reader::readDeviceChildren(bool isVirtual, DeviceEntry *entry)
{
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
            if (!text(kMaxChannelTextLength, &channel, kChannel))
                return false;
            entry->channels.append(channel);
        } else {
            QString coded;
            if (!text(kInfoTextLength + 4, &coded, kRsp))
                return false;
            // White space around the record counts toward the limit above and is trimmed only
            // here. Decoding then stops at a wrong character, and the result must have exactly the
            // record's size.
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
    if (!attribute(QStringLiteral("Name"), kMaxNameLength, &entry->name))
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
        if (!attribute(QStringLiteral("DeviceName"), kMaxNameLength, &member))
            return false;
        entry->members.append(member);
        // Entry i here belongs to entry i of members, so a list is added for each member, even one
        // that turns out to hold no channels.
        entry->memberChannels.append(QList<GroupChannelEntry>());
        // A member's "GroupChannel" children name the channels the group holds; its other
        // children (the channels of a virtual member) are written for information only.
        int depth = 1;
        while (!xml.atEnd() && depth > 0) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::StartElement) {
                // Depth 2 is a direct child of the member; an element inside that child is
                // refused.
                if (++depth > 2)
                    return fail(Error::TooDeep, xml.name().toString());
                // readGroupChannel reads attributes only and leaves the end tag to this loop,
                // which then brings depth back to 1.
                if (xml.name() == kGroupChannel && !readGroupChannel(&entry->memberChannels.last()))
                    return false;
            } else if (t == QXmlStreamReader::EndElement) {
                --depth;
            } else if (t == QXmlStreamReader::Characters && xml.text().size() > kMaxChannelTextLength) {
                return fail(Error::FieldTooLong, kChannel);
            }
        }
    }
    return false;
}

bool Reader::readGroupChannel(QList<GroupChannelEntry> *channels)
{
    if (channels->size() >= kMaxChildren)
        return fail(Error::TooManyEntries, kGroupChannel);
    GroupChannelEntry channel;
    qint64 value = 0;
    bool present = false;
    if (!attribute(QStringLiteral("Device"), kMaxNameLength, &channel.device)
        || !number(QStringLiteral("ChannelNo"), 0, 0xFFFF, &value, &present))
        return false;
    // 0 is a valid channel, so a missing number is refused here instead of passing for the first
    // channel.
    if (!present)
        return fail(Error::BadNumber, QStringLiteral("ChannelNo"));
    channel.channel = int(value);
    channels->append(channel);
    return true;
}

// The sealed password, or an empty text when there is none to write.
QString passwordText(const ZKDevice *d, const QByteArray &key)
{
    if (key.isEmpty() || d->Password.isEmpty())
        return {};
    return PasswordCipher::sealWithKey(key, d->Password);
}

// Adds attributes to the element just started, so it must run before a child or text is written
// into it.
void writeCommon(QXmlStreamWriter &w, const ZKDevice *d, const QByteArray &key)
{
    w.writeAttribute(QStringLiteral("DeviceName"), d->Name);
    w.writeAttribute(QStringLiteral("IP"), d->Address);
    w.writeAttribute(QStringLiteral("MediaPort"), QString::number(d->Port));
    w.writeAttribute(QStringLiteral("UserName"), d->User);
    w.writeAttribute(QStringLiteral("Factory"), QString::number(d->FactoryType));
    w.writeAttribute(QStringLiteral("Password"), passwordText(d, key));
    // Without a key the password is written empty under the legacy encoding, which readDevice
    // takes as an empty password that is already decoded.
    w.writeAttribute(QStringLiteral("encode"), QString::number(key.isEmpty() ? kEncodeLegacy : kEncodeSealed));
}

int channelCount(const ZKDevice *d)
{
    return int(qMin<unsigned>(d->ChannelNum, unsigned(ZKDevice::kMaxChannels)));
}

// The channels a group device holds, as "GroupChannel" children.
void writeGroupChannels(QXmlStreamWriter &w, const ZKGroupDevice *gd, const ZKDevice *d)
{
    for (const ZKGroupChannel *c : gd->channels()) {
        if (d->IsVirtualDevice) {
            const ZKVirtualChannel *vc = nullptr;
            for (const ZKVirtualChannel *candidate : d->getVirtualChannels())
                if (candidate->ID == c->VirtualChID)
                    vc = candidate;
            // Without a real device there is no name to refer to, so the channel is left out and
            // the file can hold fewer channels than the group.
            if (!vc || !vc->realDevice)
                continue;
            w.writeStartElement(kGroupChannel);
            w.writeAttribute(QStringLiteral("Device"), vc->realDevice->Name);
            w.writeAttribute(QStringLiteral("ChannelNo"), QString::number(qMax(0, vc->ChannelNo)));
        } else {
            // Positions count from 0. kZeroChannelNo is a marker and not a position, so that
            // channel is written as the device's last one: 16 when the count is 17. A count of 0
            // would give -1, which parse refuses; the floor of 0 below prevents that.
            const int position = c->NO == ZKGroupsModel::kZeroChannelNo ? channelCount(d) - 1 : int(c->NO);
            w.writeStartElement(kGroupChannel);
            w.writeAttribute(QStringLiteral("ChannelNo"), QString::number(qMax(0, position)));
        }
        w.writeEndElement();
    }
}

} // namespace

QString channelText(const QString &deviceName, int channelNo)
{
    // Channels count from 0 in memory and from 1 in the text: device "Gate" with channel 0 gives
    // "Gate_1".
    return deviceName + QLatin1Char('_') + QString::number(channelNo + 1);
}

bool splitChannelText(const QString &text, QString *deviceName, int *channel)
{
    // The cut is at the last underscore because a name may contain others: "Gate_A_3" gives
    // "Gate_A" and 3. The number stays one-based, unlike the argument of channelText, so going
    // back needs a subtraction of 1.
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
    // The record counts as having no channel count when both bytes are equal and either 0 or
    // kUnsetByte; a count that is already there is kept. The new one must fit one byte, so 1 to
    // 255 is accepted and 256 is ignored. The check byte is left as it is.
    if (count == check && (count == 0 || count == kUnsetByte) && entry.channelNum >= 1 && entry.channelNum < 256)
        info[kChannelCountByte] = char(entry.channelNum);
}

// detail may be null; otherwise it receives the name or text the error concerns, or an empty text
// on success. contents is emptied at the start and again on an error, so a caller is not left with
// half a list.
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
    // Cleared by the first group: from then on a device element at this level is skipped and
    // counted, no longer read as a device.
    bool inDevices = true;
    int depth = 0;
    while (!r.xml.atEnd() && r.error == Error::None) {
        const QXmlStreamReader::TokenType token = r.xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Only the root's end tag arrives here, as the readers below consume those of its
            // children.
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth == 1) {
            // The root; its name is not checked.
            QString salt;
            qint64 iterations = 0;
            if (!r.attribute(kSaltAttribute, kMaxSaltText, &salt)
                || !r.number(kIterationsAttribute, 0, PasswordCipher::kMaxFileKeyIterations, &iterations))
                break;
            contents->passwordSalt = QByteArray::fromBase64(salt.toLatin1());
            contents->passwordIterations = int(iterations);
            continue;
        }
        const QString tag = r.xml.name().toString();
        --depth; // each reader below consumes the element with its end
        if (tag == kGroup) {
            inDevices = false;
            if (contents->groups.size() >= kMaxGroups) {
                r.fail(Error::TooManyEntries, kGroup);
                break;
            }
            GroupEntry group;
            // Only a group read up to its end tag is kept. A failure needs no break: either error
            // is set or the stream has ended, and both stop the loop. The same holds for devices
            // below.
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
            qCDebug(lcDevice) << "device list: skipped element" << tag;
            ++contents->skipped;
            r.skipElement();
        }
    }
    // The reader's own error comes first, as it is why the walk stopped early. What remains is
    // text that is malformed or cut off, which only the stream knows about.
    if (r.error != Error::None)
        return finish(r.error, r.detail);
    if (r.xml.hasError())
        return finish(Error::NotXml, r.xml.errorString());
    return finish(Error::None, QString());
}

bool Contents::hasSealedPasswords() const
{
    return std::any_of(devices.cbegin(), devices.cend(),
                       [](const DeviceEntry &d) { return !d.sealedPassword.isEmpty(); });
}

// All or nothing: every sealed password is opened before the first is stored, so one that does not
// open leaves contents unchanged and the call can be repeated with another passphrase.
bool openPasswords(Contents *contents, const QString &passphrase)
{
    if (!contents->hasSealedPasswords())
        return true;
    const QByteArray key =
        PasswordCipher::deriveFileKey(passphrase, contents->passwordSalt, contents->passwordIterations);
    if (key.isEmpty())
        return false;
    QList<QString> opened;
    for (const DeviceEntry &d : std::as_const(contents->devices)) {
        QString plain;
        if (!d.sealedPassword.isEmpty() && !PasswordCipher::openWithKey(key, d.sealedPassword, &plain))
            return false;
        // Devices without a sealed password add an empty text, which keeps the indexes in step
        // with devices for the second loop.
        opened.append(plain);
    }
    for (int i = 0; i < contents->devices.size(); ++i) {
        DeviceEntry &d = contents->devices[i];
        if (d.sealedPassword.isEmpty())
            continue;
        d.password = opened.at(i);
        d.passwordDecoded = true;
        d.sealedPassword.clear();
    }
    return true;
}

namespace {
// The first name, address or user name that parse would refuse as too long.
std::optional<QString> firstTooLong(const QList<ZKDevice *> &devices, const QList<ZKGroup *> &groups)
{
    auto deviceText = [](const ZKDevice *d) -> std::optional<QString> {
        if (d->Name.size() > kMaxNameLength)
            return d->Name;
        if (d->Address.size() > kMaxTextLength)
            return d->Address;
        if (d->User.size() > kMaxTextLength)
            return d->User;
        return std::nullopt;
    };
    for (const ZKDevice *d : devices) {
        if (auto text = deviceText(d))
            return text;
    }
    for (const ZKGroup *g : groups) {
        if (g->Name.size() > kMaxNameLength)
            return g->Name;
        // Members are checked as well, because write repeats their name, address and user under
        // the group, and a member need not be in devices.
        for (const ZKGroupDevice *gd : g->devices()) {
            if (const ZKDevice *d = gd->device()) {
                if (auto text = deviceText(d))
                    return text;
            }
        }
    }
    return std::nullopt;
}
} // namespace

// An empty result means failure. tooLong is set only for a text over its limit, which tells that
// case from a failed key or sealing. An empty passphrase is no failure: the list is written with
// its passwords left empty.
QByteArray write(const QList<ZKDevice *> &devices, const QList<ZKGroup *> &groups, const QString &passphrase,
                 QString *tooLong)
{
    if (const std::optional<QString> text = firstTooLong(devices, groups)) {
        if (tooLong)
            *tooLong = *text;
        return {};
    }
    QByteArray key;
    QByteArray salt;
    if (!passphrase.isEmpty()) {
        salt = PasswordCipher::randomBytes(PasswordCipher::kFileSaltBytes);
        key = PasswordCipher::deriveFileKey(passphrase, salt, PasswordCipher::kFileKeyIterations);
        if (key.isEmpty())
            return {};
    }
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartElement(kTree);
    if (!key.isEmpty()) {
        // Salt and iteration count go on the root because openPasswords needs both, with the same
        // passphrase, to derive this key again.
        w.writeAttribute(kSaltAttribute, QString::fromLatin1(salt.toBase64()));
        w.writeAttribute(kIterationsAttribute, QString::number(PasswordCipher::kFileKeyIterations));
    }
    for (const ZKDevice *d : devices) {
        // Seals once as a test before the element is started: a failure ends the whole export
        // instead of writing a device that seems to have no password.
        if (!key.isEmpty() && !d->Password.isEmpty() && passwordText(d, key).isEmpty())
            return {};
        if (d->IsVirtualDevice) {
            w.writeStartElement(kVirtual);
            writeCommon(w, d, key);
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
            writeCommon(w, d, key);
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
            // From a member parse keeps only DeviceName and the GroupChannel children; the
            // device's other data is read from its entry above the groups.
            writeCommon(w, d, key);
            if (d->IsVirtualDevice) {
                for (const ZKVirtualChannel *vc : d->getVirtualChannels())
                    w.writeTextElement(kChannel, channelText(vc->realDevice ? vc->realDevice->Name : QString(),
                                                             vc->ChannelNo));
            }
            writeGroupChannels(w, gd, d);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    out.append('\n');
    return out;
}

// The number is computed, so the values of Error must stay in step with the texts: value 1 gives
// 3736 and value 8 gives 3743.
QString errorText(Error error)
{
    // UI texts 3736 to 3743, in the order of Error.
    return error == Error::None ? QString() : uiText(3735 + int(error));
}

} // namespace DeviceListFile
