#include "paramtypes.h"

#include "protocol/netparams.h"

#include <cstring>

namespace orvadex::emu {

namespace {

constexpr int kConditionSize = 36;
constexpr int kMaskChannels = 256;

uint32_t u32(const char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // the protocol is little-endian, as the hosts the emulator runs on
}

QByteArray sized(int size)
{
    QByteArray r(size, '\0');
    const uint32_t s = uint32_t(size);
    std::memcpy(r.data(), &s, 4);
    return r;
}

QByteArray channelFunctions(int) { return sized(288); }

// The device fills its own address and ports in (Emulator::Private::defaultParam).
QByteArray networkRecord(int) { return sized(rec::network::kSize); }

bool networkAcceptable(const QByteArray &r)
{
    return rec::acceptableNetworkRecord(reinterpret_cast<const uint8_t *>(r.constData()), int(r.size()));
}

// RTSP on the usual port with authentication, user "admin" and no password yet.
QByteArray rtspRecord(int)
{
    QByteArray r = sized(rec::rtsp::kSize);
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    rec::setU32At(b, rec::rtsp::Port, 554);
    rec::setU32At(b, rec::rtsp::AuthMode, 1);
    rec::setU32At(b, rec::rtsp::Enable, 1);
    rec::setTextAt(b, rec::rtsp::UserName, rec::rtsp::TextWidth, "admin");
    b[rec::rtsp::CheckFlag] = 1;
    return r;
}

bool rtspAcceptable(const QByteArray &r)
{
    return rec::acceptableRtspRecord(reinterpret_cast<const uint8_t *>(r.constData()), int(r.size()));
}

const ParamTypeInfo kTypes[] = {
    // Per-channel analytics function switches (word at 24).
    {708, ParamShape::PerChannel, 0, 288, channelFunctions, nullptr},
    {rec::network::kType, ParamShape::DeviceWide, rec::network::kSize, 0, networkRecord, networkAcceptable},
    {rec::rtsp::kType, ParamShape::DeviceWide, rec::rtsp::kSize, 0, rtspRecord, rtspAcceptable},
};

bool sizeWordMatches(const QByteArray &r, int size)
{
    return r.size() == size && size >= 4 && u32(r.constData()) == uint32_t(size);
}

} // namespace

const ParamTypeInfo *paramTypeInfo(int type)
{
    for (const ParamTypeInfo &t : kTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

int paramItemCount(const ParamTypeInfo &info, const ParamDims &dims)
{
    switch (info.shape) {
    case ParamShape::DeviceWide:
        return 0;
    case ParamShape::HeaderPerChannel:
    case ParamShape::PerChannel:
        return dims.channels;
    case ParamShape::PerLocalChannel:
        return dims.analogChannels;
    case ParamShape::PerIpChannel:
        return qMax(0, dims.channels - dims.analogChannels);
    }
    return 0;
}

ParamRecords paramFactory(const ParamTypeInfo &info, const ParamDims &dims)
{
    ParamRecords r;
    if (info.shape == ParamShape::DeviceWide || info.shape == ParamShape::HeaderPerChannel)
        r.header = info.factory(-1);
    const int n = paramItemCount(info, dims);
    for (int i = 0; i < n; ++i)
        r.items << info.factory(i);
    return r;
}

QList<int> paramChosenItems(const QByteArray &condition, int itemCount)
{
    QList<int> out;
    const bool all = condition.size() != kConditionSize;
    for (int i = 0; i < itemCount && i < kMaskChannels; ++i)
        if (all || (u32(condition.constData() + 4 + 4 * (i / 32)) >> (i % 32)) & 1u)
            out << i;
    return out;
}

ParamRecords paramAnswer(const ParamRecords &stored, const QByteArray &condition, int itemCount, ParamFault fault)
{
    ParamRecords out;
    out.header = stored.header;
    for (int i : paramChosenItems(condition, qMin(itemCount, int(stored.items.size()))))
        out.items << stored.items.at(i);
    if (fault == ParamFault::FewerRecords)
        out.items = out.items.mid(0, out.items.size() / 2);
    return out;
}

bool paramApplyWrite(const ParamTypeInfo &info, const ParamDims &dims, const QByteArray &condition,
                     const QList<QByteArray> &records, ParamRecords *stored)
{
    if (!stored)
        return false;
    auto checked = [&](const QByteArray &r, int size) {
        return sizeWordMatches(r, size) && (!info.validate || info.validate(r));
    };
    if (info.shape == ParamShape::DeviceWide) {
        if (records.size() != 1 || !checked(records.first(), info.headerSize))
            return false;
        stored->header = records.first();
        return true;
    }
    const int itemCount = paramItemCount(info, dims);
    const QList<int> chosen = paramChosenItems(condition, qMin(itemCount, int(stored->items.size())));
    const bool withHeader = info.shape == ParamShape::HeaderPerChannel;
    const int expected = int(chosen.size()) + (withHeader ? 1 : 0);
    if (records.size() != expected || chosen.isEmpty())
        return false;
    if (withHeader && !checked(records.first(), info.headerSize))
        return false;
    const int first = withHeader ? 1 : 0;
    for (int i = first; i < records.size(); ++i)
        if (!checked(records.at(i), info.itemSize))
            return false;
    if (withHeader)
        stored->header = records.first();
    for (int k = 0; k < chosen.size(); ++k)
        stored->items[chosen.at(k)] = records.at(first + k);
    return true;
}

void applyDeviceProfile(const DeviceProfile &p, uint8_t *info, int size)
{
    if (!info || size < 420)
        return;
    uint64_t type;
    std::memcpy(&type, info, 8);
    if (p.typeCode)
        type = (type & 0xFFFFFFFFull) | (uint64_t(*p.typeCode) << 32);
    if (p.subtype)
        type = (type & ~(0xFull << 16)) | (uint64_t(*p.subtype & 0xF) << 16);
    std::memcpy(info, &type, 8);
    if (p.permission)
        std::memcpy(info + 120, &*p.permission, 4);
    if (p.passwordLock)
        info[173] = *p.passwordLock;
    if (p.model)
        info[234] = *p.model;
    if (p.divisor)
        info[235] = *p.divisor;
    if (p.capabilities)
        std::memcpy(info + 416, &*p.capabilities, 4);
}

void applyProfileBytes(const DeviceProfile &p, uint8_t *info, int size)
{
    if (!info)
        return;
    for (const auto &[offset, value] : p.bytes)
        if (offset >= 0 && offset < size)
            info[offset] = value;
}

} // namespace orvadex::emu
