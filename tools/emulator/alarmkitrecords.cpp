/*
 * Builds the factory records of four parameter types and decides which written records a device
 * takes. The record builders start from a zeroed buffer that carries its own size in the first
 * four bytes. The valid checks judge one record alone, the keeps checks compare it with the stored
 * one, and the apply functions replace the stored set only after every check has passed. The valid
 * checks read fixed offsets without looking at the length, so a record must have its full size
 * before it reaches them.
 */
#include "alarmkitrecords.h"

#include "protocol/alarmkitparams.h"

#include <cstring>

namespace orvadex::emu::alarmkit {

namespace kit = orvadex::rec::AlarmKitParam;
namespace lens = orvadex::rec::LensShadeParam;
namespace blk = orvadex::rec::AlarmBlockParam;
namespace au = orvadex::rec::AudioParam;

namespace {

// The cast keeps bytes above 0x7F positive where char is signed: 0xFF reads as 255 and fails an
// upper limit, where -1 would pass it.
uint8_t at(const QByteArray &r, int offset) { return uint8_t(r.at(offset)); }

// Copies the bytes because a field's offset need not be aligned for a 32-bit read; the value is in
// the host's byte order, as setU32 writes it.
uint32_t u32(const QByteArray &r, int offset)
{
    uint32_t v;
    std::memcpy(&v, r.constData() + offset, 4);
    return v;
}

void setU32(QByteArray &r, int offset, uint32_t v) { std::memcpy(r.data() + offset, &v, 4); }

QByteArray sized(int size)
{
    QByteArray r(size, '\0');
    setU32(r, 0, uint32_t(size));
    return r;
}

// A text field ends with a zero inside its width.
bool textEnded(const QByteArray &r, int offset, int width)
{
    return r.mid(offset, width).contains('\0');
}

// Compares the half-open range from..to, so the byte at to is not looked at.
bool sameBytes(const QByteArray &a, const QByteArray &b, int from, int to)
{
    return a.mid(from, to - from) == b.mid(from, to - from);
}

bool allAtMost(const QByteArray &r, std::initializer_list<int> offsets, uint8_t max)
{
    for (int o : offsets)
        if (at(r, o) > max)
            return false;
    return true;
}

struct DemoSensor
{
    const char *name;
    uint32_t id;
    uint8_t type;
};

// Named because two places must agree on it: the siren's row in kDemo and the link the door
// contact gets in sensorRecord. If they differed, the factory set would fail sirenLinksKnown.
constexpr uint32_t kFirstSiren = 0x00A10005;
// The order matters: sensorRecord gives the linked siren to index 0 and the workday schedule to
// index 4, so moving a row moves those roles to another sensor.
constexpr DemoSensor kDemo[kDemoSensors] = {
    {"Front door", 0x00A10001, kit::DoorContact}, {"Hall PIR", 0x00A10002, kit::Pir},
    {"Key fob", 0x00A10003, kit::RemoteControl},  {"Window", 0x00A10004, kit::Shock},
    {"Siren", kFirstSiren, kit::Siren},           {"Yard siren", 0x00A10006, kit::Siren},
};

// First byte after the kDays schedule rows. sensorValid checks a siren's cells up to here, and
// sensorKeeps holds the bytes from here on.
constexpr int kRow7 = kit::Block + kit::kDays * kit::kColumns;

} // namespace

QByteArray sensorRecord(int index)
{
    QByteArray r = sized(kit::kSize);
    // An index outside the kit gives a record with nothing but its size set.
    if (index < 0 || index >= kDemoSensors)
        return r;
    const DemoSensor &s = kDemo[index];
    // Copies the name without its terminator; the zeroed buffer supplies the ending zero that
    // textEnded looks for.
    std::memcpy(r.data() + kit::Name, s.name, std::strlen(s.name));
    r[kit::KitSetting1] = 1;
    r[kit::KitSetting2] = 2;
    r[30] = char(0x77);
    r[kit::ListCheck] = char(index % 2);
    setU32(r, kit::SensorId, s.id);
    r[kit::SensorType] = char(s.type);
    for (int i = 37; i < kit::Block; ++i)
        r[i] = char(0x3C);
    // Types numbered up to RemoteControl share one layout of the block, and the same comparison
    // selects it in sensorValid, sensorKeeps and sirenLinksKnown.
    if (s.type <= kit::RemoteControl) {
        // Gives each sensor a number of its own, so that mixed-up records show: index 0 gets 30
        // and index 1 gets 60.
        const uint16_t number = uint16_t(30 * (index + 1));
        std::memcpy(r.data() + kit::Number, &number, 2);
        r[kit::Choice] = char(index % kit::kChoices);
        r[kit::SirenLinked] = index == 0 ? 1 : 0;
        setU32(r, kit::ChannelMask, index == 0 ? 0x3u : 0x1u);
        r[kit::Switch1475] = 1;
        r[kit::RecordOn] = index == 0 ? 1 : 0;
        setU32(r, kit::LinkedSiren, index == 0 ? kFirstSiren : uint32_t(kit::kNoSiren));
        // Bytes the device keeps for itself.
        for (int i = kit::Kept; i < kit::kSize; ++i)
            r[i] = char(0x40 + (i % 31));
    } else if (s.type == kit::Shock) {
        for (int i = kit::Block; i < kit::kSize; ++i)
            r[i] = char(0x20 + (i % 17));
    } else {
        // Workdays 08:00 to 18:00; the eighth row is the device's.
        if (index == 4)
            for (int day = 1; day <= 5; ++day)
                for (int column = 16; column < 36; ++column)
                    r[kit::Block + day * kit::kColumns + column] = 1;
        // This fill is not 0 or 1, so a schedule check that ran past kRow7 would refuse the
        // factory record.
        for (int i = kRow7; i < kit::kSize; ++i)
            r[i] = char(0x5A);
    }
    return r;
}

bool sensorValid(const QByteArray &r)
{
    if (!textEnded(r, kit::Name, kit::NameWidth))
        return false;
    if (at(r, kit::KitSetting1) >= kit::kKitSetting1Items || at(r, kit::KitSetting2) >= kit::kKitSetting2Items
        || at(r, kit::ListCheck) > 1)
        return false;
    // Types that are neither in the first group nor sirens pass without a look at their block;
    // sensorKeeps requires that block to equal the stored one instead.
    const uint8_t type = at(r, kit::SensorType);
    if (type <= kit::RemoteControl)
        return at(r, kit::Choice) < kit::kChoices
               && allAtMost(r, {kit::SirenLinked, kit::Switch1475, kit::Switch1476, kit::RecordOn, kit::Switch1998}, 1);
    if (type == kit::Siren) {
        for (int i = kit::Block; i < kRow7; ++i)
            if (at(r, i) > 1)
                return false;
    }
    return true;
}

// Byte 30, and everything from SensorId up to Block, must come back as stored. What else is held
// depends on the type, which is taken from the stored record so that the written one cannot choose
// its own rule.
bool sensorKeeps(const QByteArray &written, const QByteArray &stored)
{
    if (stored.size() != kit::kSize)
        return false;
    if (!sameBytes(written, stored, 30, 31) || !sameBytes(written, stored, kit::SensorId, kit::Block))
        return false;
    const uint8_t type = at(stored, kit::SensorType);
    if (type <= kit::RemoteControl)
        return sameBytes(written, stored, kit::Kept, kit::kSize);
    if (type == kit::Siren)
        return sameBytes(written, stored, kRow7, kit::kSize);
    return sameBytes(written, stored, kit::Block, kit::kSize);
}

// Takes the whole set or nothing. Records are paired by position, so a missing, added or reordered
// sensor is refused.
bool applySensors(const QList<QByteArray> &written, const ParamDims &dims, ParamRecords *stored)
{
    if (written.size() != stored->items.size())
        return false;
    for (qsizetype i = 0; i < written.size(); ++i)
        if (!sensorKeeps(written.at(i), stored->items.at(i)))
            return false;
    // The links are checked on the set as it would become, with the written records and the stored
    // header, before anything is replaced.
    const ParamRecords next{stored->header, written};
    if (!sirenLinksKnown(next, dims))
        return false;
    *stored = next;
    return true;
}

// Collects the siren ids first, because a sensor may stand before the siren it links to: in the
// demo kit index 0 links to index 4.
bool sirenLinksKnown(const ParamRecords &records, const ParamDims &)
{
    QList<uint32_t> sirens;
    for (const QByteArray &r : records.items)
        if (at(r, kit::SensorType) == kit::Siren)
            sirens << u32(r, kit::SensorId);
    for (const QByteArray &r : records.items) {
        if (at(r, kit::SensorType) > kit::RemoteControl)
            continue;
        const uint32_t link = u32(r, kit::LinkedSiren);
        if (link != uint32_t(kit::kNoSiren) && !sirens.contains(link))
            return false;
    }
    return true;
}

QByteArray lensShadeRecord(int channel)
{
    QByteArray r = sized(lens::kSize);
    setU32(r, lens::Channel, uint32_t(channel));
    r[lens::Detection] = 0;
    r[lens::Level] = 2;
    r[lens::Second] = 0;
    for (int i = lens::Reserved; i < lens::kSize; ++i)
        r[i] = char(0x10 + (i % 23));
    return r;
}

bool lensShadeValid(const QByteArray &r)
{
    return at(r, lens::Detection) <= 1 && at(r, lens::Level) < lens::kLevels && at(r, lens::Second) <= 1;
}

// Records apply in order, so a later one overrides an earlier: a record for all channels followed
// by one for channel 3 leaves channel 3 with its own settings. The work is done on a copy, so one
// bad channel number refuses the write with nothing changed.
bool applyLensShade(const QList<QByteArray> &written, const ParamDims &, ParamRecords *stored)
{
    if (written.isEmpty())
        return false;
    QList<QByteArray> next = stored->items;
    for (const QByteArray &r : written) {
        const int32_t channel = int32_t(u32(r, lens::Channel));
        if (channel != lens::kAllChannels && (channel < 0 || channel >= next.size()))
            return false;
        for (qsizetype c = 0; c < next.size(); ++c) {
            if (channel != lens::kAllChannels && c != channel)
                continue;
            QByteArray own = r;
            // The stored copy gets its real channel number; otherwise a record sent to all
            // channels would keep the all-channels word.
            setU32(own, lens::Channel, uint32_t(c));
            next[c] = own;
        }
    }
    stored->items = next;
    return true;
}

QByteArray alarmBlockRecord(int)
{
    QByteArray r = sized(blk::kSize);
    // Fills everything after the size word first; the settings below then overwrite their own
    // bytes, so this loop has to come before them.
    for (int i = 4; i < blk::kSize; ++i)
        r[i] = char(0xA0 + (i % 13));
    r[blk::Switch1] = 1;
    r[blk::Switch2] = 0;
    r[blk::RecordChoice] = 1;
    r[blk::RecordSwitch] = 1;
    r[blk::Switch3] = 0;
    return r;
}

bool alarmBlockValid(const QByteArray &r)
{
    return allAtMost(r, {blk::Switch1, blk::Switch2, blk::RecordSwitch, blk::Switch3}, 1)
           && at(r, blk::RecordChoice) < blk::kChoices;
}

// The three ranges are those between and around the settings. A stored record of another size, an
// empty one for instance, offers nothing to compare and lets the write through, whereas
// sensorKeeps refuses in that case.
bool alarmBlockKeeps(const QByteArray &written, const QByteArray &stored)
{
    return stored.size() != blk::kSize
           || (sameBytes(written, stored, 4, blk::Switch1) && sameBytes(written, stored, 11, blk::RecordChoice)
               && sameBytes(written, stored, 19, blk::kSize));
}

namespace {
constexpr uint32_t kOptionlessCode = 0x5A4B0402u;

// Kind-4 cameras name the rate in their codec list, unless their option flag is clear.
bool cameraCodecs(const ParamDims &dims)
{
    if (dims.info.size() < 8 || dims.kind != 4)
        return false;
    uint64_t word;
    std::memcpy(&word, dims.info.constData(), 8);
    // The code is the upper half of the word and the subtype is bits 16 to 19. The word
    // 0x5A4B040200030000 gives the optionless code with subtype 3, so the function returns false.
    const uint32_t code = uint32_t(word >> 32);
    const int subtype = int((word >> 16) & 0xF);
    return !(code == kOptionlessCode && subtype >= 3 && subtype <= 5);
}
} // namespace

QByteArray audioRecord(int, const ParamDims &dims)
{
    QByteArray r = sized(au::kSize);
    r[au::Enable] = 1;
    r[au::SecondaryLevel] = 5;
    r[au::PrimaryLevel] = 6;
    r[au::Codec] = 0;
    r[8] = char(0x5A);
    r[au::CodecRate] = cameraCodecs(dims) ? 0 : au::kG711Rates - 1;
    for (int i = 10; i < au::kSize; ++i)
        r[i] = char(0x30 + i);
    return r;
}

// Checks only what one record can show; whether the codec and rate exist on this device needs its
// dims and is left to audioCodecOffered.
bool audioValid(const QByteArray &r)
{
    return at(r, au::Enable) <= 1 && at(r, au::SecondaryLevel) <= au::kMaxLevel && at(r, au::PrimaryLevel) <= au::kMaxLevel;
}

// Holds byte 8 and the bytes from 10 on, which audioRecord fills with patterns; byte 9 between
// them may change.
bool audioKeeps(const QByteArray &written, const QByteArray &stored)
{
    return stored.size() != au::kSize || (sameBytes(written, stored, 8, 9) && sameBytes(written, stored, 10, au::kSize));
}

// The audio record is read from the set's header, not its items. On devices without the camera
// codec list the rate limit depends on the codec, so the codec is checked first.
bool audioCodecOffered(const ParamRecords &records, const ParamDims &dims)
{
    const QByteArray &r = records.header;
    if (r.size() != au::kSize)
        return false;
    const int codec = at(r, au::Codec);
    const int rate = at(r, au::CodecRate);
    if (cameraCodecs(dims))
        return codec < au::kCameraCodecs && rate < au::kG711Rates;
    if (codec >= au::kCodecs)
        return false;
    return rate < (codec == au::kG726 ? au::kG726Rates : au::kG711Rates);
}

} // namespace orvadex::emu::alarmkit
