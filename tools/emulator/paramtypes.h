#pragma once
// The emulator's table of parameter types: how each is shaped, what a device holds before
// anything was written, and which writes it takes. Types outside the table keep the emulator's
// older handling (served as written).
#include <QByteArray>
#include <QList>
#include <QPair>

#include <array>
#include <cstdint>
#include <optional>

namespace orvadex::emu {

enum class ParamShape {
    DeviceWide,        // one record
    HeaderPerChannel,  // a header, then one record per channel
    PerChannel,        // one record per channel
    PerLocalChannel,   // one record per analog channel
    PerIpChannel,      // one record per IP channel
    PerStream,         // one record per stream of a camera (main, sub, mobile)
    FixedList,         // a fixed number of records (fixedItems), whatever the channels
    HeaderList,        // a header, then a list of at most fixedItems records
};

// Records of a PerStream type.
constexpr int kStreamRecords = 3;

// What a device-type fault does to one parameter type; Late answers kLateParamAnswerMs after
// the query.
enum class ParamFault { None, Fail, FewerRecords, Late };
constexpr int kLateParamAnswerMs = 3000;

struct ParamDims
{
    int channels = 0;
    int analogChannels = 0;
    int frameBudget = 0; // sub-stream frames per second the device takes in all, 0 = no limit
    int privacyZones = 4; // zones a channel may hold (device-information byte 177, 0 meaning 4)
    int kind = -1;       // device kind (bits 40..43 of the type word)
    // Schedule type bits a half-hour cell may carry: of the record schedule (520) and of the
    // e-mail schedule's channel records (578). All by default.
    uint8_t recordCellBits = 0xFF;
    uint8_t emailCellBits = 0xFF;
    QByteArray info;     // the device-information record, for types whose limits it states
    // Grid size (rows, columns) a device of grid type 2 writes into its motion records; unset
    // takes the size of its video standard.
    std::optional<QPair<uint8_t, uint8_t>> motionGrid;
};

// The schedule type bits a device offers, from its device-information record.
uint8_t recordScheduleBits(const uint8_t *info, int size);
uint8_t emailScheduleBits(const uint8_t *info, int size);

struct ParamRecords;

struct ParamTypeInfo
{
    int type;
    ParamShape shape;
    int headerSize; // DeviceWide and HeaderPerChannel
    int itemSize;   // per-channel shapes
    // Factory record: channel -1 is the header or the device-wide record.
    QByteArray (*factory)(int channel);
    // Content check beyond the size word and size; null accepts any content.
    bool (*validate)(const QByteArray &record);
    // Check of a written record against the one it replaces (bytes the device owns, values a
    // device keeps although they are outside its lists); null accepts any.
    bool (*keeps)(const QByteArray &written, const QByteArray &stored) = nullptr;
    // Check of the whole set a write would leave (a device-wide record as its header); null
    // accepts any set.
    bool (*validateSet)(const ParamRecords &records, const ParamDims &dims) = nullptr;
    // FixedList: the number of records; HeaderList: the most records kept.
    int fixedItems = 0;
    // Only devices of this kind have the type (-1: every kind).
    int onlyKind = -1;
    // A device-wide record the device acts on rather than stores as written: applies the
    // checked record to the stored ones; false refuses it.
    bool (*apply)(const QByteArray &written, ParamRecords *stored) = nullptr;
    // Factory record of a type whose values follow the device (its information record); used
    // instead of factory when set.
    QByteArray (*deviceFactory)(int channel, const ParamDims &dims) = nullptr;
    // PerChannel and HeaderPerChannel: the number of records when it follows the device rather
    // than its channels.
    int (*itemCount)(const ParamDims &dims) = nullptr;
    // Only devices for which this holds have the type (null: every device of onlyKind).
    bool (*offered)(const ParamDims &dims) = nullptr;
    // A list type the device acts on rather than replaces by channel: applies the written
    // records, each of the right size and content, to the stored ones; false refuses the write.
    bool (*applyItems)(const QList<QByteArray> &written, const ParamDims &dims, ParamRecords *stored) = nullptr;
    // A list the device may hold empty (a kit without sensors): an empty answer is an answer.
    bool emptyList = false;
};

const ParamTypeInfo *paramTypeInfo(int type);
int paramItemCount(const ParamTypeInfo &info, const ParamDims &dims);
// The number of stored records a query may deliver.
int paramAnswerCount(const ParamTypeInfo &info, const ParamDims &dims, const ParamRecords &stored);
// False when the device's kind has no such parameter.
bool paramTypeOffered(const ParamTypeInfo &info, const ParamDims &dims);

struct ParamRecords
{
    QByteArray header;
    QList<QByteArray> items;
};

ParamRecords paramFactory(const ParamTypeInfo &info, const ParamDims &dims);

// Channels (item indexes) named by a 36-byte condition block: size word, then eight mask words.
// Without a condition every item.
QList<int> paramChosenItems(const QByteArray &condition, int itemCount);

// Answer of a query: the items the condition names, in order; a FewerRecords fault delivers
// half of them (rounded down).
ParamRecords paramAnswer(const ParamRecords &stored, const QByteArray &condition, int itemCount, ParamFault fault);

// Applies a write to the stored records. Refused whole (nothing changes, false) when a record
// has a wrong size word or size, fails its check, or the count does not match the shape: one
// record for a device-wide type, the header and one per channel (or per named channel with a
// condition) otherwise.
bool paramApplyWrite(const ParamTypeInfo &info, const ParamDims &dims, const QByteArray &condition,
                     const QList<QByteArray> &records, ParamRecords *stored);

// Device-information bytes a profile sets; unset fields keep the emulator's values.
struct DeviceProfile
{
    std::optional<uint32_t> typeCode;     // high half of the type word
    std::optional<int> subtype;           // bits 16 to 19
    std::optional<uint8_t> model;         // byte 234
    std::optional<uint32_t> permission;   // word at 120
    std::optional<uint8_t> divisor;       // byte 235
    std::optional<uint8_t> passwordLock;  // byte 173
    std::optional<uint32_t> capabilities; // word at 416
    std::optional<uint8_t> alarmInputs;   // byte 168
    std::optional<uint8_t> alarmOutputs;  // byte 169
    // Motion grid of grid-type-2 devices (rows, columns in each motion record); may be a size
    // no console can take, to try its refusal.
    std::optional<QPair<uint8_t, uint8_t>> motionGrid;
    bool longNames = false;               // channel names of 32 bytes (byte 240 bit 6)
    bool frameBudget = false;             // sub-stream frame budget of 10 per channel (u16 at 280 = 1)
    std::optional<uint8_t> firstBitrate;  // first offered sub-stream bitrate index (179)
    std::optional<uint8_t> lastBitrate;   // last offered sub-stream bitrate index (180)
    int coax = 0;                         // PTZ over coax: 1 one protocol (247 bit 3), 2 two (also 416 bit 7)
    // IP cameras of a recorder: POE ports (byte 233) and whether their rows are locked (the POE
    // flag of the first camera record is then 0), the protocol mask (u32 at 236), the 16 custom
    // stream protocols (244 bit 5), the IP channels holding a camera at the first start (all
    // when unset) and the search condition (u32 at 160).
    int poePorts = 0;
    bool poeLocked = false;
    std::optional<uint32_t> ipcProtocolMask;
    bool customProtocols = false;
    std::optional<int> boundCameras;
    std::optional<uint32_t> searchCondition;
    // Main stream of classic recorders: the resolution capability code (222), the frame budgets
    // (u16 at 164; u16 at 226 for the 960 modes), the video standard (167, 1 = NTSC), the
    // frame-rate cap (184: 2 = 15 fps), the resolution held to 15 fps (241) and the size of the
    // custom bitrate list (246). Unset budgets take every channel at full rate.
    std::optional<uint8_t> mainResolution;
    std::optional<uint16_t> mainFrameBudget;
    std::optional<uint16_t> frameBudget960;
    std::optional<uint8_t> videoStandard;
    std::optional<uint8_t> frameRateCap;
    std::optional<uint8_t> slowResolution;
    std::optional<uint8_t> customBitrates;
    // Further record bytes (offset, value), set last over everything else.
    QList<QPair<int, uint8_t>> bytes;
    // The media-port page of kind-4 devices: its "sdcardpageshow" value and language list.
    int sdcardPageShow = 1;
    QByteArray languages = "ENU,CHS";
};

// The number of privacy zones a device of the profile announces (byte 177; 0 means 4).
int privacyZoneMax(const DeviceProfile &profile);

// The further bytes of a profile, written over the finished record.
void applyProfileBytes(const DeviceProfile &profile, uint8_t *info, int size);

void applyDeviceProfile(const DeviceProfile &profile, uint8_t *info, int size);

// The channel-page capabilities of a profile (long names, frame budget, offered bitrates, coax),
// set over the emulator's demo values.
void applyChannelProfile(const DeviceProfile &profile, uint8_t *info, int size);

// Device-information bytes of the main stream of classic recorders.
namespace mainstream {
constexpr int kFrameBudget = 164;   // u16
constexpr int kVideoStandard = 167;
constexpr int kFrameRateCap = 184;
constexpr int kCapability = 222;
constexpr int kFrameBudget960 = 226; // u16
constexpr int kSlowResolution = 241;
constexpr int kCustomBitrates = 246;
} // namespace mainstream

// Frames per second of the sub-stream that a device with a budget takes in all.
constexpr int kSubStreamFramesPerChannel = 10;

} // namespace orvadex::emu
